#pragma once
#include <QString>
#include <QStringList>

namespace tc {

// The network addresses the port box offers after the serial devices: the ones opened last,
// newest first, each once, at most kRecentAddresses.
inline constexpr int kRecentAddresses = 8;

// recent with address in front (moved there when it was already in the list).
QStringList RememberAddress(QStringList recent, const QString &address);

// Kept in the panel's settings, under [network] recent.
QStringList LoadRecentAddresses();
void SaveRecentAddresses(const QStringList &recent);

} // namespace tc
