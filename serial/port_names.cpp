#include "serial/port_names.h"

namespace tc {
namespace {

// n of "COMn" when the text has that form with n >= 1 and no leading zero; 0 otherwise.
int ComNumber(const QString &name) {
    if (name.size() < 4 || !name.startsWith(QLatin1String("COM"), Qt::CaseInsensitive))
        return 0;
    const QString digits = name.mid(3);
    if (digits.front() == QLatin1Char('0'))
        return 0;
    for (QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
    }
    bool ok = false;
    const int n = digits.toInt(&ok);
    return ok ? n : 0;
}

} // namespace

QString DevicePathForPortName(const QString &name) {
    if (name.isEmpty())
        return QString();
    // A network address (tcp://host:port ...) names no device: it stands as typed.
    if (name.startsWith(QLatin1Char('/')) || name.contains(QLatin1String("://")))
        return name;
    if (const int n = ComNumber(name); n >= 1)
        return QStringLiteral("/dev/ttyS%1").arg(n - 1);
    return QStringLiteral("/dev/") + name;
}

} // namespace tc
