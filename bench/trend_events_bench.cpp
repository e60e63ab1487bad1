// Opening the trend after a day whose event file grew to 200 MB: the time from the press of
// 趋势 until the window is shown with its newest page of events, and the panel's resident
// memory before and after. Run with a data folder of its own (it writes the file there).
// And 打开记录… with a record file of 100 MB: the time until its newest 32 MiB are drawn, the
// longest the window thread went without handling its events meanwhile, and the memory.
#include "app/null_serial_link.h"
#include "app/tform1.h"
#include "process_figures.h"
#include "record/day_file.h"
#include "record/event_log.h"
#include "record/record_reader.h"
#include "record/record_row.h"
#include "trend/trend_window.h"
#include "widgets_bench_main.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

using bench::ResidentMegabytes;
using bench::RunEventsFor;

// Today's event file of about megabytes MB: lines as a flood of refused commands left them.
void WriteEventFile(const QString &path, qint64 megabytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    const qint64 t0 = QDateTime(QDate::currentDate(), QTime(0, 0)).toMSecsSinceEpoch();
    QByteArray block;
    qint64 written = 0;
    for (qint64 i = 0; written < megabytes * 1000 * 1000; ++i) {
        block += tc::EventLine(tc::LoggedEvent{
            t0 + i, tc::EventKind::Refused,
            QStringLiteral("MQTT（tcpanel-bench）：远程命令 SV “%1”被拒绝：本面板未启用远程命令")
                .arg(QString(40, QLatin1Char('x')))});
        if (block.size() > (1 << 20)) {
            written += file.write(block);
            block.clear();
        }
    }
    file.write(block);
}

void BM_OpenTrendWith200MbEventFile(benchmark::State &state) {
    const qint64 megabytes = state.range(0);
    for (auto _ : state) {
        state.PauseTiming();
        TForm1 form(new tc::NullSerialLink);
        tc::EventLog *log = form.findChild<tc::EventLog *>(QStringLiteral("EventLog"));
        if (!log) {
            state.SkipWithError("no event log");
            return;
        }
        const QString path = tc::EventFilePath(log->folder(), QDate::currentDate());
        WriteEventFile(path, megabytes);
        form.show();
        RunEventsFor(500);
        const double before = ResidentMegabytes();
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        form.findChild<QPushButton *>(QStringLiteral("TrendButton"))->click();
        auto *window = form.findChild<tc::TrendWindow *>(QStringLiteral("TrendWindow"));
        while (window && (window->readingEvents() || !window->isVisible()))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const qint64 ms = clock.elapsed();
        state.PauseTiming();
        RunEventsFor(500);
        state.counters["file_MB"] = double(QFileInfo(path).size()) / 1e6;
        state.counters["to_window_ms"] = double(ms);
        state.counters["rss_before_MB"] = before;
        state.counters["rss_after_MB"] = ResidentMegabytes();
        QFile::remove(path);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenTrendWith200MbEventFile)->Arg(200)->Iterations(1)->Unit(benchmark::kMillisecond);

// A record file of about megabytes MB, two rows a second.
void WriteRecordFile(const QString &path, qint64 megabytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(tc::RecordHeaderLine(tc::kPointStyle));
    const qint64 t0 = QDateTime::currentMSecsSinceEpoch() - 30LL * 86'400'000;
    QByteArray block;
    qint64 written = 0;
    for (qint64 i = 0; written < megabytes * 1000 * 1000; ++i) {
        tc::RecordRow row;
        row.wallMs = t0 + i * 500;
        row.pv = 100 + double(i % 1000) / 10;
        row.sv = 150;
        row.out = 42.5;
        block += tc::RecordRowLine(row, tc::kPointStyle);
        if (block.size() > (1 << 20)) {
            written += file.write(block);
            block.clear();
        }
    }
    file.write(block);
}

void BM_OpenRecordFileOf100Mb(benchmark::State &state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("record-big.csv"));
    WriteRecordFile(path, state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        tc::TrendHistory history;
        tc::TrendWindow window(&history, QFont());
        window.setRecordFileReader(&tc::ReadRecordSamples);
        window.show();
        RunEventsFor(300);
        const double before = ResidentMegabytes();
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        window.readRecordFile(path);
        qint64 last = 0;
        qint64 longestStall = 0;
        while (window.readingRecord()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            const qint64 now = clock.elapsed();
            longestStall = std::max(longestStall, now - last);
            last = now;
        }
        const qint64 ms = clock.elapsed();
        state.PauseTiming();
        state.counters["file_MB"] = double(QFileInfo(path).size()) / 1e6;
        state.counters["rows_drawn"] = double(history.loadedCount());
        state.counters["to_drawn_ms"] = double(ms);
        state.counters["longest_stall_ms"] = double(longestStall);
        state.counters["rss_before_MB"] = before;
        state.counters["rss_after_MB"] = ResidentMegabytes();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenRecordFileOf100Mb)->Arg(100)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    UseOffscreenUnlessChosen();
    // The panel's data and settings in a folder of this run's own.
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());
    return RunWithApplication(argc, argv);
}
