// tcpanel-verify as an auditor runs it on a copied folder: exit status and first line.
#include "audit_fixture.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace audit_test;

// Runs the verifier as a separate process and judges it only by its exit status and printed text.
// Verify fixes the language and gathers both into a VerifyRun, which the tests compare for sound,
// damaged, absent and wrongly requested input. Status 0 means sound or help, 1 a failed check and
// 2 wrong usage.
struct VerifyRun {
    // Stays -1 when the process fails to start or outlasts the wait, so neither can pass for one
    // of the statuses tested here.
    int exitCode = -1;
    QString out;
};

VerifyRun Verify(const QStringList &args, const QString &lang = QStringLiteral("C.UTF-8")) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // LC_ALL and LC_MESSAGES take precedence over LANG, so a value inherited from the tester's
    // shell would override the language asked for.
    env.remove(QStringLiteral("LC_ALL"));
    env.remove(QStringLiteral("LC_MESSAGES"));
    env.insert(QStringLiteral("LANG"), lang);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(TC_VERIFY), args);
    if (!p.waitForFinished(30000))
        return {};
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError())};
}

TEST(VerifyCommand, ExitsZeroForSoundFilesAndOneNamingTheFirstMismatch) {
    TwoDays days;
    const QStringList files = {days.path(kEventsA), days.path(kEventsB), days.path(kRecordA),
                               days.path(kRecordB)};
    const VerifyRun sound = Verify(files);
    EXPECT_EQ(sound.exitCode, 0) << sound.out.toStdString();
    EXPECT_TRUE(sound.out.startsWith(QStringLiteral("sound\n"))) << sound.out.toStdString();
    EXPECT_TRUE(sound.out.contains(QStringLiteral("last line: events-2026-12-15.log line 6")));

    QByteArrayList lines = ReadLines(days.path(kEventsB));
    lines.removeAt(3);
    WriteLines(days.path(kEventsB), lines);
    const VerifyRun broken = Verify(files);
    EXPECT_EQ(broken.exitCode, 1);
    EXPECT_TRUE(broken.out.startsWith(
        QStringLiteral("MISMATCH: events-2026-12-15.log line 4 does not match the chain")))
        << broken.out.toStdString();
    // The folder is given here in place of the file list, and the same damage must be found at the
    // same line.
    const VerifyRun chinese = Verify({days.dir.path()}, QStringLiteral("zh_CN.UTF-8"));
    EXPECT_EQ(chinese.exitCode, 1);
    EXPECT_TRUE(
        chinese.out.startsWith(QStringLiteral("校验失败：events-2026-12-15.log 第 4 行与链不符")))
        << chinese.out.toStdString();
}

TEST(VerifyCommand, HelpAndWrongUsage) {
    const VerifyRun help = Verify({QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.startsWith(QStringLiteral("Usage: tcpanel-verify FILE...")));
    EXPECT_EQ(Verify({}).exitCode, 2);
    EXPECT_EQ(Verify({QStringLiteral("--bogus")}).exitCode, 2);
    // A folder with nothing to check counts as a failure, not as sound.
    QTemporaryDir empty;
    const VerifyRun none = Verify({empty.path()});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_TRUE(none.out.startsWith(QStringLiteral("MISMATCH: no event file to check")));
    const VerifyRun missing = Verify({QStringLiteral("/nonexistent/events-2026-12-14.log")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(
        missing.out.startsWith(QStringLiteral("MISMATCH: cannot read events-2026-12-14.log")));
}

} // namespace
