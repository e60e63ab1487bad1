// The record's rows as text and back, the append-only file, and the recorder's files by day
// and through disk trouble.
#include "record/append_file.h"
#include "record/day_file.h"
#include "record/local_time_text.h"
#include "record/record_reader.h"
#include "record/record_row.h"
#include "record/recorder.h"
#include "record/station_recorders.h"
#include "record_fixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <unistd.h>

namespace {

using namespace record_test;

// The tests turn register images into record rows, write them through the row, file and recorder
// layers, and read the files back to compare. Most expected texts hold fixed UTC offsets, so the
// fixture sets the time zone first and the recorder fixture builds on it. Plain text and reader
// tests come first, then the append file with a scripted write function, then whole recorders on a
// temporary folder. Retry timing runs on a clock the test moves by hand, apart from the wall time
// carried in the rows, so no test has to sleep. The scripted write function keeps its state in two
// globals that are used up as it runs.
class RecordTime : public ::testing::Test {
  protected:
    // TZ belongs to the whole process, so it is set before a test body formats or parses a time.
    // Without it the expected +01:00 and +02:00 would depend on the machine.
    void SetUp() override { UseCentralEuropeanTime(); }
};

// The summer case is 06:30:00.005 UTC, shown as 08:30 with +02:00. Its 5 ms also prove that the
// fraction is padded to three digits.
TEST_F(RecordTime, LocalTimeTextCarriesMillisecondsAndTheOffsetOfThatDay) {
    struct Case {
        int64_t ms;
        const char *text;
    } cases[] = {
        {kBeforeMidnightMs, "2026-12-15T23:59:59.500+01:00"},
        {kAfterMidnightMs,  "2026-12-16T00:00:00.200+01:00"},
        {1782887400005,     "2026-07-01T08:30:00.005+02:00"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(tc::LocalTimeText(c.ms), QByteArray(c.text));
        EXPECT_EQ(tc::ParseLocalTimeText(c.text), c.ms);
    }
    // A text without an offset is refused instead of being read as local time. The next one has a
    // one-digit fraction and an offset short of a digit.
    EXPECT_FALSE(tc::ParseLocalTimeText("2026-12-15T23:59:59.500"));
    EXPECT_FALSE(tc::ParseLocalTimeText("2026-12-15T23:59:59.5+01:0"));
}

// PV and SV follow the decimal point register: 253 becomes 25.3 with 1 but stays 253 with 0 or 2.
// The output has one decimal in all cases, so -4 gives -0.4 and 1000 gives 100.0. The six lamp
// columns come from the status word: 0x0800 lights only AL1, 0xFC21 lights all six.
TEST_F(RecordTime, RowLinesShowValuesAsThePanelDoesInBothStyles) {
    struct Case {
        const char *what;
        TRegisterImage image;
        tc::CsvStyle style;
        const char *line;
    } cases[] = {
        {"decimal point 1", Image(253, 300, 455, 0x0800, 1, 1, 2), tc::kPointStyle,
         "2026-12-15T23:59:59.500+01:00,25.3,30.0,45.5,0x0800,0,1,0,0,0,0,1,2,1\n"},
        {"decimal comma", Image(253, 300, 455, 0x0800, 1, 1, 2), tc::kCommaStyle,
         "2026-12-15T23:59:59.500+01:00;25,3;30,0;45,5;0x0800;0;1;0;0;0;0;1;2;1\n"},
        {"whole numbers, negatives", Image(-12, 300, -4, 0xFC21, 0), tc::kPointStyle,
         "2026-12-15T23:59:59.500+01:00,-12,300,-0.4,0xFC21,1,1,1,1,1,1,0,0,0\n"},
        {"decimal point 2 shows whole", Image(253, -1, 1000, 0x0000, 2, 3, 8), tc::kCommaStyle,
         "2026-12-15T23:59:59.500+01:00;253;-1;100,0;0x0000;0;0;0;0;0;0;3;8;2\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const tc::RecordRow row = tc::RowFromImage(c.image, kBeforeMidnightMs);
        const QByteArray line = tc::RecordRowLine(row, c.style);
        EXPECT_EQ(line, QByteArray(c.line));
        // The parser takes a line without its newline, hence the chopped byte. The same style must
        // be passed, as a comma is a decimal sign in one and a separator in the other.
        const auto back = tc::ParseRecordLine(line.chopped(1), c.style);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->wallMs, row.wallMs);
        EXPECT_DOUBLE_EQ(back->pv, row.pv);
        EXPECT_DOUBLE_EQ(back->sv, row.sv);
        EXPECT_DOUBLE_EQ(back->out, row.out);
        EXPECT_EQ(back->statusWord, row.statusWord);
        EXPECT_EQ(back->lamps, row.lamps);
        EXPECT_EQ(back->runGroup, row.runGroup);
        EXPECT_EQ(back->runSegment, row.runSegment);
        EXPECT_EQ(back->decimalPoint, row.decimalPoint);
    }
    EXPECT_EQ(tc::RecordHeaderLine(tc::kCommaStyle),
              "time;pv;sv;out;status;AT;AL1;AL2;AL3;MAN;PRO;run_group;run_segment;decimal_point\n");
    // German writes decimals with a comma, so the fields need a semicolon to stay apart.
    EXPECT_EQ(tc::CsvStyleFor(QLocale(QLocale::German)).separator, ';');
    EXPECT_EQ(tc::CsvStyleFor(QLocale(QLocale::English)).separator, ',');
}

TEST_F(RecordTime, ReaderSkipsWhatIsNotAWholeRow) {
    QTemporaryDir dir;
    const QString path = dir.filePath("r.csv");
    const QByteArray good = tc::RecordRowLine(
        tc::RowFromImage(Image(253, 300, 455, 0x0800, 1), kBeforeMidnightMs), tc::kCommaStyle);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(tc::RecordHeaderLine(tc::kCommaStyle));
    f.write(good);
    // 30 bytes are the 29 of the time text and one separator, so the time is whole but no value
    // follows.
    f.write(good.left(30) + '\n');               // the piece a failed write left
    f.write(good.left(good.size() - 3) + "x\n"); // decimal point field does not parse
    f.write("\n");
    f.write(good);
    // Each field of this line is complete, yet it must not count: without the newline a reader
    // cannot know that the write was finished.
    f.write(good.left(good.size() - 1)); // torn last line: no "\n"
    f.close();
    const std::vector<tc::RecordRow> rows = tc::ReadRecordFile(path);
    // Only the row after the header and the later one ended by a newline remain. ASSERT stops here
    // on a wrong count, since rows[1] is read next.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_DOUBLE_EQ(rows[1].pv, 25.3);
    EXPECT_TRUE(tc::ReadRecordFile(dir.filePath("none.csv")).empty());
}

// A file of ten rows (PV 11 .. 20, all of one length, decimal comma) read within bounds: the
// rows that lie wholly within the last maxBytes, the separator still taken from the header.
TEST_F(RecordTime, ATailWithinABoundTakesTheNewestWholeRowsWithTheHeadersStyle) {
    QTemporaryDir dir;
    const QString path = dir.filePath("r.csv");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    const QByteArray header = tc::RecordHeaderLine(tc::kCommaStyle);
    f.write(header);
    qint64 rowBytes = 0;
    // Equal row lengths make the offsets below exact: PV keeps two digits without a decimal, and
    // the milliseconds run from .511 to .520.
    for (int i = 11; i <= 20; ++i) {
        const QByteArray line = tc::RecordRowLine(
            tc::RowFromImage(Image(static_cast<int16_t>(i), 300, 455, 0, 0), kBeforeMidnightMs + i),
            tc::kCommaStyle);
        rowBytes = line.size();
        f.write(line);
    }
    f.close();
    const qint64 size = header.size() + 10 * rowBytes;
    // With rows of equal length, 3 * rowBytes + 7 and 4 * rowBytes - 1 both reach into the fourth
    // row from the end, so both give three rows. A bound exactly on a row's start keeps that row.
    struct Case {
        const char *what;
        qint64 maxBytes;
        int rows; // the newest rows read
        bool cut;
    } cases[] = {
        {"whole file within the bound",           size,             10, false},
        {"bound beyond the file",                 size * 100,       10, false},
        {"bound at a row's start",                3 * rowBytes,     3,  true },
        {"bound within a row: that row left out", 3 * rowBytes + 7, 3,  true },
        {"bound one byte short of a row",         4 * rowBytes - 1, 3,  true },
        {"bound shorter than a row",              rowBytes - 1,     0,  true },
        {"no bytes",                              0,                0,  true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const tc::RecordTail tail = tc::ReadRecordTail(path, c.maxBytes);
        // The size reported is that of the whole file, even when only its tail was read.
        EXPECT_EQ(tail.fileBytes, size);
        EXPECT_EQ(tail.cut, c.cut);
        ASSERT_EQ(static_cast<int>(tail.rows.size()), c.rows);
        // front() and back() must not be called on an empty vector.
        if (c.rows == 0)
            continue;
        // The offset is where the first returned row starts. With all ten rows it equals the
        // header's length, so the header is not counted as part of the rows.
        EXPECT_EQ(tail.fromOffset, size - c.rows * rowBytes);
        // Three rows out of 11 to 20 start at 20 - 3 + 1 = 18.
        EXPECT_DOUBLE_EQ(tail.rows.front().pv, 20 - c.rows + 1);
        EXPECT_DOUBLE_EQ(tail.rows.back().pv, 20);
        // 45,5 parses as 45.5 only with the comma style, which a cut tail can learn only from the
        // header at the file's start.
        EXPECT_DOUBLE_EQ(tail.rows.back().out, 45.5);
    }
    EXPECT_EQ(tc::ReadRecordFile(path).size(), 10u);
    EXPECT_TRUE(tc::ReadRecordTail(dir.filePath("none.csv")).rows.empty());
}

// Short writes on demand: the next write takes at most g_takeOnce bytes, the one after fails
// with g_failWith; then writes work again.
ssize_t g_takeOnce = -1;
// An errno value, where 0 means that no failure is pending.
int g_failWith = 0;
// The short write is checked before the failure, so with both set the first call takes a part and
// the second fails. Each setting clears itself when used, and later calls go straight to the
// system.
ssize_t ShortWrite(int fd, const void *data, size_t size) {
    if (g_takeOnce >= 0) {
        const size_t n = std::min(size, static_cast<size_t>(g_takeOnce));
        g_takeOnce = -1;
        return ::write(fd, data, n);
    }
    if (g_failWith != 0) {
        // Set before returning -1, as write() itself reports an error; append() hands this number
        // back to its caller.
        errno = g_failWith;
        g_failWith = 0;
        return -1;
    }
    return ::write(fd, data, size);
}

TEST(AppendFile, AShortWriteIsContinuedAndAFailedRestNeverGluesTheNextLineOn) {
    QTemporaryDir dir;
    const QString path = dir.filePath("a.log");
    tc::AppendFile file;
    ASSERT_EQ(file.open(path), 0);
    file.setWriteFunction(&ShortWrite);
    EXPECT_TRUE(file.isEmpty());

    g_takeOnce = 4; // continued: the rest goes out with the next call
    EXPECT_EQ(file.append("first line\n"), 0);
    g_takeOnce = 5;
    g_failWith = ENOSPC;
    // The 5 bytes "secon" are already in the file when the rest fails, and they stay there. The
    // next append therefore has to put a newline in front of its own line.
    EXPECT_EQ(file.append("second line\n"), ENOSPC);
    EXPECT_EQ(file.append("third line\n"), 0);
    EXPECT_EQ(ReadAll(path), QByteArray("first line\nsecon\nthird line\n"));

    // A file torn before this run started: the first line appended starts on a new line.
    file.close();
    // The tail is written past AppendFile, so the new object can learn of the missing newline only
    // from the file itself.
    QFile raw(path);
    ASSERT_TRUE(raw.open(QIODevice::Append));
    raw.write("torn");
    raw.close();
    tc::AppendFile again;
    ASSERT_EQ(again.open(path), 0);
    EXPECT_FALSE(again.isEmpty());
    EXPECT_EQ(again.append("fourth\n"), 0);
    EXPECT_TRUE(ReadAll(path).endsWith("third line\ntorn\nfourth\n"));
}

// The recorder with a clock the test moves.
class RecorderFiles : public RecordTime {
  protected:
    // The time zone comes first, and the signal is connected last, so the lists hold only the
    // state changes from after the setup.
    void SetUp() override {
        RecordTime::SetUp();
        folder = dir.filePath("rec");
        recorder.setClock([this] { return clockMs; });
        recorder.setFolder(folder);
        connect();
    }
    void connect() {
        QObject::connect(&recorder, &tc::Recorder::stateChanged,
                         [this](tc::RecorderState s, const QString &reason) {
                             states.push_back(s);
                             reasons.push_back(reason);
                         });
    }
    // The decimal point is 1, so the default PV of 253 reads back as 25.3. The result tells
    // whether the row was written.
    bool add(int64_t wallMs, int16_t pv = 253) {
        return recorder.addRow(tc::RowFromImage(Image(pv, 300, 455, 0, 1), wallMs));
    }
    QString fileOf(int64_t wallMs) const {
        return tc::RecordFilePath(folder, tc::LocalDay(wallMs));
    }

    // Declared before the recorder and so destroyed after it: the folder outlives the object that
    // writes there.
    QTemporaryDir dir;
    QString folder;
    // The start value is arbitrary; only the differences count, against Recorder::kRetryMs.
    int64_t clockMs = 1000000;
    tc::Recorder recorder;
    std::vector<tc::RecorderState> states;
    std::vector<QString> reasons;
};

// An overview station's record: its own file per day beside the panel's, named so that the
// station can be told from the name, written and read back as the panel's is.
TEST_F(RecorderFiles, EachOverviewStationWritesItsOwnFileBesideThePanelsByDay) {
    EXPECT_EQ(tc::StationRecordFileName(QDate(2026, 12, 15), 3), "record-2026-12-15-station-3.csv");
    // Station 0 stands for "no station in this name". Number 300 is refused as out of range, and
    // 03 because only the form the writer produces is accepted; a leading path does not matter.
    struct Name {
        const char *name;
        int station;
    } names[] = {
        {"record-2026-12-15-station-3.csv",         3  },
        {"/data/record-2026-12-15-station-247.csv", 247},
        {"record-2026-12-15.csv",                   0  },
        {"record-2026-12-15-station-03.csv",        0  },
        {"record-2026-12-15-station-0.csv",         0  },
        {"record-2026-12-15-station-300.csv",       0  },
        {"events-2026-12-15.log",                   0  },
    };
    for (const Name &n : names)
        EXPECT_EQ(tc::StationOfRecordFileName(n.name), n.station) << n.name;

    tc::StationRecorders records;
    records.setClock([this] { return clockMs; });
    records.setFolder(folder);
    const auto row = [](int16_t pv, int decimalPoint, int64_t wallMs) {
        return tc::RowFromImage(Image(pv, 300, 455, 0, static_cast<uint8_t>(decimalPoint)), wallMs);
    };
    ASSERT_TRUE(records.addRow(3, row(1234, 1, kBeforeMidnightMs)));
    ASSERT_TRUE(records.addRow(5, row(77, 0, kBeforeMidnightMs)));
    // Station 3 passes midnight while station 5 does not, so station 3 ends with two files of one
    // row each.
    ASSERT_TRUE(records.addRow(3, row(1235, 1, kAfterMidnightMs)));
    EXPECT_FALSE(records.addRow(0, row(1, 0, kAfterMidnightMs))) << "0 is no station";
    records.close();
    const auto rows = [&](int64_t day, uint8_t station) {
        return tc::ReadRecordFile(tc::StationRecordFilePath(folder, tc::LocalDay(day), station));
    };
    ASSERT_EQ(rows(kBeforeMidnightMs, 3).size(), 1u);
    EXPECT_DOUBLE_EQ(rows(kBeforeMidnightMs, 3)[0].pv, 123.4);
    ASSERT_EQ(rows(kAfterMidnightMs, 3).size(), 1u);
    EXPECT_DOUBLE_EQ(rows(kAfterMidnightMs, 3)[0].pv, 123.5);
    ASSERT_EQ(rows(kBeforeMidnightMs, 5).size(), 1u);
    EXPECT_DOUBLE_EQ(rows(kBeforeMidnightMs, 5)[0].pv, 77);
    // The refused station 0 leaves no entry behind.
    EXPECT_EQ(records.stations(), (std::vector<uint8_t>{3, 5}));
    EXPECT_FALSE(QFile::exists(fileOf(kBeforeMidnightMs))) << "the panel's own file untouched";

    // Off with the record: no row, no file.
    records.setEnabled(false);
    // Station 7 has not been used before, so a file found for it could only come from this call.
    EXPECT_FALSE(records.addRow(7, row(1, 0, kBeforeMidnightMs)));
    EXPECT_FALSE(
        QFile::exists(tc::StationRecordFilePath(folder, tc::LocalDay(kBeforeMidnightMs), 7)));
}

TEST_F(RecorderFiles, ANewFileWithItsHeaderStartsAtLocalMidnight) {
    ASSERT_TRUE(add(kBeforeMidnightMs - 1000, 250));
    ASSERT_TRUE(add(kBeforeMidnightMs, 251));
    ASSERT_TRUE(add(kAfterMidnightMs, 252));
    EXPECT_EQ(recorder.rowsWritten(), 3);
    EXPECT_EQ(fileOf(kBeforeMidnightMs), folder + "/record-2026-12-15.csv");
    EXPECT_EQ(recorder.currentFile(), folder + "/record-2026-12-16.csv");

    const QByteArray header = tc::RecordHeaderLine(tc::kPointStyle);
    // Read while the recorder still has its file open: a row must be in the file once addRow has
    // returned.
    const QByteArray day1 = ReadAll(fileOf(kBeforeMidnightMs));
    const QByteArray day2 = ReadAll(fileOf(kAfterMidnightMs));
    EXPECT_TRUE(day1.startsWith(header));
    // One header and the two rows before midnight. The two instants around midnight are only 700
    // ms apart.
    EXPECT_EQ(day1.count('\n'), 3);
    EXPECT_TRUE(
        day1.endsWith("2026-12-15T23:59:59.500+01:00,25.1,30.0,45.5,0x0000,0,0,0,0,0,0,0,0,1\n"));
    EXPECT_EQ(day2,
              header + "2026-12-16T00:00:00.200+01:00,25.2,30.0,45.5,0x0000,0,0,0,0,0,0,0,0,1\n");

    // A restart on the same day appends below, without a second header.
    tc::Recorder later;
    later.setFolder(folder);
    // This recorder knows nothing of the first one, so it must see from the file that a header is
    // already there.
    ASSERT_TRUE(later.addRow(tc::RowFromImage(Image(260, 300, 455, 0, 1), kAfterMidnightMs + 1)));
    later.close();
    EXPECT_EQ(tc::ReadRecordFile(fileOf(kAfterMidnightMs)).size(), 2u);
    EXPECT_EQ(ReadAll(fileOf(kAfterMidnightMs)).count("time,"), 1);
}

TEST_F(RecorderFiles, AFullDiskStopsTheRecordWhichResumesByItselfNoOftenerThanTheRetryTime) {
    // The day's file is the kernel's always-full device: every write fails with ENOSPC.
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = fileOf(kBeforeMidnightMs);
    ASSERT_TRUE(QFile::link("/dev/full", path));

    // Opening the link succeeds; it is the write that fails, so the stop comes from the write
    // path.
    EXPECT_FALSE(add(kBeforeMidnightMs));
    EXPECT_EQ(recorder.state(), tc::RecorderState::Stopped);
    EXPECT_TRUE(recorder.stopReason().startsWith(QStringLiteral("磁盘已满")))
        << recorder.stopReason().toStdString();

    // This removes the link and not the device, so the next try creates an ordinary file.
    QFile::remove(path); // space again
    clockMs += tc::Recorder::kRetryMs - 1;
    EXPECT_FALSE(add(kBeforeMidnightMs + 1)); // too soon: not tried
    // Space is back by now, so a missing file proves that the row was dropped without touching the
    // disk.
    EXPECT_FALSE(QFile::exists(path));
    clockMs += 1;
    EXPECT_TRUE(add(kBeforeMidnightMs + 2));
    EXPECT_EQ(recorder.state(), tc::RecorderState::Recording);
    EXPECT_EQ(recorder.rowsWritten(), 1);
    // Both the row that failed and the one skipped during the wait count as dropped; neither is
    // written later.
    EXPECT_EQ(recorder.rowsDropped(), 2);
    EXPECT_EQ(tc::ReadRecordFile(path).size(), 1u);
    // Guards the index below, as size() - 2 would wrap around on a shorter list.
    ASSERT_GE(states.size(), 2u);
    EXPECT_EQ(states[states.size() - 2], tc::RecorderState::Stopped);
}

TEST_F(RecorderFiles, ARemovedFolderStopsTheRecordUntilItIsBack) {
    ASSERT_TRUE(add(kBeforeMidnightMs));
    ASSERT_TRUE(QDir(folder).removeRecursively());
    clockMs += 100;
    // The system would still accept writes to a deleted file that is held open, and the rows would
    // vanish with it. The recorder therefore has to notice that the path is gone.
    EXPECT_FALSE(add(kBeforeMidnightMs + 100)); // not written into the deleted file
    EXPECT_EQ(recorder.state(), tc::RecorderState::Stopped);
    EXPECT_TRUE(recorder.stopReason().startsWith(QStringLiteral("文件夹不存在")))
        << recorder.stopReason().toStdString();
    EXPECT_FALSE(QDir(folder).exists()) << "a vanished folder is not made again unasked";

    clockMs += tc::Recorder::kRetryMs;
    // The wait is over and a try is made, but the folder is still missing. The clock then moves by
    // a full retry time again before the next try.
    EXPECT_FALSE(add(kBeforeMidnightMs + 200));
    ASSERT_TRUE(QDir().mkpath(folder));
    clockMs += tc::Recorder::kRetryMs;
    EXPECT_TRUE(add(kBeforeMidnightMs + 300, 299));
    const std::vector<tc::RecordRow> rows = tc::ReadRecordFile(fileOf(kBeforeMidnightMs));
    // The first row went with the deleted folder and the two refused ones are not made up for, so
    // only 29.9 is left.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_DOUBLE_EQ(rows[0].pv, 29.9);
}

TEST_F(RecorderFiles, RecordingOffWritesNothing) {
    recorder.setEnabled(false);
    EXPECT_EQ(recorder.state(), tc::RecorderState::Off);
    EXPECT_FALSE(add(kBeforeMidnightMs));
    EXPECT_FALSE(QFile::exists(fileOf(kBeforeMidnightMs)));
    // The clock has not moved since the refused row: being switched off is no failure and starts
    // no retry wait.
    recorder.setEnabled(true);
    EXPECT_TRUE(add(kBeforeMidnightMs));
    EXPECT_TRUE(QFile::exists(fileOf(kBeforeMidnightMs)));
}

} // namespace
