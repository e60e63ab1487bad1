/*
 * Turns a failed open of a serial device into text for the operator: the cause and, where one is
 * known, the way out. DescribeOpenFailure() picks a helper by the OpenError, and the helpers ask
 * PortFacts for what they need, so the text reflects the system at the time it is built, not at
 * the moment the open failed. Nothing here opens a device or keeps state between calls.
 */
#include "diag/port_reason.h"

#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tc {
namespace {

// Holders known to take serial devices they were never asked to, and the usual way out.
struct KnownHolder {
    const char *name;
    const char *advice;
};

// A holder matches when its command name starts with name, ignoring case; advice is UTF-8 and
// reaches the operator as it stands.
constexpr KnownHolder kKnownHolders[] = {
    {"brltty",       "brltty（盲文显示器服务）会占用 USB 串口适配器；不用盲文显示器时卸载它："
               "sudo apt remove brltty"     },
    {"ModemManager", "ModemManager 会探测并占用新接入的串口设备；停止它："
                     "sudo systemctl stop ModemManager（不再启动：sudo systemctl disable "
                     "ModemManager）"},
};

// strerror() may reuse its buffer, so the text is copied into a QString at once.
QString SystemText(int sysErrno) { return QString::fromLocal8Bit(std::strerror(sysErrno)); }

QString DeviceList(const PortFacts &facts) {
    QList<PresentDevice> devices = facts.presentDevices();
    if (devices.isEmpty())
        return QStringLiteral("本机现在没有串口设备。");
    // USB adapters (those with a by-id name) first: a machine may list 32 ttyS ports, and the
    // adapter the operator plugged in is the likely one.
    std::stable_partition(devices.begin(), devices.end(),
                          [](const PresentDevice &d) { return !d.byIdAlias.isEmpty(); });
    QStringList lines{QStringLiteral("本机现有的串口设备：")};
    // With six devices this lists four, and the line added after the loop says that 2 more exist.
    for (qsizetype i = 0; i < devices.size() && i < kListedDevices; ++i) {
        const PresentDevice &d = devices.at(i);
        lines << (d.byIdAlias.isEmpty() ? d.path
                                        : QStringLiteral("%1  %2").arg(d.path, d.byIdAlias));
    }
    if (devices.size() > kListedDevices)
        lines << QStringLiteral("……另有 %1 个").arg(devices.size() - kListedDevices);
    return lines.join(QLatin1Char('\n'));
}

// An error number of 0 is reported as a missing device, because the system's text for 0 would
// describe success.
QString NotFound(const QString &path, int sysErrno, const PortFacts &facts) {
    QString first;
    if (path.isEmpty())
        first = QStringLiteral("没有填写端口名。");
    else if (sysErrno == 0 || sysErrno == ENOENT || sysErrno == ENOTDIR)
        first = QStringLiteral("设备 %1 不存在。").arg(path);
    else
        first = QStringLiteral("设备 %1 无法使用：%2。").arg(path, SystemText(sysErrno));
    return first + QLatin1Char('\n') + DeviceList(facts);
}

QString PermissionDenied(const QString &path, int sysErrno, const PortFacts &facts) {
    // Without a node there is no group to reason about, so only the system's text is given, with
    // EACCES in place of 0.
    const std::optional<DeviceNode> node = facts.node(path);
    if (!node)
        return QStringLiteral("没有权限访问 %1：%2。")
            .arg(path, SystemText(sysErrno != 0 ? sysErrno : EACCES));
    const QString user = facts.userName();
    const QString group = node->groupName;
    // The order of the checks matters: a login that already has the group gains nothing from
    // joining it, so this case comes first and shows the mode in octal, such as 0600. It also
    // catches a login that carries group root, ahead of the root case below.
    if (facts.loginHasGroup(node->gid))
        return QStringLiteral("没有权限打开 %1：用户 %2 在组 %3 中，但设备的权限 %4 不让该组读写。")
            .arg(path, user, group,
                 QStringLiteral("0%1").arg(node->mode & 07777, 3, 8, QLatin1Char('0')));
    // Putting an operator into the root group would give away far more than one port.
    if (node->gid == 0)
        return QStringLiteral(
                   "没有权限打开 %1：设备属于组 root，只有管理员能打开。\n"
                   "请管理员把它交给组 dialout（udev 规则 GROUP=\"dialout\", MODE=\"0660\"）。")
            .arg(path);
    if (facts.userListedInGroup(node->gid))
        return QStringLiteral("没有权限打开 %1：用户 %2 已加入组 %3，但本次登录还没有这个组。\n"
                              "请注销后重新登录。")
            .arg(path, user, group);
    // %2 and %3 each appear twice: for group dialout and user op the command reads "sudo usermod
    // -aG dialout op". The -a keeps the user's other groups.
    return QStringLiteral("没有权限打开 %1：设备属于组 %2，用户 %3 不在这个组里。\n"
                          "加入该组：sudo usermod -aG %2 %3，然后注销后重新登录。")
        .arg(path, group, user);
}

QString Busy(const QString &path, const PortFacts &facts) {
    const std::optional<DeviceNode> node = facts.node(path);
    // When the node cannot be read, the opened path stands in for the real one, so the search for
    // holders still runs.
    const QList<DeviceHolder> holders = facts.holders(path, node ? node->realPath : path);
    if (holders.isEmpty())
        return QStringLiteral("设备 %1 正被其他程序占用（找不到是哪个进程，可能属于其他用户；"
                              "sudo fuser -v %1 可以查到）。")
            .arg(path);
    QStringList names;
    QStringList advice;
    for (const DeviceHolder &h : holders) {
        names << QStringLiteral("%1（进程号 %2）").arg(h.name, QString::number(h.pid));
        // Two processes of one service share a single line of advice, though both are listed in
        // names.
        for (const KnownHolder &known : kKnownHolders) {
            const QString text = QString::fromUtf8(known.advice);
            if (h.name.startsWith(QLatin1String(known.name), Qt::CaseInsensitive) &&
                !advice.contains(text))
                advice << text;
        }
    }
    QStringList lines{QStringLiteral("设备 %1 正被其他程序占用：%2。")
                          .arg(path, names.join(QStringLiteral("、")))};
    lines << advice;
    return lines.join(QLatin1Char('\n'));
}

} // namespace

QString DescribeOpenFailure(const QString &path, OpenError error, int sysErrno,
                            const PortFacts &facts) {
    switch (error) {
    case OpenError::None:
        return {};
    case OpenError::NotFound:
        return NotFound(path, sysErrno, facts);
    case OpenError::PermissionDenied:
        return PermissionDenied(path, sysErrno, facts);
    case OpenError::Busy:
        return Busy(path, facts);
    case OpenError::AlreadyOpen:
        return QStringLiteral("串口已经打开。");
    case OpenError::SetupFailed:
        break;
    }
    // SetupFailed leaves the switch and arrives here; without an error number there is no system
    // text to quote.
    if (sysErrno == 0)
        return QStringLiteral("无法打开 %1：设备无法设置为串口。").arg(path);
    return QStringLiteral("无法打开 %1：%2。").arg(path, SystemText(sysErrno));
}

} // namespace tc
