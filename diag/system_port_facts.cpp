/*
 * Answers the PortFacts questions from the running system, afresh on each call. The device and
 * user questions go through stat(), the password and group databases and the process's own
 * credentials. holders() merges two searches, one over the open descriptors under m_procRoot and
 * one over the lock files in m_lockDir, because either may find a process that the other misses.
 * Lookups that fail give an empty or reduced answer instead of an error.
 */
#include "diag/system_port_facts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <climits>
#include <dirent.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tc {

SystemPortFacts::SystemPortFacts(DeviceLister listDevices, QString procRoot, QString lockDir)
    : m_listDevices(std::move(listDevices)), m_procRoot(std::move(procRoot)),
      m_lockDir(std::move(lockDir)) {}

QList<PresentDevice> SystemPortFacts::presentDevices() const {
    // Calling an empty std::function would throw, so a missing lister counts as no devices.
    return m_listDevices ? m_listDevices() : QList<PresentDevice>{};
}

std::optional<DeviceNode> SystemPortFacts::node(const QString &path) const {
    struct stat st {};
    // stat() follows symlinks, so the group and mode are those of the device itself, not of an
    // alias that points to it.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    DeviceNode n;
    n.realPath = QFileInfo(path).canonicalFilePath();
    n.gid = st.st_gid;
    // The mask drops the file type bits that st_mode also carries.
    n.mode = st.st_mode & 07777;
    const group *g = ::getgrgid(st.st_gid);
    n.groupName = g ? QString::fromLocal8Bit(g->gr_name) : QString::number(st.st_gid);
    return n;
}

QString SystemPortFacts::userName() const {
    if (const passwd *pw = ::getpwuid(::geteuid()))
        return QString::fromLocal8Bit(pw->pw_name);
    return QString::number(::geteuid());
}

bool SystemPortFacts::loginHasGroup(gid_t gid) const {
    // POSIX leaves open whether getgroups() includes the effective group, so that one is tested on
    // its own.
    if (::getegid() == gid)
        return true;
    // A size of 0 only asks for the number of groups; the second call fetches them, and just the
    // entries it reports are searched.
    const int n = ::getgroups(0, nullptr);
    if (n <= 0)
        return false;
    std::vector<gid_t> groups(static_cast<size_t>(n));
    const int got = ::getgroups(n, groups.data());
    return got > 0 && std::find(groups.begin(), groups.begin() + got, gid) != groups.begin() + got;
}

bool SystemPortFacts::userListedInGroup(gid_t gid) const {
    const passwd *pw = ::getpwuid(::geteuid());
    if (!pw)
        return false;
    // The passwd record lies in storage that later lookups may overwrite, so what is needed from
    // it is copied first.
    const QByteArray name(pw->pw_name);
    const gid_t primary = pw->pw_gid;
    // getgrouplist reports how many groups there are when the buffer is too small.
    int count = 32;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    // For a user in 40 groups the first call fails and sets count to 40, and the second succeeds
    // with the enlarged buffer. On success count is the number of entries filled in, which bounds
    // the search below.
    if (::getgrouplist(name.constData(), primary, groups.data(), &count) < 0) {
        groups.resize(static_cast<size_t>(count));
        if (::getgrouplist(name.constData(), primary, groups.data(), &count) < 0)
            return false;
    }
    return std::find(groups.begin(), groups.begin() + count, gid) != groups.begin() + count;
}

// Gives an empty name when the process has ended meanwhile or its entry cannot be read; holders()
// still reports such a process by its id. Trimming removes the newline that ends the comm file.
QString SystemPortFacts::commandName(qint64 pid) const {
    QFile comm(QStringLiteral("%1/%2/comm").arg(m_procRoot).arg(pid));
    if (!comm.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLocal8Bit(comm.readAll()).trimmed();
}

QList<qint64> SystemPortFacts::pidsWithOpenFile(const QString &realPath) const {
    QList<qint64> pids;
    if (realPath.isEmpty())
        return pids;
    // The descriptor links name the resolved device: a port opened as "/tmp/tcsim/ttyTC0" shows up
    // as "/dev/pts/3". Hence the comparison with the real path, byte for byte in the file system's
    // encoding.
    const QByteArray wanted = QFile::encodeName(realPath);
    const QStringList processes = QDir(m_procRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : processes) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric)
            continue;
        // Other users' descriptors are unreadable without privileges; those are skipped.
        const QByteArray fdDir = QFile::encodeName(m_procRoot + QLatin1Char('/') + entry + "/fd");
        DIR *dir = ::opendir(fdDir.constData());
        if (!dir)
            continue;
        while (const dirent *fd = ::readdir(dir)) {
            if (fd->d_name[0] == '.')
                continue;
            const QByteArray link = fdDir + '/' + fd->d_name;
            char target[PATH_MAX];
            const ssize_t n = ::readlink(link.constData(), target, sizeof target);
            // readlink() does not terminate its result, so the length n delimits it.
            if (n > 0 && QByteArray(target, n) == wanted) {
                pids << pid;
                // One match is enough for a process; leaving only the inner loop still reaches
                // closedir().
                break;
            }
        }
        ::closedir(dir);
    }
    return pids;
}

namespace {

// QSerialPort's lock name: the path without "/dev/", '/' as '_': "/dev/ttyUSB0" -> "ttyUSB0",
// "/dev/pts/3" -> "pts_3", "/tmp/tcsim/ttyTC0" -> "_tmp_tcsim_ttyTC0".
QString QtLockName(const QString &path) {
    const QString dev = QStringLiteral("/dev/");
    QString name = path.startsWith(dev) ? path.mid(dev.size()) : path;
    return name.replace(QLatin1Char('/'), QLatin1Char('_'));
}

} // namespace

QList<qint64> SystemPortFacts::pidsFromLockFiles(const QString &openedPath,
                                                 const QString &realPath) const {
    // For "/tmp/tcsim/ttyTC0" resolving to "/dev/pts/3" the names tried are "_tmp_tcsim_ttyTC0",
    // "ttyTC0", "pts_3" and "3". For "/dev/ttyUSB0" both schemes give "ttyUSB0", and the duplicate
    // is removed.
    QStringList names{QtLockName(openedPath), QFileInfo(openedPath).fileName()};
    if (!realPath.isEmpty() && realPath != openedPath)
        names << QtLockName(realPath) << QFileInfo(realPath).fileName();
    names.removeDuplicates();
    QList<qint64> pids;
    for (const QString &name : names) {
        QFile lock(QStringLiteral("%1/LCK..%2").arg(m_lockDir, name));
        if (!lock.open(QIODevice::ReadOnly))
            continue;
        bool ok = false;
        // Trimming allows for a padded number such as "      1234" and for the line end; text that
        // is not a number leaves ok false.
        const qint64 pid = QString::fromLatin1(lock.readLine()).trimmed().toLongLong(&ok);
        // A lock file left by a process that has ended is stale: nobody holds the device by it.
        if (ok && pid > 0 && QFileInfo::exists(QStringLiteral("%1/%2").arg(m_procRoot).arg(pid)))
            pids << pid;
    }
    return pids;
}

QList<DeviceHolder> SystemPortFacts::holders(const QString &openedPath,
                                             const QString &realPath) const {
    QList<qint64> pids = pidsWithOpenFile(realPath) + pidsFromLockFiles(openedPath, realPath);
    // A process found both by descriptor and by lock file must appear once. unique() removes only
    // neighbours, so the sort has to come first; it also gives the order by process id that the
    // interface promises.
    std::sort(pids.begin(), pids.end());
    pids.erase(std::unique(pids.begin(), pids.end()), pids.end());
    QList<DeviceHolder> out;
    const qint64 self = ::getpid();
    for (const qint64 pid : pids) {
        if (pid != self)
            out.append(DeviceHolder{pid, commandName(pid)});
    }
    return out;
}

} // namespace tc
