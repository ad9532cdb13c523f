// SPDX-License-Identifier: GPL-3.0-or-later
// One tick with traffic of a monitor window on the Linux source: the refresh of both
// tables, the four meters, the detail labels and the totals.

#include "meters/dial.h"
#include "monitor/frm_main.h"
#include "monitor/sampler.h"
#include "platform/linux_network_source.h"
#include "stats/ip_statistics.h"
#include "support/current_dir.h"
#include "support/fakes/msgbox_recorder.h"
#include "support/fakes/scripted_network_source.h"
#include "support/fakes/stepping_clock.h"
#include "support/run_out.h"
#include "tray/shell_state.h"

#include <QApplication>
#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// The running system's tables, with every interface's counters moved on at each read so
// that each tick is one with traffic.
class MovingCounters final : public NetworkSource
{
public:
    std::optional<std::vector<MIB_IPADDRROW>> addressRows() override { return m_real.addressRows(); }
    std::optional<std::vector<MIB_IFROW>> interfaceRows() override
    {
        auto rows = m_real.interfaceRows();
        if (rows) {
            m_offset += 1500;
            for (MIB_IFROW& row : *rows) {
                row.dwInOctets += m_offset;
                row.dwOutOctets += m_offset / 2;
            }
        }
        return rows;
    }

private:
    LinuxNetworkSource m_real;
    DWORD m_offset = 0;
};

// The first adapter that is not the loopback one, whose record never carries counters.
int measurableAdaptor(NetworkSource& source)
{
    clsIPStatistics stats(source);
    for (int n = 1; n <= stats.Found_Adaptors(); ++n) {
        stats.setChoose_Adaptor(n);
        if (!stats.Local_IP().endsWith(QStringLiteral("(localhost)")))
            return n;
    }
    return 0;
}

void BM_TrafficTick(benchmark::State& state)
{
    testsupport::TemporaryCurrentDir dir;
    forms::MsgBoxRecorder boxes;
    MovingCounters source;
    Sampler sampler(source);
    const int adaptor = measurableAdaptor(source);
    if (adaptor == 0) {
        state.SkipWithError("this machine has no addressed adapter besides the loopback one");
        return;
    }
    // The windows before it are loaded already.
    ShellState shared;
    meters::Dial dial;
    shared.LoadedWindowCount = adaptor - 1;
    // Ticks on time, however fast the loop runs, so that each one counts and shows a rate.
    SteppingClock clock;
    auto* w = new frmMain(shared, sampler, dial, clock);
    w->Load();
    for (auto _ : state) {
        testsupport::tickOf(sampler);
    }
    if (!w->isLoaded())
        state.SkipWithError("the window closed itself during the run");
    w->Unload();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
BENCHMARK(BM_TrafficTick)->Unit(benchmark::kMicrosecond);

// The same tick on scripted tables: what the window itself costs, without the kernel.
void BM_TrafficTickScripted(benchmark::State& state)
{
    testsupport::TemporaryCurrentDir dir;
    forms::MsgBoxRecorder boxes;
    ScriptedNetworkSource source;
    Sampler sampler(source);
    source.setAddressRows({ScriptedNetworkSource::addressRow("198.51.100.1", 2)});
    source.setInterfaceRows({ScriptedNetworkSource::interfaceRow(2)});
    source.beforeCall = [&source](ScriptedNetworkSource::Table table, int) {
        if (table == ScriptedNetworkSource::Table::Interfaces) {
            source.interfaces()[0].dwInOctets += 1500;
            source.interfaces()[0].dwOutOctets += 700;
        }
    };
    ShellState shared;
    meters::Dial dial;
    SteppingClock clock;
    auto* w = new frmMain(shared, sampler, dial, clock);
    w->Load();
    for (auto _ : state) {
        testsupport::tickOf(sampler);
    }
    if (!w->isLoaded())
        state.SkipWithError("the window closed itself during the run");
    w->Unload();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
BENCHMARK(BM_TrafficTickScripted)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
