// The chain as the event log writes it: the line format, the start of each day's file, lines
// from before the chain, a file opened again, and the events still read back.
#include "audit/event_chain.h"
#include "audit_fixture.h"

#include "record/station_recorders.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using namespace audit_test;

// The previous hash goes in as its 64 hex digits in ASCII, not as 32 raw bytes, and the body
// follows with no separator. For the first line the previous hash is 64 zeros. The expected
// digests are literals, so a change of the format shows here before it makes files already written
// fail their check.
TEST(ChainLine, HashIsSha256OverThePreviousHashDigitsAndTheBody) {
    // From sha256sum: printf '%s%s' "$(printf '0%.0s' {1..64})" B | sha256sum
    EXPECT_EQ(tc::ChainHash(tc::ChainGenesis(), "B"),
              "5252e7e20f4efbc8a7a50a47b76746c2820c943d868ef53d2d4b052114799604");
    // The digest is the same as above, so the tab, the field name and the line break are not part
    // of what is hashed.
    EXPECT_EQ(tc::ChainedLine("B", tc::ChainGenesis()),
              "B\tsha256=5252e7e20f4efbc8a7a50a47b76746c2820c943d868ef53d2d4b052114799604\n");
}

// A hash field counts only if it is the last field, stands after a tab, and holds exactly 64
// lower-case hex digits. With 63 digits, upper-case digits or a space instead of the tab, the line
// comes back whole as its body and is not chained, so no part of the text gets lost.
TEST(ChainLine, SplitsOnlyAWellFormedHashField) {
    const QByteArray hash(64, 'a');
    struct Case {
        QByteArray line;
        QByteArray body;
        bool chained;
    };
    const Case cases[] = {
        {"t\tk\t-\ttext\tsha256=" + hash,           "t\tk\t-\ttext",                           true },
        {"t\tk\t-\ttext",                           "t\tk\t-\ttext",                           false},
        {"t\tk\t-\ttext\tsha256=" + hash.left(63),  "t\tk\t-\ttext\tsha256=" + hash.left(63),  false},
        {"t\tk\t-\ttext\tsha256=" + hash.toUpper(), "t\tk\t-\ttext\tsha256=" + hash.toUpper(),
         false                                                                                      },
        {"t\tk\t-\ttext sha256=" + hash,            "t\tk\t-\ttext sha256=" + hash,            false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        const tc::ChainParts parts = tc::SplitChainedLine(c.line);
        EXPECT_EQ(parts.body, c.body);
        EXPECT_EQ(parts.chained(), c.chained);
    }
}

// The kind field decides how strictly a line is read. Under 链 a line must be a well-formed start
// or it is a bad chain line, never an ordinary event. Under 记录 a text that is not a proper seal
// falls back to an event.
TEST(ChainLine, TellsStartsAndSealsFromEvents) {
    const QByteArray zeros = tc::ChainGenesis();
    const QByteArray hash(64, 'b');
    const QByteArray seal = "记录文件已封存：record-2026-12-14.csv，10913 字节，SHA-256 " + hash;
    struct Case {
        QByteArray body;
        tc::ChainLineKind kind;
        QString file;
        int64_t bytes;
    };
    // A new chain must state the 64 zeros and a continuing one must name a file and a hash; any
    // other mix is bad. A seal is recognised with or without a station and with a further field
    // behind it. A record name with a path in front makes it a plain event, as does the same text
    // under another kind.
    const Case cases[] = {
        {"T\t链\t起点\t-\t" + zeros, tc::ChainLineKind::Start, {}, 0},
        {"T\t链\t接续\tevents-2026-12-14.log\t" + hash, tc::ChainLineKind::Start, kEventsA, 0},
        {"T\t链\t起点\t-\t" + hash, tc::ChainLineKind::BadChainLine, {}, 0},
        {"T\t链\t接续\t-\t" + hash, tc::ChainLineKind::BadChainLine, {}, 0},
        {"T\t链\t接续\tevents-2026-12-14.log", tc::ChainLineKind::BadChainLine, {}, 0},
        {"T\t记录\t-\t" + seal, tc::ChainLineKind::Seal, kRecordA, 10913},
        {"T\t记录\t站 3\t" + seal + "\t面板", tc::ChainLineKind::Seal, kRecordA, 10913},
        {"T\t记录\t-\t" + QByteArray(seal).replace("record-", "../record-"),
         tc::ChainLineKind::Event,
         {},
         0},
        {"T\t写入\t-\t" + seal, tc::ChainLineKind::Event, {}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body.toStdString());
        const tc::ChainLineFields fields = tc::ReadChainLine(c.body);
        EXPECT_EQ(fields.kind, c.kind);
        EXPECT_EQ(fields.file, c.file);
        EXPECT_EQ(fields.bytes, c.bytes);
    }
}

TEST(ChainFiles, EachDayStartsFromThePreviousDaysLastHash) {
    TwoDays days;
    const QByteArrayList a = ReadLines(days.path(kEventsA));
    const QByteArrayList b = ReadLines(days.path(kEventsB));
    // The start and four writes on the first day; the start, a seal, three alarms and a second
    // seal on the next.
    ASSERT_EQ(a.size(), 5);
    ASSERT_EQ(b.size(), 6);
    EXPECT_TRUE(a[0].startsWith("2026-12-14T08:00:00.000+01:00\t链\t起点\t-\t" +
                                tc::ChainGenesis() + "\tsha256="))
        << a[0].toStdString();
    const QByteArray lastOfA = tc::SplitChainedLine(a.last()).hash;
    EXPECT_TRUE(b[0].startsWith("2026-12-15T08:00:00.000+01:00\t链\t接续\t" + kEventsA.toUtf8() +
                                "\t" + lastOfA + "\tsha256="))
        << b[0].toStdString();
    // Every line's hash follows from the one before, the first from the hash its start states.
    for (const QByteArrayList &lines : {a, b}) {
        // The start line states the hash its file continues from: zeros in the first file, the
        // last hash of the first file in the second. Beginning with that value lets the loop check
        // the start line itself in the same way as the others.
        QByteArray previous = tc::ReadChainLine(tc::ChainBody(lines[0])).hash;
        for (const QByteArray &line : lines) {
            const tc::ChainParts parts = tc::SplitChainedLine(line);
            ASSERT_TRUE(parts.chained()) << line.toStdString();
            EXPECT_EQ(parts.hash, tc::ChainHash(previous, parts.body));
            previous = parts.hash;
        }
    }
    // The events read back as before; the start lines are no events.
    const auto eventsA = days.log.readDay(QDate(2026, 12, 14));
    ASSERT_EQ(eventsA.size(), 4u);
    EXPECT_EQ(eventsA[3].text, QStringLiteral("写入 SV（寄存器 1，站 1）：发送 303"));
    const auto eventsB = days.log.readDay(QDate(2026, 12, 15));
    // Six lines less the start. Index 0 is the seal of the first day's record, so the alarms begin
    // at index 1.
    ASSERT_EQ(eventsB.size(), 5u);
    EXPECT_EQ(eventsB[1].station, 1);
    EXPECT_EQ(eventsB[1].kind, tc::EventKind::Alarm);
}

TEST(ChainFiles, ARecordFileClosedIsSealedWithItsLengthAndSha256) {
    TwoDays days;
    // A file that cannot be opened gives an empty array, which the ASSERT below stops on, so the
    // digest of nothing is never compared.
    const QByteArray record = [&] {
        QFile f(days.path(kRecordA));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    ASSERT_FALSE(record.isEmpty());
    const auto events = days.log.readDay(QDate(2026, 12, 15));
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events[0].kind, tc::EventKind::Record);
    // The seal carries the sealer's wall clock, set to the start of the second day before the row
    // that closed the first file. That is why it lands in the second day's event file.
    EXPECT_EQ(events[0].wallMs, kDayBMs);
    // The length and digest are worked out from the file on disk, independently of the sealer, so
    // both must cover the whole closed file, byte for byte.
    EXPECT_EQ(events[0].text,
              QStringLiteral("记录文件已封存：%1，%2 字节，SHA-256 %3")
                  .arg(kRecordA)
                  .arg(record.size())
                  .arg(QString::fromLatin1(
                      QCryptographicHash::hash(record, QCryptographicHash::Sha256).toHex())));
    // The second record is closed only after the three alarms, so its seal is the last event.
    EXPECT_TRUE(events.back().text.startsWith(QStringLiteral("记录文件已封存：") + kRecordB));
}

TEST(ChainFiles, TheFilesOpenWhenThePanelQuitsAreSealedThen) {
    UseCentralEuropeanTime();
    QTemporaryDir dir;
    tc::EventLog log;
    log.setFolder(dir.path());
    tc::Recorder recorder;
    tc::StationRecorders stations;
    recorder.setFolder(dir.path());
    stations.setFolder(dir.path());
    tc::RecordSealer sealer;
    sealer.setLog(&log);
    sealer.setWallClock([] { return kDayAMs + 60'000; });
    sealer.listenTo(recorder);
    sealer.listenTo(stations);
    sealer.sealAtQuit(recorder, stations);
    ASSERT_TRUE(recorder.addRow(Row(kDayAMs, 25)));
    ASSERT_TRUE(stations.addRow(3, Row(kDayAMs, 26)));
    // quit() does nothing before the event loop runs, so it is queued and takes effect as soon as
    // exec() starts. No waitForDone() follows: by the time exec() returns, both seals have to be
    // in the log.
    QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
    QCoreApplication::exec();
    QStringList texts;
    for (const tc::LoggedEvent &e : log.readDay(QDate(2026, 12, 14)))
        texts << e.text;
    // One seal for each open file, the recorder's own before the station's. Neither file was
    // closed by the test.
    ASSERT_EQ(texts.size(), 2) << texts.join('\n').toStdString();
    EXPECT_TRUE(texts[0].startsWith(QStringLiteral("记录文件已封存：") + kRecordA));
    EXPECT_TRUE(
        texts[1].startsWith(QStringLiteral("记录文件已封存：record-2026-12-14-station-3.csv")));
    // The seal of a station's file is logged under that station's number, not just named in the
    // text.
    EXPECT_EQ(log.readDay(QDate(2026, 12, 14))[1].station, 3);
    EXPECT_TRUE(tc::CheckAuditFiles({dir.path()}).sound());
}

// The record window moves the record first, then the log: the seal of the file left behind,
// hashed meanwhile, goes into the event file beside it.
TEST(ChainFiles, ARecordFileLeftByAFolderChangeIsSealedInItsOwnFolder) {
    UseCentralEuropeanTime();
    QTemporaryDir first;
    QTemporaryDir second;
    tc::EventLog log;
    log.setFolder(first.path());
    tc::Recorder recorder;
    recorder.setFolder(first.path());
    tc::RecordSealer sealer;
    sealer.setLog(&log);
    sealer.setWallClock([] { return kDayAMs + 60'000; });
    sealer.listenTo(recorder);
    log.append(tc::EventKind::Port, kDayAMs, QStringLiteral("端口已打开"));
    ASSERT_TRUE(recorder.addRow(Row(kDayAMs, 25)));
    // Changing the folder closes the open record file, which sets off its seal. The log moves in
    // the next line, before waitForDone() collects the result, so the sealer has to remember which
    // folder the file came from.
    recorder.setFolder(second.path());
    log.setFolder(second.path());
    // Needed before the check: until the hashing is done and its result is logged, the first
    // folder would have no seal to count.
    sealer.waitForDone();
    tc::CheckReport report = tc::CheckAuditFiles({first.path()});
    EXPECT_TRUE(report.sound()) << int(report.first.fault);
    EXPECT_EQ(report.sealsChecked, 1);
    EXPECT_TRUE(log.readDay(QDate(2026, 12, 14)).empty()); // nothing of it in the new folder
}

TEST(ChainFiles, LinesFromBeforeTheChainStayAndTheChainStartsAfterThem) {
    UseCentralEuropeanTime();
    QTemporaryDir dir;
    const QString path = tc::EventFilePath(dir.path(), QDate(2026, 12, 14));
    // Two events with no hash field, as a log without the chain has them.
    const QByteArrayList old = {"2026-12-14T07:00:00.000+01:00\t端口\t-\t端口 /dev/ttyUSB0 已打开",
                                "2026-12-14T07:00:01.000+01:00\t通讯\t站 1\t通讯恢复"};
    WriteLines(path, old);
    tc::EventLog log;
    log.setFolder(dir.path());
    log.append(tc::EventKind::Write, kDayAMs, QStringLiteral("写入"));
    const QByteArrayList lines = ReadLines(path);
    // The two old lines untouched, then a start, then the new event. The old lines are not given
    // hashes afterwards, since nothing could vouch for them.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], old[0]);
    EXPECT_EQ(lines[1], old[1]);
    EXPECT_EQ(tc::ReadChainLine(tc::ChainBody(lines[2])).kind, tc::ChainLineKind::Start);
    // Both old lines and the new one read back as events; the start line between them does not.
    EXPECT_EQ(log.readDay(QDate(2026, 12, 14)).size(), 3u);
    const tc::CheckReport report = tc::CheckAuditFiles({dir.path()});
    EXPECT_TRUE(report.sound()) << int(report.first.fault);
    // Lines without a hash are counted but are no fault as long as they stand before the start.
    // The same kind of line behind a start is one.
    EXPECT_EQ(report.unchainedLines, 2);
    EXPECT_EQ(report.chainedLines, 2);
}

TEST(ChainFiles, AFileOpenedAgainGoesOnFromItsLastLine) {
    UseCentralEuropeanTime();
    QTemporaryDir dir;
    for (int run = 0; run < 2; ++run) {
        // The second object knows nothing of the first, so it can go on only from what the file's
        // last line holds. If it did not read that line, a second start or a wrong hash would
        // appear.
        tc::EventLog log; // the panel started twice on one day
        log.setFolder(dir.path());
        log.append(tc::EventKind::Port, kDayAMs + run * 1000, QStringLiteral("端口已打开"));
    }
    const QByteArrayList lines = ReadLines(tc::EventFilePath(dir.path(), QDate(2026, 12, 14)));
    ASSERT_EQ(lines.size(), 3); // one start, two events
    const tc::CheckReport report = tc::CheckAuditFiles({dir.path()});
    EXPECT_TRUE(report.sound()) << int(report.first.fault);
    EXPECT_EQ(report.chainedLines, 3);
    // The file is listed once, because its chain begins from zeros and not from an earlier file.
    // This is told to the reader and is not a fault.
    EXPECT_EQ(report.newStarts, QStringList{kEventsA});
}

// A power loss or a full disk cuts the last write short: the piece stays in the file, and the
// panel, writing again, names it in the chain before its next line.
TEST(ChainFiles, APieceOfALineCutOffIsNamedInTheChainAndReadAsSuch) {
    UseCentralEuropeanTime();
    QTemporaryDir dir;
    const QString path = tc::EventFilePath(dir.path(), QDate(2026, 12, 14));
    // Writes the bytes as they are, without a line break, as a write cut short would leave them.
    const auto appendBytes = [&path](const QByteArray &bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write(bytes);
    };
    {
        // The inner scope ends this log before the piece is appended, so the log made later has to
        // find the piece by reading the file.
        tc::EventLog log;
        log.setFolder(dir.path());
        log.append(tc::EventKind::Port, kDayAMs, QStringLiteral("端口已打开"));
        log.append(tc::EventKind::Port, kDayAMs + 1000, QStringLiteral("端口已关闭"));
    }
    const QByteArray piece = "2026-12-14T08:00:02.00";
    appendBytes(piece);
    tc::CheckReport report = tc::CheckAuditFiles({dir.path()});
    EXPECT_TRUE(report.sound()); // nothing written since: the last line is plainly cut off
    EXPECT_EQ(report.torn, QStringList{kEventsA + ":4"});

    tc::EventLog log;
    log.setFolder(dir.path());
    log.append(tc::EventKind::Port, kDayAMs + 60'000, QStringLiteral("端口已打开"));
    const QByteArrayList lines = ReadLines(path);
    // The start, two events, the piece, the note about it and the new event. The piece has to be
    // closed with a line break first, or the note would run on in the same line.
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines[3], piece);
    const tc::ChainLineFields note = tc::ReadChainLine(tc::ChainBody(lines[4]));
    EXPECT_EQ(note.kind, tc::ChainLineKind::Torn);
    // The note records the length of the piece, here 22 bytes.
    EXPECT_EQ(note.bytes, piece.size());
    report = tc::CheckAuditFiles({dir.path()});
    EXPECT_TRUE(report.sound()) << int(report.first.fault);
    EXPECT_EQ(report.torn, QStringList{kEventsA + ":4"});
    // All six lines except the piece, which can have no hash. The note is a chained line like the
    // others, and neither it nor the piece is read back as an event below.
    EXPECT_EQ(report.chainedLines, 5);
    EXPECT_EQ(log.readDay(QDate(2026, 12, 14)).size(), 3u);

    // The piece changed afterwards no longer matches its note.
    QByteArrayList changed = lines;
    // The replacement has the same length, so the byte count in the note still fits and only the
    // content tells the difference. Without a matching note the piece is just a line with no hash
    // behind the start, and is reported as that.
    changed[3].replace("02.00", "03.00");
    WriteLines(path, changed);
    report = tc::CheckAuditFiles({dir.path()});
    EXPECT_EQ(report.first.fault, tc::CheckFault::UnchainedLine);
    EXPECT_EQ(report.first.line, 4);
}

TEST(ChainFiles, AWholeLineThatLacksOnlyItsLineBreakIsTheLineGoneOnFrom) {
    UseCentralEuropeanTime();
    QTemporaryDir dir;
    const QString path = tc::EventFilePath(dir.path(), QDate(2026, 12, 14));
    {
        tc::EventLog log;
        log.setFolder(dir.path());
        log.append(tc::EventKind::Port, kDayAMs, QStringLiteral("端口已打开"));
    }
    QFile f(path);
    // The last line still has its full hash field, so it is whole. Before writing on, the log has
    // to add the missing break and nothing else: no note, and no line lost.
    ASSERT_TRUE(f.resize(f.size() - 1)); // the "\n" cut off
    tc::EventLog log;
    log.setFolder(dir.path());
    log.append(tc::EventKind::Port, kDayAMs + 1000, QStringLiteral("端口已关闭"));
    // The start and two events. A fourth line would mean the whole line had been taken for a torn
    // piece.
    EXPECT_EQ(ReadLines(path).size(), 3);
    const tc::CheckReport report = tc::CheckAuditFiles({dir.path()});
    EXPECT_TRUE(report.sound()) << int(report.first.fault);
    EXPECT_TRUE(report.torn.isEmpty());
}

TEST(ChainFiles, ADayAfterAGapContinuesTheLatestEarlierFile) {
    UseCentralEuropeanTime();
    QTemporaryDir dir;
    tc::EventLog log;
    log.setFolder(dir.path());
    log.append(tc::EventKind::Port, kDayAMs, QStringLiteral("端口已打开"));
    // Five days later is 19 December; no files exist for the 15th to the 18th.
    log.append(tc::EventKind::Port, kDayAMs + 5 * 24 * 3600 * 1000, QStringLiteral("端口已打开"));
    const QByteArrayList later = ReadLines(tc::EventFilePath(dir.path(), QDate(2026, 12, 19)));
    ASSERT_FALSE(later.isEmpty());
    // The start names the latest file that exists, not the calendar day before, so days on which
    // nothing was logged leave no hole in the chain.
    EXPECT_EQ(tc::ReadChainLine(tc::ChainBody(later[0])).file, kEventsA);
    EXPECT_TRUE(tc::CheckAuditFiles({dir.path()}).sound());
}

} // namespace
