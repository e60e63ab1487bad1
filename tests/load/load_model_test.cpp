// The load's header, file and figures, and the manager's starts, ends and refusals.
#include "load/load_file.h"
#include "load/load_header.h"
#include "load/load_manager.h"
#include "load/load_stats.h"
#include "load/load_writes.h"
#include "support/qt_print.h"
#include "tests/load/load_fixture.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using tc::LoadFields;
using tc::LoadResult;

// Only the number and the end-with-program flag vary between tests. The tolerance of 2.0 is the
// band the figures test counts against, and the Chinese texts make the fields pass through UTF-8
// on their way to a file and back.
LoadFields Fields(const QString &number, bool endWithProgram = false) {
    LoadFields f;
    f.number = number;
    f.part = "轴套";
    f.quantity = "40";
    f.order = "A-17";
    f.operatorName = "王工";
    f.programGroup = "2";
    f.tolerance = 2.0;
    f.note = "第一炉";
    f.endWithProgram = endWithProgram;
    return f;
}

// Gives the raw bytes, for checks on lines that the parsed data does not expose. A file that can't
// be opened gives an empty array, so a contains() check on it fails instead of passing unnoticed.
QByteArray Bytes(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(LoadHeader, SurvivesItsJsonLineAndRefusesOtherLines) {
    tc::LoadHeader h;
    h.fields = Fields("0042");
    h.station = 3;
    h.stationName = "炉 3";
    h.unit = "°C";
    h.decimalPoint = 1;
    h.panelVersion = "1.0.0";
    h.startMs = 1'765'000'000'123;
    // Each step begins with s and then t, as the checks below show: the first step reads back s =
    // 100.5 and the second t = 0.25. Fractions are used so that rounding to whole numbers would be
    // caught.
    h.program = {
        {100.5, 1.5,  80.0},
        {200,   0.25, 100 }
    };
    const QByteArray json = tc::LoadHeaderJson(h);
    // The header must stay on one line, because a newline inside it would break a file that is
    // read line by line.
    EXPECT_FALSE(json.contains('\n'));
    const auto back = tc::ParseLoadHeaderJson(json);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->fields.number, "0042");
    EXPECT_EQ(back->fields.operatorName, "王工");
    EXPECT_EQ(back->fields.tolerance, 2.0);
    EXPECT_EQ(back->station, 3);
    EXPECT_EQ(back->unit, "°C");
    EXPECT_EQ(back->startMs, h.startMs);
    ASSERT_EQ(back->program.size(), 2u);
    EXPECT_EQ(back->program[0].s, 100.5);
    EXPECT_EQ(back->program[1].t, 0.25);

    // Each case gets one check further than the one before: object, format, version, then fields.
    // The second and third also lack a number, yet the reason names the format or the version, so
    // those two are tested before any field is read.
    const struct {
        const char *json;
        const char *why;
    } bad[] = {
        {"[]",                                                  "不是 JSON 对象"               },
        {R"({"format":"other","version":1})",                   "不是炉次文件"               },
        {R"({"format":"tcpanel-load","version":2})",            "版本 2 不受支持"            },
        {R"({"format":"tcpanel-load","version":1,"part":"x"})", "“number”缺失或不是文本"},
    };
    for (const auto &c : bad) {
        SCOPED_TRACE(c.json);
        QString why;
        EXPECT_FALSE(tc::ParseLoadHeaderJson(c.json, &why));
        EXPECT_EQ(why, QString::fromUtf8(c.why));
    }
}

// The header the panel writes is what docs/schemas/load-header.schema.json describes, with and
// without a band and a program; the schema refuses what the parser refuses.
TEST(LoadHeader, MatchesItsJsonSchema) {
    QTemporaryDir dir;
    tc::LoadHeader full;
    full.fields = Fields("2417");
    full.station = 247;
    full.unit = "°C";
    full.decimalPoint = 1;
    full.panelVersion = "1.0.0";
    full.startMs = 1'765'000'000'123;
    full.program.assign(8, {550.5, 4.8, 100});
    // Copied from the full header before being stripped, so it differs only in the two optional
    // parts: the tolerance is unset rather than zero, and the program is empty.
    tc::LoadHeader bare = full;
    bare.fields.tolerance.reset();
    bare.program.clear();
    tc::LoadHeader badNumber = full;
    // LoadHeaderJson writes this number out without complaint, so it is the schema that has to
    // turn it down, with exit code 1. The number test below shows IsValidLoadNumber refusing the
    // same text.
    badNumber.fields.number = "../x";
    const struct {
        const tc::LoadHeader *header;
        int exitCode;
    } cases[] = {
        {&full,      0},
        {&bare,      0},
        {&badNumber, 1}
    };
    int i = 0;
    for (const auto &c : cases) {
        const QString path = dir.filePath(QString::number(i++) + ".json");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(tc::LoadHeaderJson(*c.header));
        // Closing flushes the buffered bytes. Without it the validator, a separate process, could
        // read an empty or partial file.
        f.close();
        QProcess p;
        // Puts stderr into the same stream, so that the failure message below also shows a Python
        // traceback.
        p.setProcessChannelMode(QProcess::MergedChannels);
        const QString schemas = QStringLiteral(TC_SOURCE_DIR "/docs/schemas");
        p.start("python3", {schemas + "/validate.py", schemas + "/load-header.schema.json", path});
        // Also false when python3 can't be started, so the test needs it on the PATH. The limit is
        // 30 seconds for each case.
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), c.exitCode) << p.readAll().constData();
    }
}

// Numbers are compared by value and not as text, so 9 and 10 give 11. Leading zeros keep their
// width, so 0099 gives 0100. A-9999 has a letter and is passed over, which leaves 2416 as the
// largest. With no all-digit number in use the count starts at 1.
TEST(LoadNumber, NextIsOneAboveTheLargestAllDigitNumber) {
    const struct {
        QStringList used;
        const char *next;
    } cases[] = {
        {{},                       "1"   },
        {{"A-7", "x"},             "1"   },
        {{"2416", "17", "A-9999"}, "2417"},
        {{"0099"},                 "0100"},
        {{"9", "10"},              "11"  },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.used.join(' ').toStdString());
        EXPECT_EQ(tc::NextLoadNumber(c.used), c.next);
    }
    EXPECT_TRUE(tc::IsValidLoadNumber("A-17_b"));
    // In turn: empty, path characters, a space, a letter outside ASCII, and 33 digits, one more
    // than the 32 allowed. The number becomes part of a file name, so path characters must never
    // get through.
    for (const char *bad : {"", "../x", "a b", "炉1", "123456789012345678901234567890123"})
        EXPECT_FALSE(tc::IsValidLoadNumber(QString::fromUtf8(bad))) << bad;
}

// A file with a gap: 4 rows of segment 1, a resume, 3 rows of segment 2, then the program
// stopped. Figures worked by hand below.
TEST(LoadFigures, SegmentsAsRunFromAFileWithAGap) {
    // Only the rig's temporary folder is used here. The files are written by LoadFileWriter
    // directly, without the manager, so every time stamp is chosen by the test.
    LoadRig rig;
    const QString path = tc::LoadFilePath(rig.dir.path(), "7");
    tc::LoadHeader h;
    h.fields = Fields("7");
    h.fields.tolerance = 2.0;
    h.station = 1;
    h.decimalPoint = 1;
    h.startMs = 1000;
    {
        tc::LoadFileWriter w([] { return int64_t(0); });
        ASSERT_EQ(w.create(path, h), 0);
        // The refused second create returns the errno value and leaves the first writer usable:
        // the rows added next still reach the file and are counted below.
        EXPECT_EQ(w.create(path, h), EEXIST) << "a second create of the same file";
        // Segment 1 at 1000, 2000, 3000, 4000 ms: PV - SV = 0, 3, -1, -4.
        w.addRow(LoadTestRow(1000, 100, 100, 1));
        w.addRow(LoadTestRow(2000, 103, 100, 1));
        w.addRow(LoadTestRow(3000, 101, 102, 1));
        const tc::LoggedEvent alarm{3500, tc::EventKind::Alarm, "AL1 亮", 1};
        // Stamped 3500, between the rows at 3000 and 4000, and written in that place, so the file
        // mixes events with rows. It comes back under events and doesn't add to the row count.
        w.addEvent(alarm);
        w.addRow(LoadTestRow(4000, 100, 104, 1));
    }
    {
        // A new writer after the first has gone out of scope, as after a restart of the panel. The
        // first wrote no end, so the load is still open.
        tc::LoadFileWriter w([] { return int64_t(0); });
        // Takes the time of resuming and then the time of the last row before the stop. These two
        // become the gap's toMs and fromMs, 60'000 and 4000.
        ASSERT_EQ(w.resume(path, 60'000, 4000), 0);
        // Segment 2 at 60, 62, 64 s: PV - SV = 1, 2.5, 0; then stopped at 66 s.
        w.addRow(LoadTestRow(60'000, 201, 200, 2));
        w.addRow(LoadTestRow(62'000, 202.5, 200, 2));
        w.addRow(LoadTestRow(64'000, 200, 200, 2));
        // Segment 0 closes segment 2, whose duration is therefore 66'000 - 60'000 = 6000 ms. The
        // row belongs to no segment but still counts in the figures of the whole load.
        w.addRow(LoadTestRow(66'000, 199, 200, 0));
        w.end(70'000, LoadResult::Completed, "手动");
    }
    // A torn line at the end (a power loss while a line went out) is skipped.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write("2025-12-06T10:00:00.000+00:00,1");
    f.close();

    const auto data = tc::ReadLoadFile(path);
    ASSERT_TRUE(data);
    // 4 rows before the gap, 3 of segment 2 and the stopped one. The torn line is counted in
    // badLines and not here.
    EXPECT_EQ(data->rows.size(), 8u);
    EXPECT_EQ(data->badLines, 1);
    ASSERT_EQ(data->events.size(), 1u);
    EXPECT_EQ(data->events[0].text, "AL1 亮");
    ASSERT_EQ(data->gaps.size(), 1u);
    EXPECT_EQ(data->gaps[0].fromMs, 4000);
    EXPECT_EQ(data->gaps[0].toMs, 60'000);
    // Places the gap in the row list: it lies after the first 4 rows, so between rows[3] and
    // rows[4].
    EXPECT_EQ(data->gaps[0].rowsBefore, 4u);
    ASSERT_TRUE(data->end);
    EXPECT_EQ(data->end->result, LoadResult::Completed);
    EXPECT_EQ(data->sha256.size(), 64);

    const tc::LoadSummary s = tc::SummarizeLoad(*data);
    // From the header's start at 1000 to the end at 70'000, with the gap included. The gap alone
    // is 60'000 - 4000 = 56'000 ms.
    EXPECT_EQ(s.durationMs, 69'000);
    EXPECT_EQ(s.gapMs, 56'000);
    EXPECT_EQ(s.alarmEvents, 1);
    ASSERT_EQ(s.segments.size(), 2u);
    const tc::SegmentRun &one = s.segments[0];
    EXPECT_EQ(one.segment, 1);
    EXPECT_EQ(one.startMs, 1000);
    // Until the first row of segment 2, across the gap.
    EXPECT_EQ(one.durationMs, 59'000);
    EXPECT_EQ(one.figures.rows, 4);
    EXPECT_EQ(one.figures.pvMin, 100);
    EXPECT_EQ(one.figures.pvMax, 103);
    // (100 + 103 + 101 + 100) / 4 = 101, a plain mean over the rows without weighting by time.
    EXPECT_DOUBLE_EQ(one.figures.pvMean, 101);
    // The deviation of largest size, with its sign kept: of 0, 3, -1 and -4 it is -4, not 3.
    EXPECT_EQ(one.figures.maxDeviation, -4);
    // Outside ±2: the row at 2000 (+3) for 1 s; the row at 4000 (-4) counts nothing, the gap
    // follows it.
    EXPECT_EQ(one.figures.outsideMs, 1000);
    const tc::SegmentRun &two = s.segments[1];
    EXPECT_EQ(two.segment, 2);
    EXPECT_EQ(two.durationMs, 6000);
    EXPECT_EQ(two.figures.maxDeviation, 2.5);
    // Only the row at 62'000 is outside the band, by 2.5, and it counts until the next row at
    // 64'000.
    EXPECT_EQ(two.figures.outsideMs, 2000);
    EXPECT_EQ(s.all.rows, 8);
    EXPECT_EQ(s.all.pvMax, 202.5);

    const QByteArray csv = tc::LoadSummaryCsv(*data, s);
    EXPECT_TRUE(csv.contains("1,1,1970-01-01T"));
    // Durations are in seconds here: 59.0 for the segment and 1.0 outside the band. Between them
    // stand rows, lowest, highest and mean PV, and largest deviation. The newline in the text pins
    // the last column.
    EXPECT_TRUE(csv.contains(",59.0,4,100.0,103.0,101.00,-4.0,1.0\n")) << csv.constData();
    EXPECT_TRUE(csv.contains("数据行数,8\n"));
    EXPECT_TRUE(csv.contains(data->sha256));
}

// The event log's write lines of a load as one record per write: who, item, before, after,
// its confirmation and read-back; lines of no known form kept as they are.
TEST(LoadWrites, GathersEachWriteFromItsLines) {
    // A write opens with the line giving its old value, and later lines naming the same item
    // complete it. AL1 takes three lines: sent, confirmed, read back. The sent value appears as
    // the register number and then in brackets as shown to the operator, so 500（50.0） gives 50.0
    // as the value after.
    const char *lines[] = {
        "写入 AL1（寄存器 4，站 3）：原值 45.0，发送 500（50.0）",
        "写入 AL1 已确认，用时 8 ms",
        "写入 AL1 已确认并回读为 50.0",
        "远程命令：写入 SV（寄存器 1，站 3）：原值 30.0，发送 320（32.0）",
        "远程命令：写入 SV 无应答，已放弃（用时 1000 ms）",
        "写入 S3（寄存器 20，站 3）：原值 30.5，发送 400（40.0），未发出（通讯未开）",
        "程序窗口：写入 T5（站 3）：原值 2.25，超出范围",
        "写入 CT（寄存器 27，站 3）：原值 0，发送 200（200）",
        "写入 CT 已确认，无读取位置，未回读",
        "写入 H.PVR（寄存器 46，站 3）：原值 150.0，发送 1600（160.0）",
        "写入 H.PVR 已确认，但控制器显示 150.0（寄存器 46 读得 1500，写入寄存器 46 的值 1600）",
        "写入 X 某种将来的行",
    };
    std::vector<tc::LoggedEvent> events;
    int64_t t = 1000;
    for (const char *line : lines)
        events.push_back({t++, tc::EventKind::Write, QString::fromUtf8(line), 3});
    // Must appear neither as a write nor among the others, which hold only write lines of unknown
    // form.
    events.push_back({t, tc::EventKind::Alarm, "AL1 亮", 3}); // not a write
    const tc::LoadWrites w = tc::GatherLoadWrites(events);
    // A line without a prefix before the colon counts as the panel's own. T5 was out of range and
    // has no value after, while S3 was never sent but keeps its intended 40.0. H.PVR stays
    // confirmed although the value read back differs; the mismatch is told only in the read-back
    // column.
    const struct {
        const char *who, *item, *before, *after, *result, *readBack;
    } expected[] = {
        {"面板",       "AL1",   "45.0",  "50.0",  "已确认",                                 "50.0"                             },
        {"远程命令", "SV",    "30.0",  "32.0",  "无应答，已放弃（用时 1000 ms）", ""                                 },
        {"面板",       "S3",    "30.5",  "40.0",  "未发出（通讯未开）",               ""                                 },
        {"程序窗口", "T5",    "2.25",  "",      "超出范围",                              ""                                 },
        {"面板",       "CT",    "0",     "200",   "已确认",                                 "未回读"                        },
        {"面板",       "H.PVR", "150.0", "160.0", "已确认",                                 "控制器显示 150.0（不符）"},
    };
    // Has to stop the test on a mismatch, since the loop below indexes writes by the size of the
    // expected table.
    ASSERT_EQ(w.writes.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].item);
        const tc::LoadWrite &got = w.writes[i];
        EXPECT_EQ(got.who, QString::fromUtf8(expected[i].who));
        EXPECT_EQ(got.item, QString::fromUtf8(expected[i].item));
        EXPECT_EQ(got.before, QString::fromUtf8(expected[i].before));
        EXPECT_EQ(got.after, QString::fromUtf8(expected[i].after));
        EXPECT_EQ(got.result, QString::fromUtf8(expected[i].result));
        EXPECT_EQ(got.readBack, QString::fromUtf8(expected[i].readBack));
    }
    ASSERT_EQ(w.others.size(), 1u);
    EXPECT_EQ(w.others[0].text, "写入 X 某种将来的行");
}

// A refused start returns its reason, emits it through the refused signal and logs it, and must
// leave no running load and no file behind.
TEST(LoadManager, RefusesWithTheReasonAndStartsNothing) {
    LoadRig rig;
    QSignalSpy refused(&rig.manager, &tc::LoadManager::refused);
    rig.row(1, 25, 30, 0);
    ASSERT_EQ(rig.manager.start(1, Fields("100")), "");
    ASSERT_TRUE(rig.manager.running(1));
    rig.row(2, 25, 30, 0);
    // Makes station 2's reading too old. Station 3 is read only after this jump and is just 1.5 s
    // old when the cases run, so its refusals come from the number alone.
    rig.nowMs += tc::LoadManager::kFreshMs + 1;
    rig.row(3, 25, 30, 0);

    // Station 1's reading is stale by now too, but its refusal names the running load, so that
    // check comes before the one for fresh readings. Station 9 was never read and gets the same
    // reason as station 2, whose reading is old.
    const struct {
        uint8_t station;
        const char *number;
        const char *reason;
    } cases[] = {
        {3, "100", "炉次号 100 已用过"                                                   },
        {3, "1 0", "炉次号“1 0”无效：只能用 1 到 32 个字母、数字、- 或 _"},
        {1, "101", "站 1 已有进行中的炉次 100"                                        },
        {2, "101", "站 2 未在轮询：最近 10 秒没有读数"                            },
        {9, "101", "站 9 未在轮询：最近 10 秒没有读数"                            },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reason);
        EXPECT_EQ(rig.manager.start(c.station, Fields(c.number)), QString::fromUtf8(c.reason));
        // takeLast removes the emission, so each pass looks at the signal of its own start.
        EXPECT_EQ(refused.takeLast().at(0).toString(), QString::fromUtf8(c.reason));
    }
    EXPECT_EQ(rig.manager.runningStations(), std::vector<uint8_t>{1});
    EXPECT_FALSE(QFile::exists(tc::LoadFilePath(rig.manager.folder(), "101")));
    // Each refusal is in the event log too.
    int refusals = 0;
    for (const tc::LoggedEvent &e :
         tc::ReadEventFile(rig.dir.path() + "/log/" +
                           QDir(rig.dir.path() + "/log").entryList(QDir::Files).value(0)))
        refusals += e.kind == tc::EventKind::Refused && e.text.startsWith("炉次：");
    // One for each case above. The successful start of load 100 adds none.
    EXPECT_EQ(refusals, 5);
    EXPECT_EQ(rig.manager.end(2, LoadResult::Completed, "手动"), "站 2 没有进行中的炉次");
    // Only 100 was really used; the refused starts with 101 didn't take that number.
    EXPECT_EQ(rig.manager.proposedNumber(), "101");
}

TEST(LoadManager, KeepsItsStationsRowsAndEventsAndEndsWithTheProgram) {
    LoadRig rig;
    // Gives the station a fresh reading, without which start() would refuse. It comes before the
    // start, so it is not in the file.
    rig.row(4, 25, 30, 0);
    QSignalSpy ended(&rig.manager, &tc::LoadManager::loadEnded);
    ASSERT_EQ(rig.manager.start(4, Fields("5", true)), "");
    rig.row(4, 26, 30, 0); // not yet running: the load waits for the program
    rig.row(5, 99, 99, 1); // another station
    // The manager takes events from the shared log by station: this one goes into the load's file,
    // while the alarm of station 5 on the next line stays out.
    rig.log.append(tc::EventKind::Write, rig.nowMs, 4, "写入 SV（寄存器 1，站 4）");
    rig.log.append(tc::EventKind::Alarm, rig.nowMs, 5, "站 5 AL1 亮");
    rig.row(4, 27, 30, 1);
    // A change from segment 1 to 2 is still a running program and must not end the load.
    rig.row(4, 28, 30, 2);
    EXPECT_EQ(ended.count(), 0);
    rig.row(4, 29, 30, 0); // the program ended
    ASSERT_EQ(ended.count(), 1);
    EXPECT_FALSE(rig.manager.running(4));
    rig.row(4, 30, 30, 0); // after the end: not in the file

    const auto data = tc::ReadLoadFile(tc::LoadFilePath(rig.manager.folder(), "5"));
    ASSERT_TRUE(data);
    EXPECT_EQ(data->header.stationName, "炉 4");
    EXPECT_EQ(data->header.panelVersion, "9.9.9");
    EXPECT_EQ(data->header.decimalPoint, 1);
    // PV 26, 27, 28 and 29. The row that ends the load is written before the file is closed, so
    // the stop itself is on record.
    ASSERT_EQ(data->rows.size(), 4u);
    EXPECT_EQ(data->rows.front().pv, 26);
    EXPECT_EQ(data->rows.back().pv, 29);
    ASSERT_TRUE(data->end);
    EXPECT_EQ(data->end->reason, "程序结束");
    QStringList kinds;
    for (const tc::LoggedEvent &e : data->events)
        kinds << tc::EventKindWord(e.kind) + ":" + e.text.section(QChar(' '), 0, 0);
    // The start and end events come from the manager itself and enclose the write in file order.
    EXPECT_EQ(kinds, (QStringList{"炉次:开始炉次", "写入:写入", "炉次:结束炉次"}));
}

TEST(LoadManager, ALoadLeftOpenIsTakenUpAgainInTheSameFileWithItsGap) {
    LoadRig rig;
    rig.row(1, 25, 30, 0);
    {
        tc::LoadManager first;
        // Gives this manager the same folder, clock and event log as the rig's own, so the two
        // behave like the panel before and after a restart.
        rig.setUp(first);
        first.addRow(1, LoadTestRow(rig.nowMs, 25, 30, 1));
        ASSERT_EQ(first.start(1, Fields("9", true)), "");
        first.addRow(1, LoadTestRow(rig.nowMs, 26, 30, 1));
        // Stamped 1.5 s ahead while the clock stands still. The clock then moves 120 s, so the gap
        // is 120'000 - 1500 = 118'500 ms.
        first.addRow(1, LoadTestRow(rig.nowMs + 1500, 27, 30, 1));
    } // the panel ends (or dies) with the load running
    rig.nowMs += 120'000;
    QSignalSpy ended(&rig.manager, &tc::LoadManager::loadEnded);
    // Finds the load by its file, which has no end, since this manager never started it.
    EXPECT_EQ(rig.manager.recover(), QStringList{"9"});
    const auto *r = rig.manager.running(1);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->resumed);
    // Counted from the file: PV 26 and 27. The row with 25 came before the start.
    EXPECT_EQ(r->rows, 2);
    EXPECT_EQ(r->gapMs, 118'500);
    rig.row(1, 28, 30, 1);
    EXPECT_EQ(rig.manager.running(1)->rows, 3);
    // The program seen running before the stop still ends the load when it ends.
    rig.row(1, 28, 30, 0);
    EXPECT_EQ(ended.count(), 1);
    const auto data = tc::ReadLoadFile(tc::LoadFilePath(rig.manager.folder(), "9"));
    ASSERT_TRUE(data);
    // Two rows from before the stop and two from after it, the last being the one that ended the
    // load.
    EXPECT_EQ(data->rows.size(), 4u);
    ASSERT_EQ(data->gaps.size(), 1u);
    EXPECT_EQ(data->gaps[0].toMs - data->gaps[0].fromMs, 118'500);
    EXPECT_TRUE(Bytes(data->path).contains("炉次 9 继续：面板于 "));
    // A closed load is not taken up again.
    tc::LoadManager third;
    rig.setUp(third);
    EXPECT_TRUE(third.recover().isEmpty());
}

} // namespace
