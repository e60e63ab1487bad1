/*
 * Exercises opening a port when something is in the way: a missing device, one held by another
 * port, one without access rights, and one that vanishes while in use. Each test expects the
 * matching OpenError or signal and checks whether the adapter counts as open afterwards. The
 * access test may start this program again as another user and takes its verdict from the exit
 * status.
 */
#include "modbus/frames.h"
#include "open_error_printer.h"
#include "serial/serial_adapter.h"
#include "support/pty_fixture.h"

#include <QDir>
#include <QFile>
#include <QSerialPort>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using tc::test::PtyPair;

// Set only for the child run of the access rights test. It carries the device path and makes that
// test take its short branch.
constexpr const char *kUnprivilegedPathVar = "TC_SERIAL_TEST_UNPRIVILEGED_PATH";

// Counts the time of all threads in the process, so a spin in the adapter's own thread shows as
// well.
double ProcessCpuSeconds() {
    timespec ts{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

TEST(SerialOpen, ReportsADeviceThatDoesNotExist) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A path in a fresh, empty directory, an empty name, and a name that is not a valid COM
    // number.
    const QString names[] = {dir.filePath(QStringLiteral("no-such-port")), QString(),
                             QStringLiteral("COM0")};
    for (const QString &name : names) {
        tc::SerialAdapter a;
        a.setCommName(name);
        EXPECT_EQ(a.open(), tc::OpenError::NotFound) << name.toStdString();
        EXPECT_FALSE(a.isOpen());
        const uint8_t byte = 0x01;
        EXPECT_FALSE(a.transmit(&byte, 1));
        a.close();
    }
}

TEST(SerialOpen, ReportsADeviceHeldByAnotherPort) {
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    QSerialPort holder(pty.slavePath());
    ASSERT_TRUE(holder.open(QIODevice::ReadWrite));

    tc::SerialAdapter a;
    a.setCommName(pty.slavePath());
    EXPECT_EQ(a.open(), tc::OpenError::Busy);
    EXPECT_FALSE(a.isOpen());

    // The same adapter must succeed now, so the refused attempt may leave nothing behind that
    // blocks the next one.
    holder.close();
    EXPECT_EQ(a.open(), tc::OpenError::None);
    EXPECT_EQ(a.open(), tc::OpenError::AlreadyOpen);
    EXPECT_TRUE(a.isOpen()) << "a second open must leave the first one working";
}

// The device exists but its access rights keep this user out.
void ExpectPermissionDenied(const QString &path) {
    tc::SerialAdapter a;
    a.setCommName(path);
    EXPECT_EQ(a.open(), tc::OpenError::PermissionDenied);
    EXPECT_FALSE(a.isOpen());
}

TEST(SerialOpen, ReportsADeviceWithoutAccessRights) {
    // The child run ends here: its device was prepared by the parent, and only the open itself is
    // tried.
    if (const char *path = std::getenv(kUnprivilegedPathVar)) {
        ExpectPermissionDenied(QString::fromLocal8Bit(path));
        return;
    }
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    const QByteArray slave = QFile::encodeName(pty.slavePath());
    ASSERT_EQ(::chmod(slave.constData(), 0600), 0);
    if (::geteuid() != 0) {
        // Without root, taking all rights from the owner is enough to be refused.
        ASSERT_EQ(::chmod(slave.constData(), 0), 0);
        ExpectPermissionDenied(pty.slavePath());
        return;
    }
    // Root passes every access check, so this case runs again in a child process that has
    // given up root for "nobody" and tries the root-owned device from there.
    char exe[4096] = {};
    // readlink() adds no terminator. The zeroed buffer and the byte held back keep the path
    // terminated.
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    const std::string filter = "--gtest_filter=SerialOpen.ReportsADeviceWithoutAccessRights";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::setenv(kUnprivilegedPathVar, slave.constData(), 1);
        // Groups and group id have to go first, since after setuid() the process no longer has the
        // right to change them.
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(126);
        char *argv[] = {exe, const_cast<char *>(filter.c_str()), nullptr};
        ::execv(exe, argv);
        ::_exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // 126 means root could not be given up and 127 that the program could not be started. Neither
    // says anything about the adapter, so the test is skipped, not failed.
    if (WEXITSTATUS(status) == 126 || WEXITSTATUS(status) == 127)
        GTEST_SKIP() << "cannot run the test program as user nobody (exit " << WEXITSTATUS(status)
                     << "), so no account here lacks access rights";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the unprivileged run failed; its output is above";
}

TEST(SerialOpen, SurvivesTheDeviceVanishingAndOpensItAgainWhenBack) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The adapter is given this link because a new pseudo-terminal may get another device path;
    // the link keeps the name constant.
    const QString link = dir.filePath(QStringLiteral("port"));
    auto pty = std::make_unique<PtyPair>();
    ASSERT_TRUE(pty->ok());
    ASSERT_TRUE(pty->linkAt(link));

    tc::SerialAdapter a;
    a.setCommName(link);
    QSignalSpy lost(&a, &tc::SerialLink::portLost);
    // A first open and close brings the adapter's thread fully up and must leave no
    // descriptor behind.
    ASSERT_EQ(a.open(), tc::OpenError::None);
    a.close();
    // Taken with the adapter closed and the pair's master still open, which is why one descriptor
    // fewer is expected later. With 12 here, 11 is right after the loss, and 12 would mean the
    // device is still held.
    const int fdsBefore = tc::test::OpenFdCount();
    ASSERT_EQ(a.open(), tc::OpenError::None);

    pty->closeMaster();
    ASSERT_TRUE(lost.wait(2000));
    EXPECT_EQ(lost.count(), 1);
    EXPECT_FALSE(a.isOpen());
    const uint8_t byte = 0x01;
    EXPECT_FALSE(a.transmit(&byte, 1));

    // Left open, a vanished device raises errors without end and spins a core; closed, the
    // process sits idle. This catches the spin, it is no speed goal.
    const double cpuBefore = ProcessCpuSeconds();
    // Keeps the event loop running, so a repeated portLost would be delivered and counted below. A
    // spinning thread would use close to 2 s of CPU time in this span, ten times the limit.
    QTest::qWait(2000);
    const double cpuUsed = ProcessCpuSeconds() - cpuBefore;
    EXPECT_LT(cpuUsed, 0.2) << "CPU seconds used in 2 s after the device vanished";
    EXPECT_EQ(lost.count(), 1);
    // The adapter holds nothing of the device any more; only the pair's master is gone.
    EXPECT_EQ(tc::test::OpenFdCount(), fdsBefore - 1);
    a.close();

    pty = std::make_unique<PtyPair>();
    ASSERT_TRUE(pty->ok());
    ASSERT_TRUE(pty->linkAt(link));
    // Opens by the name stored at the start; after a loss the adapter needs no new setCommName().
    ASSERT_EQ(a.open(), tc::OpenError::None);
    const tc::RequestFrame f = tc::BuildReadFrame(1, 0, 20);
    ASSERT_TRUE(a.transmit(f.data(), 8));
    EXPECT_EQ(pty->read(8, 2000).size(), 8);
    QSignalSpy data(&a, &tc::SerialLink::receiveData);
    ASSERT_TRUE(pty->write(QByteArray(45, '\x11')));
    ASSERT_TRUE(data.wait(2000));
    EXPECT_EQ(data.at(0).at(1).toByteArray().size(), 45);
}

} // namespace
