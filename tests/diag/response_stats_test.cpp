#include "diag/response_stats.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Response times fed as on a fake clock, in microseconds.
std::vector<int64_t> Ramp(int n, int64_t stepUs, int64_t fromUs = 0) {
    std::vector<int64_t> out;
    for (int i = 1; i <= n; ++i)
        out.push_back(fromUs + i * stepUs);
    return out;
}

std::vector<int64_t> Join(std::vector<int64_t> a, const std::vector<int64_t> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

void ExpectSummary(const tc::ResponseSummary &s, int count, int64_t min, int64_t mean, int64_t p95,
                   int64_t max) {
    EXPECT_EQ(s.count, count);
    EXPECT_EQ(s.minUs, min);
    EXPECT_EQ(s.meanUs, mean);
    EXPECT_EQ(s.p95Us, p95);
    EXPECT_EQ(s.maxUs, max);
}

TEST(ResponseTimeStats, LastHundredAndSinceOpenOverATable) {
    struct Expect {
        int count;
        int64_t min, mean, p95, max;
    };
    struct Case {
        const char *what;
        std::vector<int64_t> times;
        Expect recent;
        Expect sinceOpen;
    };
    const Case cases[] = {
        {"one answer",
         {12'345},
         {1, 12'345, 12'345, 12'345, 12'345},
         {1, 12'345, 12'345, 12'345, 12'345}},
 // 1 ms .. 100 ms: the 95th smallest of 100 is 95 ms.
        {"a ramp of 100",
         Ramp(100, 1000),
         {100, 1000, 50'500, 95'000, 100'000},
         {100, 1000, 50'500, 95'000, 100'000}},
 // Of 10 answers the nearest rank of 95 % is the 10th: the largest.
        {"ten answers",
         Ramp(10, 7000),
         {10, 7000, 38'500, 70'000, 70'000},
         {10, 7000, 38'500, 70'000, 70'000}},
 // 50 quick answers then 100 slow ones: the last 100 are all slow; since open the
  // percentile falls among the slow ones (rank 143 of 150).
        {"older answers leave the last hundred",
         Join(std::vector<int64_t>(50, 5000), std::vector<int64_t>(100, 20'000)),
         {100, 20'000, 20'000, 20'000, 20'000},
         {150, 5000, 15'000, 20'000, 20'000}},
 // Since open the percentile is the millisecond below: 95.4 ms counts as 95 ms.
        {"to the millisecond since open",
         Ramp(100, 1000, 400),
         {100, 1400, 50'900, 95'400, 100'400},
         {100, 1400, 50'900, 95'000, 100'400}},
 // Beyond the histogram's 10 s a time still counts, and the percentile stays within
  // the times seen.
        {"a time past ten seconds",
         {12'000'000, 11'000'000},
         {2, 11'000'000, 11'500'000, 12'000'000, 12'000'000},
         {2, 11'000'000, 11'500'000, 11'000'000, 12'000'000}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        tc::ResponseTimeStats stats;
        for (int64_t t : c.times)
            stats.add(t);
        const Expect &r = c.recent;
        const Expect &o = c.sinceOpen;
        ExpectSummary(stats.recent(), r.count, r.min, r.mean, r.p95, r.max);
        ExpectSummary(stats.sinceOpen(), o.count, o.min, o.mean, o.p95, o.max);
    }
}

TEST(ResponseTimeStats, OpeningThePortRestartsOnlyTheSinceOpenFigures) {
    tc::ResponseTimeStats stats;
    for (int64_t t : Ramp(20, 1000))
        stats.add(t);
    stats.restartSinceOpen();
    EXPECT_EQ(stats.sinceOpen().count, 0);
    EXPECT_EQ(stats.recent().count, 20);
    stats.add(90'000);
    ExpectSummary(stats.sinceOpen(), 1, 90'000, 90'000, 90'000, 90'000);
    EXPECT_EQ(stats.recent().maxUs, 90'000);

    stats.reset();
    EXPECT_EQ(stats.recent().count, 0);
    EXPECT_EQ(stats.sinceOpen().count, 0);
    stats.add(3000);
    ExpectSummary(stats.recent(), 1, 3000, 3000, 3000, 3000);
}

} // namespace
