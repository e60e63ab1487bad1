/*
 * Checks how TrendHistory keeps its samples in time order and finds them again, and how it makes
 * them from the panel's stored blocks. Live samples come in through AddSample() or the blockStored
 * slot, a record file's through LoadSamples(); both parts are read through one index, the loaded
 * ones first. Times are wall milliseconds counted from one fixed base, so the outcome doesn't
 * depend on the clock of the machine running the tests.
 */
#include "core/panel_core.h"
#include "trend/trend_history.h"

#include <gtest/gtest.h>

namespace {

using tc::TrendHistory;
using tc::TrendSample;

constexpr qint64 kT0 = 1'800'000'000'000; // a wall time in ms
constexpr qint64 kHourMs = 3600 * 1000;

TrendSample At(qint64 ms, double pv = 0) {
    TrendSample s;
    s.wallMs = ms;
    s.pv = pv;
    return s;
}

std::vector<qint64> Times(const TrendHistory &h) {
    std::vector<qint64> t;
    for (size_t i = 0; i < h.size(); ++i)
        t.push_back(h.at(i).wallMs);
    return t;
}

TEST(TrendHistory, KeepsTheLast24HoursOfLiveSamples) {
    TrendHistory h;
    for (qint64 hour = 0; hour <= 30; ++hour)
        h.AddSample(At(kT0 + hour * kHourMs));
    ASSERT_EQ(h.size(), 25u); // hours 6 .. 30: exactly 24 h back from the newest is kept
    EXPECT_EQ(h.at(0).wallMs, kT0 + 6 * kHourMs);
    EXPECT_EQ(h.at(24).wallMs, kT0 + 30 * kHourMs);
}

TEST(TrendHistory, AClockSetBackDropsTheSamplesAfterTheNewOne) {
    TrendHistory h;
    for (qint64 s : {0, 10, 20, 30})
        h.AddSample(At(kT0 + s * 1000));
    // 15 s is earlier than the stored 20 s and 30 s, so both go and the times keep rising, which a
    // search by time relies on.
    h.AddSample(At(kT0 + 15 * 1000));
    EXPECT_EQ(Times(h), (std::vector<qint64>{kT0, kT0 + 10'000, kT0 + 15'000}));
}

TEST(TrendHistory, ALoadedFileComesBeforeTheLiveSamplesAndKeepsOnlyWhatIsEarlier) {
    TrendHistory h;
    h.AddSample(At(kT0 + 100));
    h.AddSample(At(kT0 + 200));
    // Unordered rows, two of them overlapping the live part.
    h.LoadSamples({At(kT0 + 50), At(kT0 - 10), At(kT0 + 150), At(kT0 + 100), At(kT0 - 20)});
    // The first live sample is at +100, so +150 and also +100 itself are dropped from the file;
    // the three earlier rows remain, sorted.
    EXPECT_EQ(h.loadedCount(), 3u);
    EXPECT_EQ(Times(h), (std::vector<qint64>{kT0 - 20, kT0 - 10, kT0 + 50, kT0 + 100, kT0 + 200}));
    // Another file replaces the first.
    h.LoadSamples({At(kT0 - 5)});
    // Only the loaded part is replaced; the two live samples stay.
    EXPECT_EQ(Times(h), (std::vector<qint64>{kT0 - 5, kT0 + 100, kT0 + 200}));
}

TEST(TrendHistory, FindsTheFirstSampleAtATimeAndTheNearestOne) {
    TrendHistory h;
    h.LoadSamples({At(kT0 - 1000, 1)});
    for (qint64 ms : {0, 1000, 2000})
        h.AddSample(At(kT0 + ms, static_cast<double>(ms)));
    struct Case {
        qint64 ms;
        // Index of the first sample at or after ms. Past the last sample it equals size(), here 4,
        // so it must be checked before it is passed to at().
        size_t lower;
        // The closer neighbour on either side: +400 gives the sample at 0, +600 the one at +1000,
        // though both have lower index 2.
        qint64 nearest;
    };
    const Case cases[] = {
        {kT0 - 5000, 0, kT0 - 1000},
        {kT0 - 1000, 0, kT0 - 1000},
        {kT0 - 400,  1, kT0       },
        {kT0 + 400,  2, kT0       },
        {kT0 + 600,  2, kT0 + 1000},
        {kT0 + 2000, 3, kT0 + 2000},
        {kT0 + 9000, 4, kT0 + 2000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ms - kT0);
        EXPECT_EQ(h.lowerIndex(c.ms), c.lower);
        ASSERT_NE(h.nearest(c.ms), nullptr);
        EXPECT_EQ(h.nearest(c.ms)->wallMs, c.nearest);
    }
    EXPECT_EQ(TrendHistory().nearest(kT0), nullptr);
}

// Block 0 carries PV, SV and OUTL; the divisor is the image's decimal point at that moment.
TEST(TrendHistory, EachStoredBlockZeroIsASampleScaledByItsDecimalPoint) {
    // The events are emitted by hand below, so the core only serves as the sender of the signal.
    tc::PanelCore core{nullptr};
    TrendHistory h;
    QObject::connect(&core, &tc::PanelCore::blockStored, &h, &TrendHistory::blockStored);
    struct Case {
        int block;
        uint8_t decimalPoint;
        int16_t pv, sv, outl;
        double expectPv, expectSv, expectOut;
    };
    // Only decimal point 1 divides PV and SV by ten; 0 and 2 leave them whole. OUTL is in tenths
    // whatever the decimal point, so 1000 gives 100.0 with decimal point 0.
    const Case cases[] = {
        {0, 1, 1234, -56, 456,  123.4, -5.6, 45.6 },
        {0, 0, 1234, 250, 1000, 1234,  250,  100.0},
        {0, 2, 300,  301, 0,    300,   301,  0    },
        {1, 1, 999,  999, 999,  0,     0,    0    }, // not a block 0: no sample
        {2, 1, 999,  999, 999,  0,     0,    0    },
    };
    qint64 ms = kT0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.block * 10 + c.decimalPoint);
        const size_t before = h.size();
        tc::BlockStoredEvent event;
        // Time moves on for each event, skipped blocks included, so no sample is dropped as a
        // clock set back.
        event.wallMs = ++ms;
        event.block = c.block;
        event.image.DecimalPoint = c.decimalPoint;
        event.image.PV = c.pv;
        event.image.SV = c.sv;
        event.image.OUTL = c.outl;
        event.image.StatusWord = 0x8800;
        event.image.RunGroup = 2;
        event.image.RunSegment = 5;
        // Sender and receiver live in one thread, so the slot has run by the time this returns and
        // the size can be checked at once.
        emit core.blockStored(event);
        if (c.block != 0) {
            EXPECT_EQ(h.size(), before);
            continue;
        }
        ASSERT_EQ(h.size(), before + 1);
        const TrendSample &s = h.at(h.size() - 1);
        EXPECT_EQ(s.wallMs, ms);
        EXPECT_DOUBLE_EQ(s.pv, c.expectPv);
        EXPECT_DOUBLE_EQ(s.sv, c.expectSv);
        EXPECT_DOUBLE_EQ(s.out, c.expectOut);
        EXPECT_EQ(s.statusWord, 0x8800);
        EXPECT_EQ(s.runGroup, 2);
        EXPECT_EQ(s.runSegment, 5);
        EXPECT_EQ(s.decimalPoint, c.decimalPoint);
    }
}

} // namespace
