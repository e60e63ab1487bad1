/*
 * Builds date and time texts from the locale's short formats, with seconds put in where wanted.
 * TimeAxisLabels() goes through the ticks twice: the first pass finds out whether seconds are
 * needed, the second writes the labels, so that one axis uses one time format.
 */
#include "trend/locale_time.h"

#include <QDateTime>
#include <QRegularExpression>

#include <cmath>

namespace tc {

namespace {

// "h:mm AP" -> "h:mm:ss AP"; a format that already shows seconds stays as it is.
QString WithSeconds(QString format) {
    if (format.contains(QLatin1Char('s')))
        return format;
    // The seconds go right behind the first run of minutes, so "H:mm" becomes "H:mm:ss"; a format
    // without minutes is returned unchanged.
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

QStringList TimeAxisLabels(const QVector<double> &tickSeconds, const QLocale &locale) {
    QList<QDateTime> times;
    times.reserve(tickSeconds.size());
    bool seconds = false;
    for (double tick : tickSeconds) {
        // Rounded, since a product just short of a whole millisecond would lose one when
        // truncated.
        times << QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(tick * 1000.0)));
        const QTime time = times.back().time();
        seconds = seconds || time.second() != 0 || time.msec() != 0;
    }
    const QString shortTime = locale.timeFormat(QLocale::ShortFormat);
    const QString timeFormat = seconds ? WithSeconds(shortTime) : shortTime;
    const QString dateFormat = locale.dateFormat(QLocale::ShortFormat);
    QStringList labels;
    labels.reserve(times.size());
    // A null date differs from that of any valid tick, so the first label gets its date.
    QDate shownDate;
    for (const QDateTime &at : times) {
        QString label = locale.toString(at, timeFormat);
        if (at.date() != shownDate) {
            label += QLatin1Char('\n') + locale.toString(at.date(), dateFormat);
            shownDate = at.date();
        }
        labels << label;
    }
    return labels;
}

} // namespace tc
