#include "trend/locale_time.h"

#include <QDateTime>
#include <gtest/gtest.h>

namespace {

// The short formats leave the seconds out; the trend's times must carry them in the
// locale's own order and separators.
TEST(LocaleTime, ShortDateAndTimeOfTheLocaleWithSeconds) {
    const QDateTime moment(QDate(2026, 12, 15), QTime(14, 2, 3));
    struct Case {
        QLocale::Language language;
        QLocale::Territory territory;
        const char *expected;
    };
    const Case cases[] = {
        {QLocale::English, QLocale::UnitedStates, "12/15/26 2:02:03 PM"},
        {QLocale::German,  QLocale::Germany,      "15.12.26 14:02:03"  },
        {QLocale::Chinese, QLocale::China,        "2026/12/15 14:02:03"},
    };
    for (const Case &c : cases) {
        const QLocale locale(c.language, c.territory);
        SCOPED_TRACE(locale.name().toStdString());
        const QString text = tc::LocaleDateTimeText(moment.toMSecsSinceEpoch(), locale);
        // The date part is the locale's short date, whatever its data says today.
        EXPECT_TRUE(text.startsWith(locale.toString(moment.date(), QLocale::ShortFormat)))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("2:03"))) << text.toStdString();
        EXPECT_EQ(text, QString::fromUtf8(c.expected));
    }
}

double Seconds(const QDate &date, const QTime &time) {
    return QDateTime(date, time).toMSecsSinceEpoch() / 1000.0;
}

// The time axis: the time on every tick, the date under the first tick and where it changes;
// seconds only when a tick falls between whole minutes.
TEST(LocaleTime, TimeAxisLabelsShowTheDateOnceAndWhereItChanges) {
    const QDate day(2026, 12, 15);
    const QDate next = day.addDays(1);
    for (const QLocale &locale : {QLocale(QLocale::Chinese, QLocale::China),
                                  QLocale(QLocale::English, QLocale::UnitedStates),
                                  QLocale(QLocale::German, QLocale::Germany)}) {
        SCOPED_TRACE(locale.name().toStdString());
        const QString time = locale.timeFormat(QLocale::ShortFormat);
        const QString date = locale.dateFormat(QLocale::ShortFormat);
        const auto at = [&](const QDate &d, int h, int m) {
            return locale.toString(QDateTime(d, QTime(h, m)), time);
        };
        const QStringList labels =
            tc::TimeAxisLabels({Seconds(day, QTime(23, 0)), Seconds(day, QTime(23, 30)),
                                Seconds(next, QTime(0, 0)), Seconds(next, QTime(0, 30))},
                               locale);
        const QStringList expected = {
            at(day, 23, 0) + u'\n' + locale.toString(day, date), at(day, 23, 30),
            at(next, 0, 0) + u'\n' + locale.toString(next, date), at(next, 0, 30)};
        EXPECT_EQ(labels, expected);
        EXPECT_FALSE(labels[0].contains(QStringLiteral(":00:00"))); // whole minutes: no seconds

        const QStringList seconds = tc::TimeAxisLabels(
            {Seconds(day, QTime(10, 0, 0)), Seconds(day, QTime(10, 0, 30))}, locale);
        ASSERT_EQ(seconds.size(), 2);
        EXPECT_TRUE(seconds[0].contains(QStringLiteral("10:00:00"))) << seconds[0].toStdString();
        EXPECT_TRUE(seconds[1].contains(QStringLiteral("0:30"))) << seconds[1].toStdString();
        EXPECT_FALSE(seconds[1].contains(u'\n'));
    }
    EXPECT_TRUE(tc::TimeAxisLabels({}).isEmpty());
}

} // namespace
