// The trend of each overview station, fed a stream of readings as the poller gives them.
#include "overview/station_poller.h"
#include "trend/station_trends.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using tc::StationReading;
using tc::StationTrends;

constexpr qint64 kT0 = 1'800'000'000'000; // a wall time in ms

// The readings of one station as the poller keeps them: each answered round counts its block 0.
class Station {
  public:
    explicit Station(uint8_t station) { m_r.id = {station, QStringLiteral("炉")}; }
    // A round answered at ms: block 2 with decimalPoint, then block 0 with the values.
    const StationReading &answer(qint64 ms, int16_t pv, int16_t sv, int16_t outl, int decimalPoint,
                                 uint16_t status = 0) {
        m_r.link = StationReading::Link::Answering;
        m_r.missedInARow = 0;
        m_r.lastReplyMs = ms;
        m_r.statusKnown = true;
        m_r.status = status;
        m_r.decimalPoint = decimalPoint;
        m_r.pv = pv;
        m_r.sv = sv;
        m_r.outl = outl;
        m_r.valuesKnown = true;
        ++m_r.valueReadings;
        return m_r;
    }
    // A read left unanswered: the values stay those of the last answer.
    const StationReading &miss() {
        m_r.link = StationReading::Link::Silent;
        ++m_r.missedInARow;
        return m_r;
    }
    const StationReading &reading() const { return m_r; }

  private:
    StationReading m_r;
};

std::vector<bool> Gaps(const tc::TrendHistory &h) {
    std::vector<bool> out;
    for (size_t i = 0; i < h.size(); ++i)
        out.push_back(h.at(i).gapBefore);
    return out;
}

TEST(StationTrends, EachStationsSamplesCarryItsValuesWithTheDecimalPointOfTheirRound) {
    StationTrends trends;
    trends.setStations({
        {2, "炉2"},
        {4, "炉4"}
    });
    QSignalSpy added(&trends, &StationTrends::sampleAdded);
    Station two(2), four(4), five(5);
    trends.noteReading(two.answer(kT0, 1010, 1200, 455, 0, 0x0800));
    trends.noteReading(four.answer(kT0 + 500, 2345, 1234, 1000, 1));
    trends.noteReading(four.reading()); // the same reading again (a block 2 of the next round)
    trends.noteReading(five.answer(kT0 + 600, 1, 1, 1, 0)); // not listed
    StationReading noValues = Station(2).reading();         // a round without block 0
    noValues.valueReadings = 5;
    trends.noteReading(noValues);
    // The decimal point changes between two rounds: each sample keeps its own round's.
    trends.noteReading(four.answer(kT0 + 2500, 2345, 1234, 1000, 0));

    ASSERT_EQ(added.count(), 3);
    const tc::TrendHistory *h2 = trends.history(2);
    const tc::TrendHistory *h4 = trends.history(4);
    ASSERT_TRUE(h2 && h4);
    EXPECT_EQ(trends.history(5), nullptr);
    ASSERT_EQ(h2->size(), 1u);
    EXPECT_EQ(h2->at(0).wallMs, kT0);
    EXPECT_EQ(h2->at(0).pv, 1010);
    EXPECT_EQ(h2->at(0).sv, 1200);
    EXPECT_DOUBLE_EQ(h2->at(0).out, 45.5);
    EXPECT_EQ(h2->at(0).statusWord, 0x0800);
    ASSERT_EQ(h4->size(), 2u);
    EXPECT_DOUBLE_EQ(h4->at(0).pv, 234.5);
    EXPECT_DOUBLE_EQ(h4->at(0).sv, 123.4);
    EXPECT_EQ(h4->at(0).decimalPoint, 1);
    EXPECT_EQ(h4->at(1).pv, 2345);
    EXPECT_EQ(h4->at(1).decimalPoint, 0);
}

// Where a station's curve breaks: after a read it left unanswered, and after a pause of more
// than three of its usual intervals (at least 10 s), never for a slow round that is usual.
TEST(StationTrends, ACurveBreaksWhereItsStationWasSilentOrNotReadOnly) {
    struct Case {
        const char *what;
        size_t listed;
        std::vector<qint64> answersAtS; // -1: a read left unanswered
        std::vector<bool> gaps;
        size_t listedLater = 0; // the list's length from the fourth answer on (0: unchanged)
    };
    const Case cases[] = {
        {"rounds of 1 s", 2, {0, 1, 2, 3}, {false, false, false, false}},
        {"a miss between two answers", 2, {0, 1, -1, 4, 5}, {false, false, true, false}},
        {"two misses, then back", 2, {0, 1, -1, -1, 9, 10}, {false, false, true, false}},
        {"32 stations: a round of 31 s is usual",
         32, {0, 31, 62, 93},
         {false, false, false, false}},
        {"the overview stopped for ten minutes",
         2, {0, 1, 2, 602, 603},
         {false, false, false, true, false}},
        {"a round three times slower than usual",
         4, {0, 4, 8, 21, 25},
         {false, false, false, true, false}},
        {"the list grew from 2 to 32",
         2, {0, 1, 2, 33, 64, 95},
         {false, false, false, true, false, false},
         32},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        StationTrends trends;
        std::vector<tc::OverviewStation> list;
        for (size_t i = 0; i < c.listed; ++i)
            list.push_back({static_cast<uint8_t>(i + 1), {}});
        trends.setStations(list);
        Station s(1);
        for (size_t i = 0; i < c.answersAtS.size(); ++i) {
            if (i == 3 && c.listedLater) {
                for (size_t n = c.listed; n < c.listedLater; ++n)
                    list.push_back({static_cast<uint8_t>(n + 1), {}});
                trends.setStations(list);
            }
            const qint64 at = c.answersAtS[i];
            trends.noteReading(at < 0 ? s.miss() : s.answer(kT0 + at * 1000, 100, 100, 0, 0));
        }
        EXPECT_EQ(Gaps(*trends.history(1)), c.gaps);
    }
}

TEST(StationTrends, KeepsTheLast24HoursPerStationAndDropsAStationTakenOffTheList) {
    StationTrends trends;
    trends.setStations({
        {2, "炉2"},
        {3, "炉3"}
    });
    Station two(2), three(3);
    constexpr qint64 kHourMs = 3600 * 1000;
    for (qint64 hour = 0; hour <= 30; ++hour)
        trends.noteReading(two.answer(kT0 + hour * kHourMs, 1, 1, 1, 0));
    trends.noteReading(three.answer(kT0, 7, 7, 7, 0));
    EXPECT_EQ(trends.history(2)->size(), 25u) << "hours 6 .. 30";
    EXPECT_EQ(trends.history(2)->at(0).wallMs, kT0 + 6 * kHourMs);

    QSignalSpy changed(&trends, &StationTrends::stationsChanged);
    trends.setStations({
        {3, "三区"},
        {6, "炉6"  }
    });
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(trends.history(2), nullptr);
    ASSERT_NE(trends.history(3), nullptr);
    EXPECT_EQ(trends.history(3)->size(), 1u) << "a renamed station keeps its history";
    EXPECT_EQ(trends.history(6)->size(), 0u);
    EXPECT_EQ(trends.stations()[0].name, "三区");
}

} // namespace
