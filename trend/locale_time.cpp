#include "trend/locale_time.h"

#include <QDateTime>
#include <QRegularExpression>

namespace tc {

namespace {

// "h:mm AP" -> "h:mm:ss AP"; a format that already shows seconds stays as it is.
QString WithSeconds(QString format) {
    if (format.contains(QLatin1Char('s')))
        return format;
    static const QRegularExpression minutes(QStringLiteral("m+"));
    const QRegularExpressionMatch match = minutes.match(format);
    if (match.hasMatch())
        format.insert(match.capturedEnd(), QStringLiteral(":ss"));
    return format;
}

} // namespace

QString LocaleDateTimeFormat(const QLocale &locale) {
    return locale.dateFormat(QLocale::ShortFormat) + QLatin1Char(' ') +
           WithSeconds(locale.timeFormat(QLocale::ShortFormat));
}

QString LocaleDateTimeText(qint64 wallMs, const QLocale &locale) {
    return locale.toString(QDateTime::fromMSecsSinceEpoch(wallMs), LocaleDateTimeFormat(locale));
}

QString LocaleAxisFormat(const QLocale &locale) {
    return WithSeconds(locale.timeFormat(QLocale::ShortFormat)) + QLatin1Char('\n') +
           locale.dateFormat(QLocale::ShortFormat);
}

} // namespace tc
