// SPDX-License-Identifier: GPL-3.0-or-later
// A whole live tick of a shown monitor window: the sampling, then the paint and the flush
// it asks for. A tick only marks what changed; the paint comes later from the event loop,
// so here the posted events are handled after each tick, as the loop would handle them.
// The counters are scripted (no kernel) and move by a different amount each tick, so
// the readouts change every tick and the needles every second one.

#include "meters/dial.h"
#include "monitor/frm_main.h"
#include "monitor/sampler.h"
#include "support/current_dir.h"
#include "support/fakes/msgbox_recorder.h"
#include "support/fakes/scripted_network_source.h"
#include "support/fakes/stepping_clock.h"
#include "support/run_out.h"
#include "tray/shell_state.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QWindow>

#include <benchmark/benchmark.h>

namespace {

// Counts the paint events of every widget.
class PaintCounter final : public QObject
{
public:
    PaintCounter() { qApp->installEventFilter(this); }
    ~PaintCounter() override { qApp->removeEventFilter(this); }
    long paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

enum class Look { Analog, AnalogWithDetails, Digital };

// One tick and what the event loop does after it; a function of its own, so that
// callgrind can count it alone: valgrind --tool=callgrind --toggle-collect='*liveTickOnce*'
[[gnu::noinline]] void liveTickOnce(Sampler& sampler)
{
    testsupport::tickOf(sampler);
    QCoreApplication::sendPostedEvents();
}

void liveTick(benchmark::State& state, Look look)
{
    testsupport::TemporaryCurrentDir dir;
    forms::MsgBoxRecorder boxes;
    ScriptedNetworkSource source;
    Sampler sampler(source);
    source.setAddressRows({ScriptedNetworkSource::addressRow("198.51.100.1", 2)});
    source.setInterfaceRows({ScriptedNetworkSource::interfaceRow(2)});
    // Within the first run's full scales (15 and 10 kB/s), different each tick.
    DWORD step = 0;
    source.beforeCall = [&source, &step](ScriptedNetworkSource::Table table, int) {
        if (table == ScriptedNetworkSource::Table::Interfaces) {
            ++step;
            source.interfaces()[0].dwInOctets += 1000 + 700 * (step % 9);
            source.interfaces()[0].dwOutOctets += 500 + 450 * (step % 7);
        }
    };
    ShellState shared;
    meters::Dial dial;
    // Ticks run back to back here: a clock that steps a tick per reading keeps each one
    // measured, as on time, instead of too soon after the last to show a rate.
    SteppingClock clock;
    auto* w = new frmMain(shared, sampler, dial, clock);
    w->Load();
    if (look == Look::AnalogWithDetails)
        w->View_more_Click();
    if (look == Look::Digital)
        w->ShowAnalog_Digital(-1);
    w->Show();
    // On a real display nothing is painted before the window manager has mapped it.
    const QDeadlineTimer exposed(5000);
    do
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    while (w->windowHandle() && !w->windowHandle()->isExposed() && !exposed.hasExpired());
    // Fonts, glyphs and the dial come in at the first paints; those are no tick's cost.
    constexpr int WarmUpTicks = 4;
    for (int i = 0; i < WarmUpTicks; ++i) {
        testsupport::tickOf(sampler);
        QCoreApplication::sendPostedEvents();
    }

    PaintCounter counter;
    for (auto _ : state)
        liveTickOnce(sampler);
    state.counters["paints"]
        = benchmark::Counter(static_cast<double>(counter.paints), benchmark::Counter::kAvgIterations);
    if (!w->isLoaded())
        state.SkipWithError("the window closed itself during the run");
    else if (counter.paints == 0)
        state.SkipWithError("no tick reached a paint");
    w->Unload();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void BM_LiveTickAnalog(benchmark::State& state)
{
    liveTick(state, Look::Analog);
}
BENCHMARK(BM_LiveTickAnalog)->Unit(benchmark::kMicrosecond);

void BM_LiveTickAnalogWithDetails(benchmark::State& state)
{
    liveTick(state, Look::AnalogWithDetails);
}
BENCHMARK(BM_LiveTickAnalogWithDetails)->Unit(benchmark::kMicrosecond);

void BM_LiveTickDigital(benchmark::State& state)
{
    liveTick(state, Look::Digital);
}
BENCHMARK(BM_LiveTickDigital)->Unit(benchmark::kMicrosecond);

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
