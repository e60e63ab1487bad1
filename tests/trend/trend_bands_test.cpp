/*
 * Feeds TrendBands short rows of hand-made samples and checks what it derives from them: the
 * stretches of time in which a lamp's status bit was set, and the marks where a running program
 * enters a segment. The constructor's three limits are in the same unit as the sample times, so
 * each expected value can be worked out from the feed. finish() is called only where a lamp is
 * still lit at the last sample.
 */
#include "trend/trend_bands.h"

#include <gtest/gtest.h>

namespace {

using tc::TrendBands;
using tc::TrendSample;

constexpr uint16_t kAl1 = 0x0800;
constexpr uint16_t kAl3 = 0x2000;
constexpr uint16_t kPro = 0x8000;
// Indexes for stretches(), not bit numbers, and not a fixed shift of them: 0 and 2 stand for bits
// 11 and 13, but 5 for bit 15.
constexpr int kLampAl1 = 0;
constexpr int kLampAl3 = 2;
constexpr int kLampPro = 5;

TrendSample State(uint16_t status, int group = 0, int segment = 0) {
    TrendSample s;
    s.statusWord = status;
    s.runGroup = group;
    s.runSegment = segment;
    return s;
}

std::vector<std::pair<double, double>> Stretches(const TrendBands &b, int lamp) {
    std::vector<std::pair<double, double>> out;
    for (const TrendBands::Stretch &s : b.stretches(lamp))
        out.emplace_back(s.from, s.to);
    return out;
}

TEST(TrendBands, ALitLampHoldsUntilTheNextSampleAndShortBreaksJoin) {
    TrendBands bands(/*join*/ 2, /*gap*/ 10, /*markSpacing*/ 0);
    const std::pair<double, uint16_t> feed[] = {
        {0,  0          },
        {1,  kAl1       },
        {2,  kAl1       },
        {3,  0          }, // AL1 1..3
        {4,  kAl1       },
        {5,  0          }, // 4..5, within 2 of 3: joined
        {20, kAl1 | kAl3}, // after a gap: the 4..5 stretch is closed
        {21, kAl3       },
        {22, kAl3       }, // AL1 20..21, AL3 20..22 (the last sample)
    };
    for (const auto &[t, status] : feed)
        bands.add(t, State(status));
    // AL3 is still lit at 22 and no later sample ends it, so its stretch needs this call to be
    // closed there.
    bands.finish();
    EXPECT_EQ(Stretches(bands, kLampAl1), (std::vector<std::pair<double, double>>{
                                              {1,  5 },
                                              {20, 21}
    }));
    EXPECT_EQ(Stretches(bands, kLampAl3), (std::vector<std::pair<double, double>>{
                                              {20, 22}
    }));
    EXPECT_TRUE(bands.stretches(kLampPro).isEmpty());
}

TEST(TrendBands, ALampLitBeforeASilenceEndsAtItsLastSample) {
    TrendBands bands(1, 10, 0);
    bands.add(0, State(kAl1));
    bands.add(5, State(kAl1));
    // 55 is over the gap of 10, so this sample closes the stretch at 5 instead of stretching it to
    // 60.
    bands.add(60, State(0)); // 55 s without a sample
    EXPECT_EQ(Stretches(bands, kLampAl1), (std::vector<std::pair<double, double>>{
                                              {0, 5}
    }));
}

TEST(TrendBands, MarksEachRunSegmentWhileTheProgramRuns) {
    // The gap of 100 keeps the feed's steps of up to 10 from counting as silences.
    TrendBands bands(1, 100, /*markSpacing*/ 5);
    const struct {
        double t;
        uint16_t status;
        int group, segment;
    } feed[] = {
        {0,  0,    1, 1}, // program stopped: no mark
        {1,  kPro, 1, 1}, // started
        {2,  kPro, 1, 1}, // no change
        {10, kPro, 1, 2}, // next segment
        {12, kPro, 1, 3}, // within 5 of the last mark: left out
        {20, kPro, 2, 1},
        {30, 0,    2, 2}, // stopped
    };
    for (const auto &f : feed)
        bands.add(f.t, State(f.status, f.group, f.segment));
    std::vector<std::tuple<double, int, int>> got;
    for (const TrendBands::Mark &m : bands.marks())
        got.emplace_back(m.key, m.runGroup, m.runSegment);
    EXPECT_EQ(got, (std::vector<std::tuple<double, int, int>>{
                       {1,  1, 1},
                       {10, 1, 2},
                       {20, 2, 1}
    }));
}

} // namespace
