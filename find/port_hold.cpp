#include "find/port_hold.h"

#include "diag/system_port_facts.h"
#include "serial/port_names.h"
#include "serial/serial_devices.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace tc {

std::optional<QString> PortHeldByOther(const QString &path) {
    const QString device = DevicePathForPortName(path);
    const SystemPortFacts facts([] { return QList<PresentDevice>(); });
    const QString real = QFileInfo(device).canonicalFilePath();
    const QList<DeviceHolder> holders = facts.holders(device, real.isEmpty() ? device : real);
    if (!holders.isEmpty()) {
        QStringList names;
        for (const DeviceHolder &h : holders)
            names << QStringLiteral("%1（进程 %2）").arg(h.name).arg(h.pid);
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
