// The trend with a full day in memory: the cost of one new sample with its redraw, and the
// panel's resident memory with the day held and the trend window open.
#include "app/null_serial_link.h"
#include "app/tform1.h"
#include "process_figures.h"
#include "trend/trend_window.h"
#include "trend_day.h"
#include "widgets_bench_main.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPushButton>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

namespace {

using bench::DaySample;
using bench::ResidentMegabytes;
using bench::RunEventsFor;

constexpr qint64 kDayMs = 24LL * 3600 * 1000;

// One sample added to a history of a day, and the window redrawn at once (not at the next
// idle moment, as the panel does, so that the drawing is inside the measured time).
// range(0): milliseconds between samples (500: 2 per second, 1500: the panel's block 0 rate);
// range(1): minutes shown (10: follow's default, 1440: the whole day).
void BM_TrendAddSampleAndRedraw(benchmark::State &state) {
    const qint64 step = state.range(0);
    const int minutes = static_cast<int>(state.range(1));
    tc::TrendHistory history;
    tc::TrendWindow window(&history, QFont());
    const qint64 count = kDayMs / step;
    for (qint64 i = 0; i < count; ++i)
        history.AddSample(DaySample(i, step));
    window.setFollowMinutes(minutes);
    window.show();
    RunEventsFor(200);
    qint64 i = count;
    for (auto _ : state) {
        history.AddSample(DaySample(i++, step));
        window.chart()->replot(QCustomPlot::rpImmediateRefresh);
    }
    state.counters["samples"] = static_cast<double>(history.size());
    state.counters["points_drawn"] = window.chart()->graph(tc::TrendCurve::Pv)->dataCount();
}
BENCHMARK(BM_TrendAddSampleAndRedraw)
    ->Args({500, 10})
    ->Args({500, 1440})
    ->Args({1500, 10})
    ->Args({1500, 1440})
    ->Unit(benchmark::kMillisecond);

// The panel with a day of block 0 replies stored through its core (2 per second) and the trend
// window opened from its button and drawn.
void BM_PanelWithDayInTrendMemory(benchmark::State &state) {
    for (auto _ : state) {
        TForm1 form(new tc::NullSerialLink);
        form.show();
        tc::BlockStoredEvent event;
        event.block = 0;
        for (qint64 i = 0; i < kDayMs / 500; ++i) {
            const tc::TrendSample s = DaySample(i, 500);
            event.wallMs = s.wallMs;
            event.image.PV = static_cast<int16_t>(std::lround(s.pv * 10));
            event.image.SV = static_cast<int16_t>(std::lround(s.sv * 10));
            event.image.OUTL = static_cast<int16_t>(std::lround(s.out * 10));
            event.image.StatusWord = s.statusWord;
            event.image.DecimalPoint = 1;
            emit form.Core->blockStored(event);
        }
        form.findChild<QPushButton *>(QStringLiteral("TrendButton"))->click();
        RunEventsFor(2000);
        state.counters["rss_MB"] = ResidentMegabytes();
    }
}
BENCHMARK(BM_PanelWithDayInTrendMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    UseOffscreenUnlessChosen();
    return RunWithApplication(argc, argv);
}
