// The check names the first line or file that does not match, for each way of tampering with
// two days of events and their sealed record files.
#include "audit/chain_check.h"
#include "audit/check_texts.h"
#include "audit/event_chain.h"
#include "audit_fixture.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

using namespace audit_test;

TEST(ChainCheck, TwoDaysAsWrittenAreSound) {
    TwoDays days;
    const tc::CheckReport report = days.check();
    EXPECT_TRUE(report.sound())
        << tc::CheckReportText(report, tc::CheckLanguage::English).toStdString();
    EXPECT_EQ(report.eventFiles, 2);
    // Five lines in the first file and six in the second; the two start lines count as chained
    // lines.
    EXPECT_EQ(report.chainedLines, 11);
    EXPECT_EQ(report.unchainedLines, 0);
    EXPECT_EQ(report.sealsChecked, 2);
    EXPECT_EQ(report.recordFilesChecked, 2);
    EXPECT_EQ(report.lastFile, kEventsB);
    EXPECT_EQ(report.lastLine, 6);
    EXPECT_EQ(report.lastHash, tc::SplitChainedLine(ReadLines(days.path(kEventsB)).last()).hash);
}

using Edit = std::function<void(TwoDays &)>;

void EditLines(TwoDays &days, const QString &file,
               const std::function<void(QByteArrayList &)> &edit) {
    // The edit gets the lines without their line breaks, and WriteLines puts them back. No hash is
    // computed anew, so each line the edit leaves alone keeps the hash it was written with, which
    // is what lets the check find the change.
    QByteArrayList lines = ReadLines(days.path(file));
    edit(lines);
    WriteLines(days.path(file), lines);
}

// Removes line index (from 0) of the file.
void RemoveLine(const QString &path, int index) {
    QByteArrayList lines = ReadLines(path);
    lines.removeAt(index);
    WriteLines(path, lines);
}

// An edit and the first fault the check must report for it. Lines count from 1, and 0 stands for a
// file as a whole. The other file and line are the second place a fault refers to: for a seal
// fault, file is the record file and the other pair is the event line that sealed it. They stay
// empty and 0 where one place says it all.
struct TamperCase {
    const char *what;
    Edit edit;
    tc::CheckFault fault;
    QString file;
    int64_t line;
    QString otherFile;
    int64_t otherLine;
};

TEST(ChainCheck, NamesTheFirstLineOrFileThatDoesNotMatch) {
    const TamperCase cases[] = {
        {"one byte of a past line's text changed",
         [](TwoDays &d) {
             EditLines(d, kEventsA, [](QByteArrayList &l) { l[2].replace("301", "311"); });
         },                                                                                      tc::CheckFault::LineMismatch,
         kEventsA,                                                                                                                          3,
         {},
         0                                                                                                                                                },
        {"one digit of a line's hash changed",
         [](TwoDays &d) {
             EditLines(d, kEventsB, [](QByteArrayList &l) {
                 // Here the text stays and the stated hash changes. The last digit becomes 0, or 1
                 // if it was 0 already, so it differs from the old one whatever the hash was.
                 char &c = l[3][l[3].size() - 1];
                 c = c == '0' ? '1' : '0';
             });
         },                                                                                      tc::CheckFault::LineMismatch,
         kEventsB,                                                                                                                          4,
         {},
         0                                                                                                                                                },
        {"a line removed",
         [](TwoDays &d) { EditLines(d, kEventsA, [](QByteArrayList &l) { l.removeAt(2); }); },
         tc::CheckFault::LineMismatch,
         kEventsA,                                                                                                                          3,
         {},
         0                                                                                                                                                },
        {"a line without a hash inserted",
         [](TwoDays &d) {
             EditLines(d, kEventsA, [](QByteArrayList &l) {
                 l.insert(2, "2026-12-14T08:00:01.500+01:00\t写入\t站 1\t写入 SV：发送 999");
             });
         },                                                                                      tc::CheckFault::UnchainedLine,
         kEventsA,                                                                                                                          3,
         {},
         0                                                                                                                                                },
        {"a line inserted with a hash taken from the line before it",
         [](TwoDays &d) {
             EditLines(d, kEventsA, [](QByteArrayList &l) {
                 const QByteArray body =
                     "2026-12-14T08:00:01.500+01:00\t写入\t站 1\t写入 SV：发送 999";
                 // ChainedLine ends its result with a line break. It is taken off because
                 // WriteLines joins the lines with breaks of its own, and an empty line would
                 // otherwise follow.
                 l.insert(2, tc::ChainedLine(body, tc::SplitChainedLine(l[1]).hash).chopped(1));
             });
         },                                                                                      tc::CheckFault::LineMismatch,
         kEventsA,                                                                                                                          4,
         {},
         0                                                                                                                                                },
        {"the last line of the earlier day removed",
         [](TwoDays &d) { EditLines(d, kEventsA, [](QByteArrayList &l) { l.removeLast(); }); },
         tc::CheckFault::StartMismatch,                                                                                           kEventsB, 1, kEventsA, 0},
        {"the start of a day's file removed",
         [](TwoDays &d) { EditLines(d, kEventsA, [](QByteArrayList &l) { l.removeFirst(); }); },
         tc::CheckFault::BadStart,
         kEventsA,                                                                                                                          1,
         {},
         0                                                                                                                                                },
        {"one byte of a sealed record file changed",
         [](TwoDays &d) {
             QFile f(d.path(kRecordA));
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             QByteArray all = f.readAll();
             // Any "26" in the file will do. Its second digit becomes 7, so the file keeps its
             // length and only the content differs; the fault is then a mismatch and not a short
             // file.
             const qsizetype at = all.lastIndexOf("26");
             ASSERT_GT(at, 0);
             all[at + 1] = '7';
             // readAll() left the position at the end. Without going back, the changed copy would
             // be appended behind the untouched bytes, and bytes after the sealed length are no
             // fault.
             f.seek(0);
             f.write(all);
         },                                                                                      tc::CheckFault::SealMismatch,    kRecordA, 0, kEventsB, 2},
        {"a sealed record file cut short",
         [](TwoDays &d) {
             QFile f(d.path(kRecordB));
             // One byte less than the seal states is enough. A file shorter than its seal is told
             // apart from one of full length with other content.
             ASSERT_TRUE(f.resize(f.size() - 1));
         },                                                                                      tc::CheckFault::SealedFileShort, kRecordB, 0, kEventsB, 6},
        {"a sealed record file deleted",
         [](TwoDays &d) { ASSERT_TRUE(QFile::remove(d.path(kRecordA))); },
         tc::CheckFault::SealedFileMissing,                                                                                       kRecordA, 0, kEventsB, 2},
    };
    for (const TamperCase &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets two new days of its own, since the edits damage the files and the check
        // reports only the first fault.
        TwoDays days;
        c.edit(days);
        const tc::CheckReport report = days.check();
        EXPECT_EQ(report.first.fault, c.fault);
        EXPECT_EQ(report.first.file, c.file);
        EXPECT_EQ(report.first.line, c.line);
        EXPECT_EQ(report.first.otherFile, c.otherFile);
        EXPECT_EQ(report.first.otherLine, c.otherLine);
    }
}

TEST(ChainCheck, ADayRemovedBetweenTwoOthersIsNamedTheOldestGivenDayIsNot) {
    UseCentralEuropeanTime();
    const int64_t day = 24 * 3600 * 1000;
    struct Case {
        const char *what;
        QString removed;
        tc::CheckFault fault;
        // Files that a start line names as predecessor but that were not among those checked. They
        // are listed for the reader and do not count as a fault.
        QStringList notGiven;
    };
    // Three days are written and one file is removed. Without the 14th, the 15th names a
    // predecessor that is gone while the older 13th is there, so there is a hole. Without the
    // 13th, the 14th names it but nothing older is present, which looks the same as a copy that
    // begins later.
    const Case cases[] = {
        {"the middle day removed",    kEventsA,   tc::CheckFault::PreviousMissing, {}},
        {"the oldest day not copied",
         QStringLiteral("events-2026-12-13.log"),
         tc::CheckFault::None,
         {QStringLiteral("events-2026-12-13.log")}                                   },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        tc::EventLog log;
        log.setFolder(dir.path());
        for (int64_t at : {kDayAMs - day, kDayAMs, kDayBMs})
            log.append(tc::EventKind::Port, at, QStringLiteral("端口已打开"));
        ASSERT_TRUE(QFile::remove(dir.filePath(c.removed)));
        const tc::CheckReport report = tc::CheckAuditFiles({dir.path()});
        EXPECT_EQ(report.first.fault, c.fault);
        EXPECT_EQ(report.notGiven, c.notGiven);
        if (c.fault != tc::CheckFault::None) {
            EXPECT_EQ(report.first.file, kEventsB);
            EXPECT_EQ(report.first.line, 1);
            EXPECT_EQ(report.first.otherFile, kEventsA);
        }
    }
}

TEST(ChainCheck, ADayFileDeletedWhileThePanelWritesIsNamedWhenItIsMadeAgain) {
    UseCentralEuropeanTime();
    QTemporaryDir dir;
    tc::EventLog log;
    log.setFolder(dir.path());
    log.append(tc::EventKind::Port, kDayAMs, QStringLiteral("端口已打开"));
    log.append(tc::EventKind::Write, kDayAMs + 1000, QStringLiteral("写入 SV"));
    ASSERT_TRUE(QFile::remove(dir.filePath(kEventsA)));
    log.append(tc::EventKind::Port, kDayAMs + 2000, QStringLiteral("端口已关闭"));
    const tc::CheckReport report = tc::CheckAuditFiles({dir.path()});
    EXPECT_EQ(report.first.fault, tc::CheckFault::Restarted);
    EXPECT_EQ(report.first.file, kEventsA);
    EXPECT_EQ(report.first.line, 1);
}

// The clock set back over midnight: an event of the earlier day comes after the next day's
// file began, and goes into the earlier day's file, after the hash the next day continues.
TEST(ChainCheck, LinesOfADayLoggedAfterTheNextDayBeganAreNoFault) {
    UseCentralEuropeanTime();
    QTemporaryDir dir;
    tc::EventLog log;
    log.setFolder(dir.path());
    log.append(tc::EventKind::Port, kDayAMs, QStringLiteral("端口已打开"));
    log.append(tc::EventKind::Port, kDayBMs, QStringLiteral("端口已关闭"));
    log.append(tc::EventKind::Port, kDayAMs + 5000, QStringLiteral("端口已打开"));
    log.append(tc::EventKind::Port, kDayBMs + 1000, QStringLiteral("端口已关闭"));
    tc::CheckReport report = tc::CheckAuditFiles({dir.path()});
    EXPECT_TRUE(report.sound()) << int(report.first.fault);
    EXPECT_EQ(report.late, QStringList{kEventsA + ":2"});
    // The line the next day continues removed: that is found.
    RemoveLine(dir.filePath(kEventsA), 1);
    report = tc::CheckAuditFiles({dir.path()});
    EXPECT_NE(report.first.fault, tc::CheckFault::None);
}

TEST(ChainCheck, RowsAppendedAfterASealAreNoFault) {
    TwoDays days;
    QFile f(days.path(kRecordB));
    ASSERT_TRUE(f.open(QIODevice::Append));
    // A seal states a number of bytes and a digest, so bytes added behind that length do not touch
    // what was sealed. Only a change within the length, or a shorter file, is a fault.
    f.write("a row written after the panel was stopped by a crash\n");
    f.close();
    EXPECT_TRUE(days.check().sound());
}

TEST(ChainCheck, ACopiedFileAloneIsCheckedAndItsPredecessorNamed) {
    TwoDays days;
    QTemporaryDir copy;
    ASSERT_TRUE(QFile::copy(days.path(kEventsB), copy.filePath(kEventsB)));
    ASSERT_TRUE(QFile::copy(days.path(kRecordA), copy.filePath(kRecordA)));
    ASSERT_TRUE(QFile::copy(days.path(kRecordB), copy.filePath(kRecordB)));
    // The path of one event file is given here, not a folder. Its start names the first day's
    // file, which was not copied, and that alone must not make the check fail.
    const tc::CheckReport report = tc::CheckAuditFiles({copy.filePath(kEventsB)});
    EXPECT_TRUE(report.sound());
    EXPECT_EQ(report.notGiven, QStringList{kEventsA});
    EXPECT_EQ(report.sealsChecked, 2); // the record files found beside the event file
}

TEST(ChainCheck, ASealFaultNamesTheRecordFileAndTheLineThatSealedIt) {
    tc::CheckReport report;
    report.first = {tc::CheckFault::SealMismatch, kRecordA, 0, kEventsB, 2};
    EXPECT_EQ(tc::CheckReportText(report, tc::CheckLanguage::Chinese).section('\n', 0, 0),
              QStringLiteral("校验失败：记录文件 record-2026-12-14.csv 在封存后被更改（封存于 "
                             "events-2026-12-15.log 第 2 行）"));
    // Only the kind of fault changes; the same names and line must give the other wording.
    report.first.fault = tc::CheckFault::SealedFileMissing;
    EXPECT_EQ(tc::CheckReportText(report, tc::CheckLanguage::English).section('\n', 0, 0),
              QStringLiteral("MISMATCH: record file record-2026-12-14.csv is missing (sealed in "
                             "events-2026-12-15.log line 2)"));
}

TEST(ChainCheck, ReportTextsNameTheFileAndLineInBothLanguages) {
    TwoDays days;
    EditLines(days, kEventsA, [](QByteArrayList &l) { l[2].replace("301", "311"); });
    const tc::CheckReport report = days.check();
    // Only the first line of the report text is compared, so what follows it can change without
    // touching this test.
    EXPECT_EQ(tc::CheckReportText(report, tc::CheckLanguage::Chinese).section('\n', 0, 0),
              QStringLiteral("校验失败：events-2026-12-14.log 第 3 行与链不符：这一行被更改过，"
                             "或它前面的行被删除或插入"));
    EXPECT_EQ(tc::CheckReportText(report, tc::CheckLanguage::English).section('\n', 0, 0),
              QStringLiteral("MISMATCH: events-2026-12-14.log line 3 does not match the chain: "
                             "this line was changed, or a line before it was removed or inserted"));
}

} // namespace
