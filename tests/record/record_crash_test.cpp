// kill -9 while recording: every row whose write returned is in the file, and no row is torn.
#include "record/day_file.h"
#include "record/local_time_text.h"
#include "record/record_reader.h"

#include <QDateTime>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <random>

namespace {

QByteArray ReadAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Rows python's csv module finds with all 14 fields, and any row that has another count.
std::pair<int, int> PythonCsvRows(const QString &path) {
    QProcess py;
    py.start("python3", {"-c",
                         "import csv, sys\n"
                         "rows = list(csv.reader(open(sys.argv[1], newline='')))\n"
                         "assert rows[0][0] == 'time' and len(rows[0]) == 14\n"
                         "good = sum(1 for r in rows[1:] if len(r) == 14)\n"
                         "print(good, len(rows) - 1 - good)\n",
                         path});
    if (!py.waitForFinished(30000) || py.exitCode() != 0)
        return {-1, -1};
    const QList<QByteArray> f = py.readAllStandardOutput().trimmed().split(' ');
    return {f.value(0).toInt(), f.value(1).toInt()};
}

TEST(RecordCrash, RowsWrittenBeforeAKillAreAllInTheFileAndNoneIsTorn) {
    // Random moments, but the same ones for a given seed: TC_CRASH_SEED replays a run.
    const uint32_t seed = qEnvironmentVariableIsSet("TC_CRASH_SEED")
                              ? qEnvironmentVariableIntValue("TC_CRASH_SEED")
                              : static_cast<uint32_t>(QDateTime::currentMSecsSinceEpoch());
    SCOPED_TRACE("TC_CRASH_SEED=" + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> killAfterMs(50, 700);

    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        QTemporaryDir dir;
        QProcess child;
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.start(TC_CRASH_CHILD, {dir.path()});
        ASSERT_TRUE(child.waitForStarted(10000));
        // The child starts recording only once it is up; wait for its first row, then a
        // random while more.
        ASSERT_TRUE(child.waitForReadyRead(10000));
        QThread::msleep(static_cast<unsigned long>(killAfterMs(random)));
        ASSERT_EQ(::kill(static_cast<pid_t>(child.processId()), SIGKILL), 0);
        ASSERT_TRUE(child.waitForFinished(10000));
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);

        // The last number the child printed in full is the last row whose write returned.
        const QByteArray out = child.readAllStandardOutput();
        const QList<QByteArray> numbers = out.left(out.lastIndexOf('\n')).split('\n');
        const int reported = numbers.last().toInt();
        ASSERT_GT(reported, 0);

        // Around midnight the rows may span two files.
        QStringList files = QDir(dir.path()).entryList({"record-*.csv"}, QDir::Files, QDir::Name);
        ASSERT_FALSE(files.isEmpty());
        int rows = 0, pythonRows = 0;
        for (const QString &name : files) {
            const QString path = dir.filePath(name);
            const QByteArray all = ReadAll(path);
            EXPECT_TRUE(all.endsWith('\n')) << "torn last row in " << name.toStdString();
            rows += static_cast<int>(tc::ReadRecordFile(path).size());
            EXPECT_EQ(all.count('\n') - 1, static_cast<int>(tc::ReadRecordFile(path).size()))
                << "a line that is not a whole row";
            const auto [good, bad] = PythonCsvRows(path);
            EXPECT_EQ(bad, 0);
            pythonRows += good;
        }
        // A kill between a row's write and its number on the pipe leaves one row more.
        EXPECT_GE(rows, reported);
        EXPECT_LE(rows, reported + 1);
        EXPECT_EQ(pythonRows, rows);
    }
}

} // namespace
