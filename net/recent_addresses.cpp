/*
 * Keeps a short, newest-first list of network addresses in the panel's QSettings; RememberAddress
 * changes just the copy passed to it, so its result lasts only once SaveRecentAddresses gets it.
 */
#include "net/recent_addresses.h"

#include "net/net_address.h"

#include <QSettings>

namespace tc {
namespace {

const QString kKey = QStringLiteral("network/recent");

QSettings Store() { return QSettings(QStringLiteral("tcpanel"), QStringLiteral("tcpanel")); }

} // namespace

QStringList RememberAddress(QStringList recent, const QString &address) {
    // Removing before prepending keeps the address single: A B C with C opened again gives C A B,
    // still three long.
    recent.removeAll(address);
    recent.prepend(address);
    while (recent.size() > kRecentAddresses)
        recent.removeLast();
    return recent;
}

QStringList LoadRecentAddresses() {
    QStringList recent;
    // Only what still reads as an address: a hand-edited file may hold anything.
    for (const QString &a : Store().value(kKey).toStringList()) {
        if (ParseNetAddress(a) && !recent.contains(a) && recent.size() < kRecentAddresses)
            recent << a;
    }
    return recent;
}

void SaveRecentAddresses(const QStringList &recent) {
    QSettings s = Store();
    s.setValue(kKey, recent);
}

} // namespace tc
