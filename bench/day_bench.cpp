// A day of polling in one run: the panel with the real serial adapter polls tcsim with "通讯"
// ticked and recording on, for a number of hours of its own clock, and reports its resident
// memory hour by hour. Meant to run under faketime at a multiple of real time
// (scripts/memory_day.sh), so that a day of the panel's clock passes in minutes: the poll
// timers, the wall clock that stamps the record and the trend, local midnight and the trend's
// 24-hour window all run at that pace, in tcsim as well (it inherits the environment).
//
// The settings, the record and the event log go to a temporary folder (XDG_CONFIG_HOME and
// XDG_DATA_HOME are set before the application starts), so a run leaves the user's files alone.
#include "app/panel_services.h"
#include "app/tform1.h"
#include "demo_panel.h"
#include "process_figures.h"
#include "record/recorder.h"
#include "serial/serial_adapter.h"
#include "trend/trend_history.h"
#include "widgets_bench_main.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>

namespace {

using bench::ResidentMegabytes;
using bench::RunEventsFor;

QTemporaryDir *g_home = nullptr; // the settings and the record, for the whole run

// range(0): hours of the panel's clock to poll.
void BM_PollingDayMemory(benchmark::State &state) {
    const int hours = static_cast<int>(state.range(0));
    for (auto _ : state) {
        const QString link = g_home->filePath(QStringLiteral("ttyTC0"));
        QProcess sim;
        sim.start(QStringLiteral(TC_TCSIM_PATH),
                  {QStringLiteral("--link"), link, QStringLiteral("--random-walk"),
                   QStringLiteral("1"), QStringLiteral("--seed"), QStringLiteral("23")});
        if (!sim.waitForReadyRead(5000)) {
            state.SkipWithError("tcsim did not start");
            return;
        }
        TForm1 form(new tc::SerialAdapter);
        bench::OpenPortAndCommunicate(form, link);
        const auto *trend = form.Services->trendHistory();
        const tc::Recorder &recorder = *form.Services->recorder();

        const qint64 startMs = QDateTime::currentMSecsSinceEpoch();
        double firstHourMb = 0, dayMb = 0, peakMb = 0;
        std::fprintf(stderr, "hour  RSS MB  trend samples  record rows\n");
        for (int h = 1; h <= hours; ++h) {
            // Hour by hour on the panel's clock, however long the event loop's steps are.
            while (QDateTime::currentMSecsSinceEpoch() - startMs < h * 3'600'000LL)
                RunEventsFor(60'000);
            const double mb = ResidentMegabytes();
            peakMb = std::max(peakMb, mb);
            if (h == 1)
                firstHourMb = mb;
            if (h == 24)
                dayMb = mb;
            std::fprintf(stderr, "%4d  %6.1f  %13zu  %11lld\n", h, mb, trend ? trend->size() : 0,
                         static_cast<long long>(recorder.rowsWritten()));
        }
        state.counters["rss_MB_1h"] = firstHourMb;
        state.counters["rss_MB_24h"] = dayMb;
        state.counters["rss_MB_end"] = ResidentMegabytes();
        state.counters["rss_MB_peak"] = peakMb;
        state.counters["trend_samples"] = trend ? static_cast<double>(trend->size()) : 0;
        state.counters["record_rows"] = static_cast<double>(recorder.rowsWritten());
        state.counters["rows_per_h"] = static_cast<double>(recorder.rowsWritten()) / hours;

        form.CheckBox2->click();
        form.BitBtn7->click();
        sim.terminate();
        sim.waitForFinished(5000);
    }
}
// 26 hours: the first day, and two hours past it, when the trend drops its oldest samples;
// 1 hour for a quick look.
BENCHMARK(BM_PollingDayMemory)->Arg(26)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv) {
    UseOffscreenUnlessChosen();
    QTemporaryDir home;
    g_home = &home;
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toLocal8Bit());
    return RunWithApplication(argc, argv);
}
