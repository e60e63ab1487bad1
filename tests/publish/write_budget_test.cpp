// The plant's write budget kept on disk: a restart, even after kill -9, finds the hour's writes.
#include "publish/write_budget.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int64_t kMinute = 60'000;
constexpr int64_t k0800 = 1'766'044'800'000; // a morning's 08:00, in wall-clock ms

TEST(WriteBudget, TheHoursWritesSurviveAKillAndARestart) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("publish-writes.log"));
    // Ten set values from 08:00, two minutes apart, in a process then killed with SIGKILL.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        tc::WriteBudget budget(path);
        budget.load(k0800);
        for (int i = 0; i < 10; ++i)
            if (!budget.note(QStringLiteral("sv tcpanel/a"), k0800 + i * 2 * kMinute))
                _exit(1);
        budget.note(QStringLiteral("program tcpanel/a"), k0800);
        ::kill(::getpid(), SIGKILL);
        _exit(2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    // The restart at 08:22.
    tc::WriteBudget budget(path);
    budget.load(k0800 + 22 * kMinute);
    EXPECT_EQ(budget.used(QStringLiteral("sv tcpanel/a"), k0800 + 22 * kMinute), 10);
    EXPECT_EQ(budget.used(QStringLiteral("program tcpanel/a"), k0800 + 22 * kMinute), 1);
    EXPECT_EQ(budget.used(QStringLiteral("sv tcpanel/b"), k0800 + 22 * kMinute), 0)
        << "another prefix has a budget of its own";
    // The first write's hour is over at 09:00, the second's at 09:02.
    EXPECT_EQ(budget.used(QStringLiteral("sv tcpanel/a"), k0800 + 60 * kMinute), 9);
    EXPECT_EQ(budget.used(QStringLiteral("sv tcpanel/a"), k0800 + 62 * kMinute), 8);
    EXPECT_EQ(budget.used(QStringLiteral("sv tcpanel/a"), k0800 + 79 * kMinute), 0);
    // The clock set back by 30 minutes: the writes still count; by two hours: they do not.
    EXPECT_EQ(budget.used(QStringLiteral("sv tcpanel/a"), k0800 - 30 * kMinute), 10);
    EXPECT_EQ(budget.used(QStringLiteral("sv tcpanel/a"), k0800 - 120 * kMinute), 0);
}

TEST(WriteBudget, ATornOrForeignLineIsSkippedAndOldLinesAreDroppedAtTheStart) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("publish-writes.log"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const QByteArray now = QByteArray::number(qint64(k0800));
    const QByteArray old = QByteArray::number(qint64(k0800 - 2 * 60 * kMinute));
    file.write(old + "\tsv p\n" + now + "\tsv p\n" + "garbage\n" + "12x\tsv p\n" + "\tsv p\n" +
               now + "\tsv p\n" + now.left(5)); // the last line torn by a crash
    file.close();
    tc::WriteBudget budget(path);
    budget.load(k0800);
    EXPECT_EQ(budget.used(QStringLiteral("sv p"), k0800), 2);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), now + "\tsv p\n" + now + "\tsv p\n") << "written back whole";
}

} // namespace
