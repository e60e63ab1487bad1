// The report of a 24-hour load (57,600 rows at one reading every 1.5 s): the time to read the
// file, work out its figures and write the PDF and the CSV summary, the memory that takes, and
// the longest the window thread waits for an event while the report is made off it.
#include "bench/load_day.h"
#include "bench/process_figures.h"
#include "bench/widgets_bench_main.h"
#include "load/load_report.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

namespace {

constexpr int kDayRows = 57'600;

// The process's peak resident memory so far (VmHWM) in MB.
double PeakMegabytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

struct DayFile {
    QTemporaryDir dir;
    QString path = tc::LoadFilePath(dir.path(), "2417");
    int error = bench::WriteDayLoad(path, "2417", 1'765'000'000'000, kDayRows);
};

DayFile &Day() {
    static DayFile day;
    return day;
}

void BM_LoadReport24h(benchmark::State &state) {
    DayFile &day = Day();
    if (day.error) {
        state.SkipWithError("the load file was not written");
        return;
    }
    const double before = bench::ResidentMegabytes();
    tc::LoadReportOutcome outcome;
    for (auto _ : state)
        outcome = tc::MakeLoadReportNow(day.path);
    if (!outcome.error.isEmpty() || outcome.rows != kDayRows)
        state.SkipWithError("the report was not made");
    state.counters["rows"] = double(outcome.rows);
    state.counters["rss_before_mb"] = before;
    state.counters["peak_mb"] = PeakMegabytes();
    state.counters["pdf_kb"] = double(QFileInfo(outcome.pdfPath).size()) / 1024.0;
}
BENCHMARK(BM_LoadReport24h)->Unit(benchmark::kMillisecond)->Iterations(3);

// The report made as the load window makes it, while a 1 ms timer on the window thread notes
// the longest gap between its ticks.
void BM_LoadReport24hWindowThread(benchmark::State &state) {
    DayFile &day = Day();
    double longestMs = 0;
    for (auto _ : state) {
        QObject context;
        bool done = false;
        QElapsedTimer clock;
        clock.start();
        qint64 last = clock.nsecsElapsed();
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            longestMs = std::max(longestMs, double(now - last) / 1e6);
            last = now;
        });
        tick.start(1);
        tc::MakeLoadReport(day.path, &context,
                           [&](const tc::LoadReportOutcome &o) { done = o.error.isEmpty(); });
        while (!done && clock.elapsed() < 30'000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        if (!done)
            state.SkipWithError("the report was not made in 30 s");
    }
    state.counters["window_longest_wait_ms"] = longestMs;
}
BENCHMARK(BM_LoadReport24hWindowThread)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv) {
    UseOffscreenUnlessChosen();
    return RunWithApplication(argc, argv);
}
