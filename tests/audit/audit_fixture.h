#pragma once
#include "audit/chain_check.h"
#include "record/day_file.h"
#include "record/event_log.h"
#include "record/record_row.h"
#include "record/record_sealer.h"
#include "record/recorder.h"

#include <QByteArrayList>
#include <QDate>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>

namespace audit_test {

// 2026-12-14 08:00:00.000 +01:00 and the day after, local time Central European.
inline constexpr int64_t kDayAMs = 1797231600000;
inline constexpr int64_t kDayBMs = kDayAMs + 24 * 3600 * 1000;
inline const QString kEventsA = QStringLiteral("events-2026-12-14.log");
inline const QString kEventsB = QStringLiteral("events-2026-12-15.log");
inline const QString kRecordA = QStringLiteral("record-2026-12-14.csv");
inline const QString kRecordB = QStringLiteral("record-2026-12-15.csv");

inline void UseCentralEuropeanTime() {
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
}

inline QByteArrayList ReadLines(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QByteArrayList lines = f.readAll().split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

inline void WriteLines(const QString &path, const QByteArrayList &lines) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(lines.join('\n') + '\n');
}

inline tc::RecordRow Row(int64_t wallMs, double pv) {
    tc::RecordRow row;
    row.wallMs = wallMs;
    row.pv = pv;
    row.sv = 30;
    return row;
}

// Two days as the panel writes them: events on 2026-12-14 (a new chain: the start and four
// events), that day's record closed by the first row of the next day and sealed in the next
// day's file (its start continuing the first file, the seal, three events), and the second
// day's record sealed when the recorder closes.
//   events-2026-12-14.log: 1 start, 2…5 events
//   events-2026-12-15.log: 1 start, 2 seal of record-2026-12-14.csv, 3…5 events, 6 seal
class TwoDays {
  public:
    TwoDays() {
        UseCentralEuropeanTime();
        const QString folder = dir.path();
        log.setFolder(folder);
        recorder.setFolder(folder);
        sealer.setLog(&log);
        sealer.listenTo(recorder);
        for (int i = 0; i < 4; ++i)
            log.append(tc::EventKind::Write, kDayAMs + i * 1000,
                       QStringLiteral("写入 SV（寄存器 1，站 1）：发送 %1").arg(300 + i));
        for (int i = 0; i < 3; ++i)
            recorder.addRow(Row(kDayAMs + i * 500, 25 + i));
        sealAt = kDayBMs;
        sealer.setWallClock([this] { return sealAt; });
        recorder.addRow(Row(kDayBMs, 28));
        sealer.waitForDone();
        for (int i = 1; i <= 3; ++i)
            log.append(tc::EventKind::Alarm, kDayBMs + i * 1000, 1, QStringLiteral("AL1 亮"));
        sealAt = kDayBMs + 10'000;
        recorder.close();
        sealer.waitForDone();
    }
    QString path(const QString &name) const { return dir.filePath(name); }
    tc::CheckReport check() const { return tc::CheckAuditFiles({dir.path()}); }

    QTemporaryDir dir;
    tc::EventLog log;
    tc::Recorder recorder;
    tc::RecordSealer sealer;
    int64_t sealAt = 0;
};

} // namespace audit_test
