#include "find/port_hold.h"

#include "diag/system_port_facts.h"
#include "serial/port_names.h"
#include "serial/serial_devices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace tc {
namespace {

// Whether pid holds the master side of pseudo-terminal pts/index: the line's other end (the
// simulator, socat), not a program using the port. Its ptmx descriptor's fdinfo names the
// index ("tty-index:\t3").
bool HoldsPtyMaster(qint64 pid, const QString &index) {
    const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
    const QDir dir(fds);
    for (const QString &fd : dir.entryList(QDir::NoDotAndDotDot | QDir::System | QDir::Files)) {
        const QString target = QFile::symLinkTarget(fds + QLatin1Char('/') + fd);
        if (!target.endsWith(QStringLiteral("ptmx")))
            continue;
        QFile info(QStringLiteral("/proc/%1/fdinfo/%2").arg(pid).arg(fd));
        if (!info.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : info.readAll().split('\n'))
            if (line.startsWith("tty-index:") && line.mid(10).trimmed() == index.toLatin1())
                return true;
    }
    return false;
}

} // namespace

std::optional<QString> PortHeldByOther(const QString &path) {
    const QString device = DevicePathForPortName(path);
    const SystemPortFacts facts([] { return QList<PresentDevice>(); });
    const QString real = QFileInfo(device).canonicalFilePath();
    const QString node = real.isEmpty() ? device : real;
    const QString ptsPrefix = QStringLiteral("/dev/pts/");
    QStringList names;
    for (const DeviceHolder &h : facts.holders(device, node)) {
        if (node.startsWith(ptsPrefix) && HoldsPtyMaster(h.pid, node.mid(ptsPrefix.size())))
            continue;
        names << QStringLiteral("%1（进程 %2）").arg(h.name).arg(h.pid);
    }
    if (!names.isEmpty()) {
        return QStringLiteral("被其他程序占用：%1").arg(names.join(QStringLiteral("、")));
    }
    // An advisory lock: opening the node without a terminal and trying the lock sends
    // nothing and changes no line setting.
    const QByteArray native = QFile::encodeName(device);
    const int fd = ::open(native.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::optional<QString> held;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
        held = QStringLiteral("被其他程序锁定（独占锁，系统未给出程序名）");
    else
        ::flock(fd, LOCK_UN);
    ::close(fd);
    return held;
}

} // namespace tc
