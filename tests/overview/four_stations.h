// The core rig with the simulator holding four stations on one line: the panel's own (1,
// PV 253 SV 300), one that answers (2, PV 1010 SV 1200), none at 3 (silent), one at decimal
// point 1 (4, PV 234.5 SV 123.4); the overview's poller over them, fed the panel's own blocks
// as the panel feeds it.
#pragma once
#include "overview/overview_texts.h"
#include "overview/station_poller.h"
#include "sim/registers.h"
#include "support/core_rig.h"

#include <gtest/gtest.h>

#include <vector>

struct Sent {
    bool panel;
    uint8_t station;
    uint16_t first;
    int64_t lineUs; // when it went out (LineClockUs())
};

inline QString Column(const tc::StationReading &r, tc::OverviewColumn c) {
    return tc::OverviewRowTexts(r, r.lastReplyMs, false)[static_cast<size_t>(c)];
}

class FourStations : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(rig.sim().addController(2, 7));
        ASSERT_TRUE(rig.sim().addController(4, 8));
        rig.sim().setRegister(sim::reg::kDecimalPoint, 0);
        setAt(2, sim::reg::kDecimalPoint, 0);
        rig.sim().setRegister(sim::reg::kPV, 253);
        rig.sim().setRegister(sim::reg::kSV, 300);
        setAt(2, sim::reg::kPV, 1010);
        setAt(2, sim::reg::kSV, 1200);
        setAt(4, sim::reg::kDecimalPoint, 1);
        setAt(4, sim::reg::kPV, 2345);
        setAt(4, sim::reg::kSV, 1234);
        QObject::connect(
            &rig.core(), &tc::PanelCore::frameSent, &scope, [this](const tc::FrameSentEvent &e) {
                sent.push_back({tc::IsPanelSource(e.source), e.frame[0],
                                static_cast<uint16_t>(e.frame[2] << 8 | e.frame[3]), e.lineUs});
            });
        QObject::connect(&rig.core(), &tc::PanelCore::blockStored, &scope,
                         [this](const tc::BlockStoredEvent &e) {
                             poller.notePanelBlock(*rig.line().station(), e.block, e.image,
                                                   e.decimalPointKnown);
                         });
        QObject::connect(&poller, &tc::StationPoller::stationEvent, &scope,
                         [this](uint8_t station, bool, const QString &text) {
                             events.push_back(text);
                             eventStations.push_back(station);
                         });
        poller.setStations({
            {1, "炉1"},
            {2, "炉2"},
            {3, "炉3"},
            {4, "炉4"}
        });
    }

    void setAt(uint8_t station, int reg, uint16_t value) {
        rig.sim().withController(station, [&](sim::ControllerModel *m) { m->set(reg, value); });
    }
    const tc::StationReading &row(size_t i) const { return poller.readings()[i]; }

    CoreRig rig;
    tc::StationPoller poller{rig.line()};
    QObject scope;
    std::vector<Sent> sent;
    std::vector<QString> events;
    std::vector<uint8_t> eventStations; // the station each of events came with
};
