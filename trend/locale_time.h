#pragma once
#include <QLocale>
#include <QString>

namespace tc {

// Times as the desktop writes them, from its locale: the short date and time format with the
// seconds the short format leaves out ("12/15/26 10:02:03 AM" in en_US, "15.12.26 10:02:03"
// in de_DE).
QString LocaleDateTimeFormat(const QLocale &locale = QLocale());
QString LocaleDateTimeText(qint64 wallMs, const QLocale &locale = QLocale());
// The time axis' labels: the time with seconds, the date on a second line.
QString LocaleAxisFormat(const QLocale &locale = QLocale());

} // namespace tc
