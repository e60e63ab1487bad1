#pragma once
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QVector>

namespace tc {

// Times as the desktop writes them, from its locale: the short date and time format with the
// seconds the short format leaves out ("12/15/26 10:02:03 AM" in en_US, "15.12.26 10:02:03"
// in de_DE).
QString LocaleDateTimeFormat(const QLocale &locale = QLocale());
QString LocaleDateTimeText(qint64 wallMs, const QLocale &locale = QLocale());
// The time axis' labels for ticks at these times (seconds since the epoch, in order): the
// time of each, with seconds only when a tick falls between whole minutes, and the date on a
// second line under the first tick and under each tick whose date differs from the one before.
QStringList TimeAxisLabels(const QVector<double> &tickSeconds, const QLocale &locale = QLocale());

} // namespace tc
