// The reason for a failed open with the real condition behind it: the serial adapter meets it
// on a pseudo-terminal and the reason is read from this machine.
#include "diag/port_reason.h"
#include "diag/system_port_facts.h"
#include "serial/serial_adapter.h"
#include "serial/serial_devices.h"
#include "support/pty_fixture.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using tc::test::PtyPair;

constexpr const char *kUnprivilegedPathVar = "TC_PORT_REASON_UNPRIVILEGED_PATH";

tc::SystemPortFacts MachineFacts() {
    return tc::SystemPortFacts([] {
        QList<tc::PresentDevice> devices;
        for (const tc::SerialDeviceEntry &d : tc::ListSerialDevices())
            devices.append(tc::PresentDevice{d.path, d.byIdAlias});
        return devices;
    });
}

// Opens path with the adapter, expects the given failure and returns its reason.
QString ReasonForOpening(const QString &path, tc::OpenError expected, int expectedErrno) {
    tc::SerialAdapter adapter;
    adapter.setCommName(path);
    const tc::OpenError error = adapter.open();
    EXPECT_EQ(error, expected) << tc::OpenErrorText(error);
    EXPECT_EQ(adapter.lastOpenErrno(), expectedErrno);
    return tc::DescribeOpenFailure(path, error, adapter.lastOpenErrno(), MachineFacts());
}

TEST(PortReasonLine, AMissingPathIsNamedWithTheDevicesThisMachineHas) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("ttyGone");
    const QString reason = ReasonForOpening(path, tc::OpenError::NotFound, ENOENT);
    SCOPED_TRACE(reason.toStdString());
    EXPECT_TRUE(reason.contains(path + " 不存在"));

    QStringList present;
    for (const tc::SerialDeviceEntry &d : tc::ListSerialDevices())
        present << d.path;
    if (present.isEmpty()) {
        EXPECT_TRUE(reason.contains("本机现在没有串口设备"));
        return;
    }
    // Every device line names a device the machine has, and there is at least one.
    const QStringList lines = reason.split('\n').filter(QRegularExpression("^/dev/"));
    ASSERT_FALSE(lines.isEmpty());
    for (const QString &line : lines)
        EXPECT_TRUE(present.contains(line.section(' ', 0, 0))) << line.toStdString();
}

// Another program, started from this test under a command name of its own, opens the device
// with QSerialPort and keeps it; the reason names that program and its process id, and for a
// program known to take serial devices, the usual fix.
TEST(PortReasonLine, ADeviceHeldByAnotherProcessNamesItsNameAndId) {
    struct Case {
        const char *name;
        const char *advice;
    };
    const Case cases[] = {
        {"tcholder",     nullptr                           },
        {"ModemManager", "sudo systemctl stop ModemManager"}
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PtyPair pty;
        ASSERT_TRUE(pty.ok());
        QProcess holder;
        holder.start(QCoreApplication::applicationFilePath(),
                     {"--hold-port", pty.slavePath(), c.name});
        ASSERT_TRUE(holder.waitForStarted(5000));
        ASSERT_TRUE(holder.waitForReadyRead(5000));
        ASSERT_EQ(holder.readLine().trimmed(), "held");

        const QString reason = ReasonForOpening(pty.slavePath(), tc::OpenError::Busy, EBUSY);
        SCOPED_TRACE(reason.toStdString());
        EXPECT_TRUE(
            reason.contains(QString("%1（进程号 %2）").arg(c.name).arg(holder.processId())));
        if (c.advice) {
            EXPECT_TRUE(reason.contains(c.advice));
        }
        EXPECT_FALSE(
            reason.contains(QString("进程号 %1）").arg(QCoreApplication::applicationPid())))
            << "this process keeps the pair's slave open but is not another program";

        holder.closeWriteChannel();
        ASSERT_TRUE(holder.waitForFinished(5000));
        EXPECT_EQ(holder.exitCode(), 0);
    }
}

// The device exists but its rights keep this user out; the reason gives the device's group
// and, this user being outside it, the command that puts the user in.
void ExpectPermissionReason(const QString &path) {
    const QString reason = ReasonForOpening(path, tc::OpenError::PermissionDenied, EACCES);
    SCOPED_TRACE(reason.toStdString());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    const group *g = ::getgrgid(st.st_gid);
    const passwd *pw = ::getpwuid(::geteuid());
    ASSERT_NE(g, nullptr);
    ASSERT_NE(pw, nullptr);
    const QString groupName = QString::fromLocal8Bit(g->gr_name);
    const QString user = QString::fromLocal8Bit(pw->pw_name);
    EXPECT_TRUE(reason.contains(path));
    EXPECT_TRUE(reason.contains(groupName));
    if (st.st_gid == 0) {
        EXPECT_FALSE(reason.contains("usermod")) << "never into the root group";
    } else if (::getegid() == st.st_gid) {
        // The device's group is this user's own: only its mode can keep the user out.
        EXPECT_TRUE(reason.contains(QString("0%1").arg(st.st_mode & 07777, 3, 8, QChar('0'))));
        EXPECT_FALSE(reason.contains("usermod"));
    } else {
        EXPECT_TRUE(reason.contains(QString("sudo usermod -aG %1 %2").arg(groupName, user)));
    }
}

TEST(PortReasonLine, ADeviceTheUserMayNotOpenGivesItsGroupAndTheFix) {
    if (const char *path = std::getenv(kUnprivilegedPathVar)) {
        ExpectPermissionReason(QString::fromLocal8Bit(path));
        return;
    }
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    const QByteArray slave = QFile::encodeName(pty.slavePath());
    if (::geteuid() != 0) {
        ASSERT_EQ(::chmod(slave.constData(), 0), 0);
        ExpectPermissionReason(pty.slavePath());
        return;
    }
    // Root passes every access check: the case runs again in a child that has given up root
    // for "nobody", without supplementary groups, against the device owned by root and, like
    // a serial device, by the group dialout where there is one.
    if (const group *dialout = ::getgrnam("dialout")) {
        ASSERT_EQ(::chown(slave.constData(), 0, dialout->gr_gid), 0);
    }
    ASSERT_EQ(::chmod(slave.constData(), 0660), 0);
    const QByteArray exe = QFile::encodeName(QCoreApplication::applicationFilePath());
    const std::string filter =
        "--gtest_filter=PortReasonLine.ADeviceTheUserMayNotOpenGivesItsGroupAndTheFix";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::setenv(kUnprivilegedPathVar, slave.constData(), 1);
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(126);
        char *argv[] = {const_cast<char *>(exe.constData()), const_cast<char *>(filter.c_str()),
                        nullptr};
        ::execv(exe.constData(), argv);
        ::_exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 126 || WEXITSTATUS(status) == 127)
        GTEST_SKIP() << "cannot run the test program as user nobody (exit " << WEXITSTATUS(status)
                     << ")";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the unprivileged run failed; its output is above";
}

} // namespace

namespace {

void WriteLock(const QString &path, const QByteArray &contents) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(contents);
}

// A device may be held by its lock file alone (a program that locks before it opens, or one
// holding the device under another name). The lock's first line names the holder: QSerialPort
// writes the bare number, older programs pad it to ten places; a lock whose process has ended
// names nobody.
TEST(PortReasonLine, LockFilesNameTheirLiveHolderUnderEitherPath) {
    QTemporaryDir lockDir;
    ASSERT_TRUE(lockDir.isValid());
    QProcess sleeper;
    sleeper.start("sleep", {"30"});
    ASSERT_TRUE(sleeper.waitForStarted(5000));
    const qint64 live = sleeper.processId();
    QProcess ended;
    ended.start("true", {});
    ASSERT_TRUE(ended.waitForFinished(5000));
    const qint64 gone = ended.processId();

    WriteLock(lockDir.filePath("LCK..ttyUSB7"), QByteArray::number(live).rightJustified(10) + "\n");
    WriteLock(lockDir.filePath("LCK.._tmp_tcsim_ttyTC0"),
              QByteArray::number(live) + "\nsleep\nhost\n");
    WriteLock(lockDir.filePath("LCK..pts_998"), QByteArray::number(live) + "\nsleep\nhost\n");
    WriteLock(lockDir.filePath("LCK..ttyUSB8"), QByteArray::number(gone) + "\n");
    const tc::SystemPortFacts facts({}, "/proc", lockDir.path());

    struct Case {
        const char *opened;
        const char *real;
        bool held;
    };
    const Case cases[] = {
        {"/dev/ttyUSB7",      "/dev/ttyUSB7", true },
        {"/tmp/tcsim/ttyTC0", "/dev/pts/999", true },
        {"/dev/pts/998",      "/dev/pts/998", true },
        {"/dev/pts/999",      "/dev/pts/999", false},
        {"/dev/ttyUSB8",      "/dev/ttyUSB8", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.opened);
        const QList<tc::DeviceHolder> holders = facts.holders(c.opened, c.real);
        if (!c.held) {
            EXPECT_TRUE(holders.isEmpty());
            continue;
        }
        ASSERT_EQ(holders.size(), 1);
        EXPECT_EQ(holders[0].pid, live);
        EXPECT_EQ(holders[0].name, "sleep");
    }
    sleeper.kill();
    sleeper.waitForFinished(5000);
}

} // namespace
