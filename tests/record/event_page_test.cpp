// An event file read in pages from its end: the newest lines within a bound of lines and
// bytes, and pages further back that join up line for line.
#include "record/event_page.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

constexpr int64_t kT0 = 1'766'044'800'000;

// n events "event i" at one per second, written as the log writes them.
QString WriteEvents(const QTemporaryDir &dir, int n, const QByteArray &tail = {}) {
    const QString path = dir.filePath(QStringLiteral("events.log"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    for (int i = 0; i < n; ++i)
        file.write(tc::EventLine(tc::LoggedEvent{kT0 + i * 1000, tc::EventKind::Write,
                                                 QStringLiteral("event %1").arg(i)}));
    file.write(tail);
    return path;
}

int Index(const tc::LoggedEvent &e) { return e.text.mid(6).toInt(); }

TEST(EventPage, TheNewestLinesComeFirstAndPagesBackJoinUpLineForLine) {
    struct Case {
        const char *what;
        int events;
        int maxLines;
        int64_t maxBytes;
    };
    const Case cases[] = {
        {"a small file in one page",              10,   2000, 1 << 20},
        {"pages bounded by lines",                1000, 300,  1 << 20},
        {"pages bounded by bytes, cutting lines", 1000, 2000, 1000   },
        {"one line per page",                     5,    1,    1 << 20},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString path = WriteEvents(dir, c.events);
        int64_t before = -1;
        int expectedNewest = c.events - 1;
        int pages = 0;
        do {
            const tc::EventPage page = tc::ReadEventPage(path, before, c.maxLines, c.maxBytes);
            ASSERT_FALSE(page.events.empty());
            EXPECT_LE(static_cast<int>(page.events.size()), c.maxLines);
            // Oldest first, and the newest is the one before the previous page's oldest.
            EXPECT_EQ(Index(page.events.back()), expectedNewest);
            for (size_t i = 1; i < page.events.size(); ++i)
                EXPECT_EQ(Index(page.events[i]), Index(page.events[i - 1]) + 1);
            expectedNewest = Index(page.events.front()) - 1;
            ASSERT_LT(page.fromOffset, before < 0 ? INT64_MAX : before);
            before = page.fromOffset;
            ++pages;
        } while (before > 0 && pages < 10000);
        EXPECT_EQ(expectedNewest, -1) << "every line read, none twice";
    }
}

TEST(EventPage, ALineBeingWrittenWaitsAndAMissingFileGivesNothing) {
    QTemporaryDir dir;
    const QString path = WriteEvents(dir, 3, "1766044803000\twrite\t0\thalf a li");
    const tc::EventPage page = tc::ReadEventPage(path);
    ASSERT_EQ(page.events.size(), 3u);
    EXPECT_EQ(Index(page.events.back()), 2);
    EXPECT_EQ(page.fromOffset, 0);
    EXPECT_TRUE(tc::ReadEventPage(dir.filePath(QStringLiteral("none.log"))).events.empty());
}

} // namespace
