// The overview's poller through the panel's line master, the simulator holding four stations
// on one line: the panel's own (1), one that answers (2), none at 3 (silent), one at decimal
// point 1 (4). Each row shows its own station's values; the panel keeps its poll order and
// gets a request of its own between any two of the overview's.
#include "four_stations.h"
#include "overview/overview_texts.h"
#include "support/qt_print.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

namespace {

TEST_F(FourStations, EachRowShowsItsOwnStationAndThePanelKeepsItsPollOrder) {
    rig.line().pollTimer()->start();
    poller.setPolling(true);
    ASSERT_TRUE(CoreRig::waitFor(
        [&] {
            return row(0).valuesKnown && row(1).valuesKnown && row(3).valuesKnown &&
                   row(2).missedInARow >= 1;
        },
        15'000));
    // Another round, so that the silent station is skipped at least once.
    const size_t sentBefore = sent.size();
    ASSERT_TRUE(CoreRig::waitFor([&] { return sent.size() >= sentBefore + 16; }, 15'000));
    rig.line().pollTimer()->stop();
    poller.setPolling(false);

    using C = tc::OverviewColumn;
    EXPECT_EQ(Column(row(0), C::Pv), "253");
    EXPECT_EQ(Column(row(0), C::Sv), "300");
    EXPECT_EQ(Column(row(1), C::Pv), "1010");
    EXPECT_EQ(Column(row(1), C::Sv), "1200");
    EXPECT_EQ(Column(row(3), C::Pv), "234.5") << "decimal point 1 read before the values";
    EXPECT_EQ(Column(row(3), C::Sv), "123.4");
    EXPECT_EQ(Column(row(2), C::Pv), "—");
    EXPECT_TRUE(Column(row(2), C::Link).startsWith("通讯中断"))
        << Column(row(2), C::Link).toStdString();
    EXPECT_EQ(Column(row(1), C::Link), "正常");
    EXPECT_NE(std::find(events.begin(), events.end(), QStringLiteral("站 3 通讯中断")),
              events.end());

    // The line: the overview never asks the panel's station, never two requests of its own in
    // a row, and the panel's reads go 0, 1, 2, 0, ... as without it.
    int inARow = 0, mostInARow = 0;
    std::vector<uint16_t> pollFirst;
    std::map<uint8_t, int> asked;
    for (const Sent &s : sent) {
        inARow = s.panel ? 0 : inARow + 1;
        mostInARow = std::max(mostInARow, inARow);
        if (s.panel) {
            EXPECT_EQ(s.station, 1);
            pollFirst.push_back(s.first);
        } else {
            EXPECT_NE(s.station, 1);
            ++asked[s.station];
        }
    }
    EXPECT_LE(mostInARow, 1);
    for (size_t i = 1; i < pollFirst.size(); ++i)
        EXPECT_EQ(pollFirst[i], (pollFirst[i - 1] + 20) % 60) << "poll read " << i;
    // The silent station costs one read a round at most, and is then tried less often.
    EXPECT_LT(asked[3], asked[2] / 2) << asked[3] << " reads of 3, " << asked[2] << " of 2";
}

TEST_F(FourStations, ThePanelsNewStationIsLeftToThePanelAndNoValueCrossesOver) {
    rig.line().pollTimer()->start();
    poller.setPolling(true);
    ASSERT_TRUE(CoreRig::waitFor([&] { return row(3).valuesKnown; }, 15'000));
    // The panel now polls station 4: the overview reads 1 instead, the row of 4 keeps 4's
    // values (the panel's own reads of it), and station 1's row gets 1's.
    rig.line().setStation(4);
    const size_t from = sent.size();
    ASSERT_TRUE(CoreRig::waitFor(
        [&] {
            return std::count_if(sent.begin() + static_cast<long>(from), sent.end(),
                                 [](const Sent &s) { return !s.panel && s.station == 1; }) >= 2;
        },
        15'000));
    ASSERT_TRUE(rig.pollFullCycle());
    rig.line().pollTimer()->stop();
    poller.setPolling(false);
    for (size_t i = from; i < sent.size(); ++i) {
        if (!sent[i].panel) {
            EXPECT_NE(sent[i].station, 4) << "request " << i;
        }
    }
    using C = tc::OverviewColumn;
    EXPECT_EQ(Column(row(3), C::Sv), "123.4");
    EXPECT_EQ(Column(row(0), C::Sv), "300");
}

} // namespace
