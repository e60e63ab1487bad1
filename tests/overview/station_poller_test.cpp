// The overview's poller through the panel's line master, the simulator holding four stations
// on one line: the panel's own (1), one that answers (2), none at 3 (silent), one at decimal
// point 1 (4). Each row shows its own station's values; the panel keeps its poll order and
// its rhythm while the overview fills the time between two of its reads.
#include "four_stations.h"
#include "overview/overview_texts.h"
#include "support/qt_print.h"

#include <gtest/gtest.h>

#include <QDateTime>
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

    // The line: the overview never asks the panel's station, fills the time between two of
    // the panel's reads with several of its own, and the panel's reads go 0, 1, 2, 0, ... a
    // tick apart as without it: the silent station never delays one.
    int inARow = 0, mostInARow = 0;
    std::vector<uint16_t> pollFirst;
    std::vector<int64_t> pollUs;
    std::map<uint8_t, int> asked;
    for (const Sent &s : sent) {
        inARow = s.panel ? 0 : inARow + 1;
        mostInARow = std::max(mostInARow, inARow);
        if (s.panel) {
            EXPECT_EQ(s.station, 1);
            pollFirst.push_back(s.first);
            pollUs.push_back(s.lineUs);
        } else {
            EXPECT_NE(s.station, 1);
            ++asked[s.station];
        }
    }
    EXPECT_GE(mostInARow, 2);
    for (size_t i = 1; i < pollFirst.size(); ++i) {
        EXPECT_EQ(pollFirst[i], (pollFirst[i - 1] + 20) % 60) << "poll read " << i;
        EXPECT_LT(pollUs[i] - pollUs[i - 1], 600'000) << "poll read " << i;
    }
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

// A station that answers again after a silence is "正常" only with a reading wholly from after
// its return: until its block 0 of a round of its own has come, its row stays marked and shows
// no value, never the one from before the silence; its return is said once, then.
TEST_F(FourStations, AStationComingBackShowsNoValueBeforeAWholeRoundOfItsOwn) {
    setAt(2, sim::reg::kPV, 111);
    rig.line().pollTimer()->start();
    poller.setPolling(true);
    ASSERT_TRUE(
        CoreRig::waitFor([&] { return Column(row(1), tc::OverviewColumn::Pv) == "111"; }, 15'000));
    sim::FaultSettings silent;
    silent.silent = true;
    rig.sim().setFaults(silent);
    ASSERT_TRUE(
        CoreRig::waitFor([&] { return row(1).link == tc::StationReading::Link::Silent; }, 15'000));
    setAt(2, sim::reg::kPV, 777);
    struct Seen {
        tc::StationReading::Link link;
        QString pv;
        int64_t lastReplyMs;
    };
    std::vector<Seen> seen;
    QObject::connect(&poller, &tc::StationPoller::readingChanged, &scope, [&](int index) {
        if (index == 1)
            seen.push_back(
                {row(1).link, Column(row(1), tc::OverviewColumn::Pv), row(1).lastReplyMs});
    });
    const size_t eventsBefore = events.size();
    const int64_t clearedMs = QDateTime::currentMSecsSinceEpoch();
    rig.sim().clearFaults();
    ASSERT_TRUE(CoreRig::waitFor([&] { return row(1).link == tc::StationReading::Link::Answering; },
                                 20'000));
    rig.line().pollTimer()->stop();
    poller.setPolling(false);
    // Its readings since it answered again: block 2 first, still marked and with no value,
    // then block 0 with the value of now.
    std::vector<Seen> back;
    for (const Seen &x : seen)
        if (x.lastReplyMs >= clearedMs)
            back.push_back(x);
    ASSERT_GE(back.size(), 2u);
    for (size_t i = 0; i + 1 < back.size(); ++i) {
        EXPECT_EQ(back[i].link, tc::StationReading::Link::Silent) << i;
        EXPECT_EQ(back[i].pv, "—") << i;
    }
    EXPECT_EQ(back.back().link, tc::StationReading::Link::Answering);
    EXPECT_EQ(back.back().pv, "777");
    EXPECT_EQ(std::count_if(events.begin() + static_cast<long>(eventsBefore), events.end(),
                            [](const QString &e) { return e.startsWith("站 2 通讯恢复"); }),
              1)
        << "said once, when the round is whole";
}

} // namespace
