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

} // namespace
