/*
 * Turns wall-clock milliseconds into a fixed-width local time text and back, and finds the local
 * day they fall on. Writing and reading share one layout of 29 characters, with the offset's sign
 * at index 23.
 */
#include "record/local_time_text.h"

#include <QDateTime>
#include <QTimeZone>

#include <cstdio>
#include <cstdlib>

namespace tc {

QByteArray LocalTimeText(int64_t wallMs) {
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(wallMs);
    const QDate d = t.date();
    const QTime c = t.time();
    const int offsetMin = t.offsetFromUtc() / 60;
    // The sign is printed on its own and the digits come from the absolute value: -210 minutes
    // gives '-', 210 / 60 = 3 and 210 % 60 = 30, so "-03:30".
    const int absMin = std::abs(offsetMin);
    char buf[40];
    const int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02d:%02d",
                                d.year(), d.month(), d.day(), c.hour(), c.minute(), c.second(),
                                c.msec(), offsetMin < 0 ? '-' : '+', absMin / 60, absMin % 60);
    return QByteArray(buf, n);
}

std::optional<int64_t> ParseLocalTimeText(const QByteArray &text) {
    // The offset is what makes the text one instant; a text without it is refused.
    if (text.size() != 29 || (text[23] != '+' && text[23] != '-'))
        return std::nullopt;
    const QDateTime t = QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs);
    if (!t.isValid())
        return std::nullopt;
    return t.toMSecsSinceEpoch();
}

QDate LocalDay(int64_t wallMs) { return QDateTime::fromMSecsSinceEpoch(wallMs).date(); }

} // namespace tc
