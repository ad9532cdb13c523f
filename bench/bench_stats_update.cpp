// SPDX-License-Identifier: GPL-3.0-or-later
// One Update_Adaptors_Stat: the interface-table read, the two address-table reads and
// the rebuilt records, over this machine's interfaces and over a scripted table.
#include "platform/linux_network_source.h"
#include "stats/ip_statistics.h"
#include "support/fakes/msgbox_recorder.h"
#include "support/fakes/scripted_network_source.h"

#include <benchmark/benchmark.h>

namespace {

void UpdateWithLinuxSource(benchmark::State& state)
{
    forms::MsgBoxRecorder boxes;
    LinuxNetworkSource source;
    clsIPStatistics stats(source);
    stats.setChoose_Adaptor(1);
    for (auto _ : state) {
        stats.Update_Adaptors_Stat();
        benchmark::DoNotOptimize(stats.BytesRecieved());
    }
    state.counters["adapters"] = stats.Found_Adaptors();
}
BENCHMARK(UpdateWithLinuxSource)->Unit(benchmark::kMicrosecond);

void UpdateWithScriptedSource(benchmark::State& state)
{
    forms::MsgBoxRecorder boxes;
    ScriptedNetworkSource source;
    source.setAddressRows({ScriptedNetworkSource::addressRow("127.0.0.1", 1, "255.0.0.0"),
                           ScriptedNetworkSource::addressRow("192.0.2.10", 4, "255.255.255.0", "192.0.2.255")});
    source.setInterfaceRows({ScriptedNetworkSource::interfaceRow(1, MIB_IF_TYPE_LOOPBACK, 0),
                             ScriptedNetworkSource::interfaceRow(2), ScriptedNetworkSource::interfaceRow(3),
                             ScriptedNetworkSource::interfaceRow(4)});
    clsIPStatistics stats(source);
    stats.setChoose_Adaptor(2);
    for (auto _ : state) {
        stats.Update_Adaptors_Stat();
        benchmark::DoNotOptimize(stats.BytesRecieved());
    }
}
BENCHMARK(UpdateWithScriptedSource)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
