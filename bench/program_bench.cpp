// The program window's chart over a 24 h program (8 segments of 3 h) with a day of PV at the
// panel's block 0 rate: one redraw as the window does it for each new sample (profile and
// run handed over again, PV thinned to the pixel columns, the plot drawn at once).
#include "program/program_chart.h"
#include "widgets_bench_main.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr qint64 kStepMs = 1500;
constexpr qint64 kDayMs = 24LL * 3600 * 1000;
constexpr qint64 kStart = 1'800'000'000'000;

tc::ProgramTable DayProgram() {
    tc::ProgramTable table;
    const int16_t targets[tc::kProgramSegments] = {1000, 1000, 2500, 2500, 4000, 4000, 1500, 300};
    for (int n = 1; n <= tc::kProgramSegments; ++n) {
        table.set(n, tc::ProgramField::S, targets[n - 1]);
        table.set(n, tc::ProgramField::T, 18000); // 180.00 min
        table.set(n, tc::ProgramField::O, 1000);
    }
    return table;
}

void BM_ProgramChartRedrawDay(benchmark::State &state) {
    tc::TrendHistory history;
    const auto spans = tc::ProfileSpans(DayProgram(), 1, 25.0);
    const qint64 count = kDayMs / kStepMs;
    auto sample = [&](qint64 i) {
        tc::TrendSample s;
        s.wallMs = kStart + i * kStepMs;
        const double t = (i * kStepMs) / 1000.0;
        s.pv = tc::ProfileValueAt(spans, t) - 3 + 0.2 * std::sin(t * 1.3);
        s.statusWord = 0x8000;
        s.runGroup = 1;
        s.runSegment = std::min(8, static_cast<int>(t / 10800) + 1);
        s.decimalPoint = 1;
        return s;
    };
    for (qint64 i = 0; i < count - 10; ++i)
        history.AddSample(sample(i));
    tc::ProgramChart chart(&history);
    chart.resize(900, 500);
    chart.show();
    qint64 i = count - 10;
    for (auto _ : state) {
        const tc::TrendSample s = sample(i < count ? i++ : count - 1);
        history.AddSample(s);
        chart.setProfile(spans, 1.0, 1);
        chart.setRun(kStart, kStart, s.runSegment, s.wallMs);
        chart.rebuild();
        chart.replot(QCustomPlot::rpImmediateRefresh);
    }
    state.counters["samples"] = static_cast<double>(history.size());
    state.counters["pv_points_drawn"] = chart.pvGraph()->dataCount();
}
BENCHMARK(BM_ProgramChartRedrawDay)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    UseOffscreenUnlessChosen();
    return RunWithApplication(argc, argv);
}
