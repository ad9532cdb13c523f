// SPDX-License-Identifier: GPL-3.0-or-later
// One meter update as the sampling tick makes it: a property write and the repaint it
// causes, on a shown widget of the offscreen platform.

#include "meters/dial.h"
#include "meters/digital.h"
#include "meters/speedometer.h"

#include <QApplication>

#include <benchmark/benchmark.h>

namespace {

void BM_SpeedometerNeedleWriteAndRepaint(benchmark::State& state)
{
    meters::Dial dial;
    ctlSpeedometer meter(dial);
    meter.setMaxValue(100);
    meter.show();
    QApplication::processEvents();
    int i = 0;
    for (auto _ : state) {
        meter.setActiveSpeed_line((i++ % 100) + 0.5);
        // Paints what the write made dirty: the needle's old and new places.
        QApplication::processEvents();
    }
}
BENCHMARK(BM_SpeedometerNeedleWriteAndRepaint);

void BM_SpeedometerFullRepaint(benchmark::State& state)
{
    meters::Dial dial;
    ctlSpeedometer meter(dial);
    meter.setMaxValue(100);
    meter.show();
    QApplication::processEvents();
    int i = 0;
    for (auto _ : state) {
        meter.setActiveSpeed_line((i++ % 100) + 0.5);
        meter.repaint();
    }
}
BENCHMARK(BM_SpeedometerFullRepaint);

void BM_LedBarValueWriteAndRepaint(benchmark::State& state)
{
    ctlDigital meter;
    meter.setMaxVal(100);
    meter.show();
    QApplication::processEvents();
    int i = 0;
    for (auto _ : state) {
        // Up and down the bar, so that LEDs light and go out.
        meter.setCurrentValue((i++ * 37) % 101);
        QApplication::processEvents();
    }
}
BENCHMARK(BM_LedBarValueWriteAndRepaint);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
