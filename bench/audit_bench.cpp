// The event log's hash chain: the cost of chaining one event line on the window thread (alone,
// and with the event log's whole append), of finding where a day's file goes on, and of
// checking a day's file of 100,000 lines.
#include "audit/chain_check.h"
#include "audit/event_chain.h"
#include "core_bench_main.h"
#include "record/event_log.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// A write's line as the panel logs it, 120 bytes of UTF-8.
const QByteArray kLine = "2026-12-15T10:02:03.123+01:00\t写入\t站 1\t写入 SV（寄存器 1，站 1）："
                         "原值 25.0，发送 300（30.0），已确认\n";

void BM_ChainOneLine(benchmark::State &state) {
    tc::EventChainWriter chain;
    size_t bytes = 0;
    for (auto _ : state) {
        const QByteArray line = chain.chain(kLine);
        bytes += static_cast<size_t>(line.size());
        benchmark::DoNotOptimize(line.constData());
    }
    state.counters["line_bytes"] = static_cast<double>(bytes) / state.iterations();
}
BENCHMARK(BM_ChainOneLine)->Unit(benchmark::kMicrosecond);

void BM_EventLogAppendChained(benchmark::State &state) {
    QTemporaryDir dir;
    tc::EventLog log;
    log.setFolder(dir.path());
    int64_t wallMs = QDateTime::currentMSecsSinceEpoch();
    const QString text = QStringLiteral("写入 SV（寄存器 1，站 1）：原值 25.0，发送 300（30.0）");
    for (auto _ : state)
        log.append(tc::EventKind::Write, ++wallMs, 1, text);
    if (!log.lastWriteOk())
        state.SkipWithError("the event log did not write");
}
BENCHMARK(BM_EventLogAppendChained)->Unit(benchmark::kMicrosecond);

// A day's file of n chained lines in folder, as the panel writes it.
QString WriteDay(const QString &folder, int lines) {
    const QString path = folder + QStringLiteral("/events-2026-12-15.log");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    QByteArray previous = tc::ChainGenesis();
    const QByteArray start = tc::ChainStartBody("2026-12-15T00:00:00.000+01:00", {}, previous);
    QByteArray out = tc::ChainedLine(start, previous);
    previous = tc::ChainHash(previous, start);
    for (int i = 1; i < lines; ++i) {
        const QByteArray body = kLine.chopped(1) + QByteArray::number(i);
        out += tc::ChainedLine(body, previous);
        previous = tc::ChainHash(previous, body);
    }
    file.write(out);
    return path;
}

void BM_CheckDayOfLines(benchmark::State &state) {
    QTemporaryDir dir;
    const QString path = WriteDay(dir.path(), static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const tc::CheckReport report = tc::CheckAuditFiles({path});
        if (!report.sound() || report.chainedLines != state.range(0))
            state.SkipWithError("the day did not check sound");
    }
    state.counters["MB"] = static_cast<double>(QFile(path).size()) / 1e6;
}
BENCHMARK(BM_CheckDayOfLines)->Arg(100'000)->Unit(benchmark::kMillisecond);

// Once a day, when the file is opened: its last hash from the tail.
void BM_OpenDayOfLines(benchmark::State &state) {
    QTemporaryDir dir;
    const QString path = WriteDay(dir.path(), static_cast<int>(state.range(0)));
    tc::EventChainWriter chain;
    for (auto _ : state)
        chain.opened(path, dir.path(), QDate(2026, 12, 15));
}
BENCHMARK(BM_OpenDayOfLines)->Arg(100'000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv) { return RunWithCoreApplication(argc, argv); }
