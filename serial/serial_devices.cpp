/*
 * Joins Qt's list of serial ports with the links found under /dev/serial/by-id. The links are read
 * once into a hash keyed by canonical device path, each port then looks up its own canonical path
 * there, and the result is sorted by name prefix and number. Nothing is kept between calls, so a
 * new call sees devices plugged in since.
 */
#include "serial/serial_devices.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSerialPortInfo>

#include <algorithm>

namespace tc {
namespace {

// "/dev/ttyS10" -> ("/dev/ttyS", 10), so that numbered devices sort by their number.
std::pair<QString, long long> NaturalKey(const QString &path) {
    qsizetype i = path.size();
    while (i > 0 && path.at(i - 1).isDigit())
        --i;
    const QString digits = path.mid(i);
    // No trailing digits gives -1, which sorts a bare "/dev/ttyS" before "/dev/ttyS0".
    return {path.left(i), digits.isEmpty() ? -1 : digits.toLongLong()};
}

// canonical device path -> its link in /dev/serial/by-id
QHash<QString, QString> ByIdAliases() {
    QHash<QString, QString> aliases;
    const QDir dir(QStringLiteral("/dev/serial/by-id"));
    // QDir::System is needed because the links lead to device nodes, which QDir::Files alone
    // leaves out.
    const QFileInfoList links =
        dir.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &link : links) {
        const QString target = link.canonicalFilePath();
        // A dangling link has an empty canonical path and is skipped. When two links lead to one
        // device, the first by name wins.
        if (!target.isEmpty() && !aliases.contains(target))
            aliases.insert(target, link.absoluteFilePath());
    }
    return aliases;
}

} // namespace

QList<SerialDeviceEntry> ListSerialDevices() {
    const QHash<QString, QString> aliases = ByIdAliases();
    QList<SerialDeviceEntry> out;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
        SerialDeviceEntry e;
        e.path = info.systemLocation();
        const QString canonical = QFileInfo(e.path).canonicalFilePath();
        e.byIdAlias = aliases.value(canonical.isEmpty() ? e.path : canonical);
        out.append(e);
    }
    std::sort(out.begin(), out.end(), [](const SerialDeviceEntry &a, const SerialDeviceEntry &b) {
        return NaturalKey(a.path) < NaturalKey(b.path);
    });
    return out;
}

} // namespace tc
