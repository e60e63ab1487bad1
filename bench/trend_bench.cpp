// The trend with a full day in memory: the cost of one new sample with its redraw, the same
// with four overview stations' days overlaid, and the panel's resident memory with the day
// held and the trend window open.
#include "app/null_serial_link.h"
#include "app/tform1.h"
#include "process_figures.h"
#include "station_trend_day.h"
#include "trend/station_picker.h"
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
#include <malloc.h>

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

// Four overview stations with a day each, overlaid with PV and SV: one new reading of one of
// them (in turn) and the window redrawn at once. range(0): milliseconds between a station's
// readings (1000: the fastest the overview reads one station; 4000: four stations on the
// line, each read every 4 s); range(1): minutes shown. The heap the four days took (malloc's
// own count of bytes in use) is reported per station.
void BM_TrendFourStationsOverlaid(benchmark::State &state) {
    const qint64 step = state.range(0);
    const int minutes = static_cast<int>(state.range(1));
    const qint64 count = kDayMs / step;
    const auto heapBytes = [] {
        const struct mallinfo2 m = mallinfo2();
        return static_cast<double>(m.uordblks + m.hblkhd);
    };
    const double before = heapBytes();
    tc::StationTrends trends;
    trends.setStations({
        {2, "炉2"},
        {3, "炉3"},
        {4, "炉4"},
        {5, "炉5"}
    });
    const auto feed = [&](qint64 i, uint8_t station) {
        const qint64 at = bench::kStart + i * step + station * 100;
        trends.noteReading(
            bench::StationDayReading(station, at, bench::kStart, static_cast<int>(i + 1)));
    };
    for (qint64 i = 0; i < count; ++i)
        for (uint8_t station = 2; station <= 5; ++station)
            feed(i, station);
    const double held = heapBytes() - before;
    tc::TrendHistory own;
    tc::TrendWindow window(&own, QFont());
    window.setStationTrends(&trends, [] { return std::optional<uint8_t>(1); });
    for (int key = 2; key <= 5; ++key)
        window.stationPicker()->setOverlaid(key, true);
    window.setFollowMinutes(minutes);
    window.show();
    RunEventsFor(200);
    qint64 i = count;
    uint8_t station = 2;
    for (auto _ : state) {
        feed(i, station);
        if (++station > 5) {
            station = 2;
            ++i;
        }
        window.chart()->replot(QCustomPlot::rpImmediateRefresh);
    }
    state.counters["samples_per_station"] = static_cast<double>(trends.history(2)->size());
    state.counters["points_drawn_per_curve"] =
        window.chart()->overlayGraph(0, tc::TrendCurve::Pv)->dataCount();
    state.counters["heap_MB_per_station"] = held / 4 / (1024 * 1024);
}
BENCHMARK(BM_TrendFourStationsOverlaid)
    ->Args({1000, 10})
    ->Args({1000, 1440})
    ->Args({4000, 10})
    ->Args({4000, 1440})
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
