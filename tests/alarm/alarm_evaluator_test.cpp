// The sources of one station worked out from its readings with time passed in: the status
// word's bits, communication lost, and the panel's limits with their deadband and on-delay.
#include "alarm/alarm_book.h"
#include "alarm/alarm_evaluator.h"
#include "sim/controller_model.h"
#include "sim/registers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using tc::AlarmSource;

tc::AlarmReading Reading(uint16_t status, double pv = 25.0, double sv = 30.0) {
    tc::AlarmReading r;
    r.station = 3;
    r.polled = true;
    r.statusKnown = true;
    r.status = status;
    r.valuesKnown = true;
    r.pv = pv;
    r.sv = sv;
    r.decimalPoint = 1;
    return r;
}

TEST(AlarmEvaluator, TakesTheControllersAlarmsAndEachErrorTextFromTheStatusWord) {
    struct Case {
        uint16_t status;
        std::vector<AlarmSource> active;
    };
    const Case cases[] = {
        {0x0000, {}                                                       },
        {0x0800, {AlarmSource::AL1}                                       },
        {0x3000, {AlarmSource::AL2, AlarmSource::AL3}                     },
 // The PV display shows only the highest error; each bit is an alarm of its own.
        {0x0005, {AlarmSource::INIE, AlarmSource::UUUL}                   },
        {0x0021, {AlarmSource::RAMF, AlarmSource::INIE}                   },
        {0x001A, {AlarmSource::CJCE, AlarmSource::nnnl, AlarmSource::AdcF}},
 // AT, MAN and PRO are lamps, not alarms.
        {0xC400, {}                                                       },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        tc::AlarmEvaluator ev;
        const tc::AlarmConditions out = ev.evaluate(Reading(c.status), 1000);
        for (const tc::AlarmSourceInfo &i : tc::kAlarmSources) {
            if (!i.mask)
                continue;
            const bool want =
                std::find(c.active.begin(), c.active.end(), i.source) != c.active.end();
            EXPECT_EQ(out.at(i.source), want) << i.key;
        }
    }
    tc::AlarmReading unknown = Reading(0x0800);
    unknown.statusKnown = false;
    tc::AlarmEvaluator ev;
    EXPECT_FALSE(ev.evaluate(unknown, 0).at(AlarmSource::AL1).has_value())
        << "without a status word the alarm stays as it is";
}

TEST(AlarmEvaluator, CommunicationIsLostAfterItsTimeWithoutAReplyWhilePolled) {
    tc::AlarmSettings settings;
    settings.commLostS = 10;
    tc::AlarmEvaluator ev;
    ev.setSettings(settings);
    tc::AlarmReading r = Reading(0);
    r.lastReplyMs = 100'000;
    EXPECT_EQ(ev.evaluate(r, 100'000).at(AlarmSource::CommLost), false);
    EXPECT_EQ(ev.evaluate(r, 105'000).at(AlarmSource::CommLost), false);
    EXPECT_EQ(ev.evaluate(r, 109'999).at(AlarmSource::CommLost), false);
    EXPECT_EQ(ev.evaluate(r, 110'000).at(AlarmSource::CommLost), true);
    r.polled = false;
    EXPECT_EQ(ev.evaluate(r, 200'000).at(AlarmSource::CommLost), false)
        << "a station nobody polls is not lost";
    // Polling starts again: the time counts from then, not from the old reply.
    r.polled = true;
    EXPECT_EQ(ev.evaluate(r, 300'000).at(AlarmSource::CommLost), false);
    EXPECT_EQ(ev.evaluate(r, 309'000).at(AlarmSource::CommLost), false);
    EXPECT_EQ(ev.evaluate(r, 310'000).at(AlarmSource::CommLost), true);
    // A station that never answered since polling began.
    tc::AlarmReading never = Reading(0);
    never.station = 9;
    EXPECT_EQ(ev.evaluate(never, 400'000).at(AlarmSource::CommLost), false);
    EXPECT_EQ(ev.evaluate(never, 410'000).at(AlarmSource::CommLost), true);
}

tc::AlarmSettings Limits() {
    tc::AlarmSettings s;
    tc::StationAlarmSettings st;
    st.station = 3;
    st.pvHigh = {true, 100.0, 2.0, 10};
    st.pvLow = {true, 20.0, 1.0, 5};
    st.deviation = {true, 15.0, 3.0, 0};
    s.stations.push_back(st);
    return s;
}

TEST(AlarmEvaluator, LimitsWaitTheirOnDelayAndClearOnlyPastTheDeadband) {
    tc::AlarmEvaluator ev;
    ev.setSettings(Limits());
    struct Step {
        int64_t ms;
        double pv;
        bool high;
    };
    const Step steps[] = {
        {0,      99.0,  false},
        {1000,   100.5, false}, // past the limit: the on-delay starts
        {10'999, 101.0, false},
        {11'000, 101.0, true }, // 10 s past it
        {12'000, 99.0,  true }, // back below, within the deadband
        {13'000, 98.1,  true },
        {14'000, 97.9,  false}, // below 100 - 2
        {15'000, 100.1, false}, // past again: a new on-delay
        {20'000, 99.9,  false}, // dipped back: the delay starts again
        {21'000, 100.1, false},
        {30'999, 100.1, false},
        {31'000, 100.1, true },
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.ms);
        tc::AlarmReading r = Reading(0, s.pv, s.pv);
        EXPECT_EQ(ev.evaluate(r, s.ms).at(AlarmSource::PvHigh), s.high);
    }
}

TEST(AlarmEvaluator, LowLimitAndDeviationFromTheSetValue) {
    tc::AlarmEvaluator ev;
    ev.setSettings(Limits());
    EXPECT_EQ(ev.evaluate(Reading(0, 19.0, 19.0), 0).at(AlarmSource::PvLow), false);
    EXPECT_EQ(ev.evaluate(Reading(0, 19.0, 19.0), 5000).at(AlarmSource::PvLow), true);
    EXPECT_EQ(ev.evaluate(Reading(0, 20.5, 20.5), 6000).at(AlarmSource::PvLow), true);
    EXPECT_EQ(ev.evaluate(Reading(0, 21.5, 21.5), 7000).at(AlarmSource::PvLow), false);
    // Deviation: band 15, no on-delay, deadband 3; either side of SV.
    EXPECT_EQ(ev.evaluate(Reading(0, 50.0, 65.0), 8000).at(AlarmSource::Deviation), false);
    EXPECT_EQ(ev.evaluate(Reading(0, 49.0, 65.0), 9000).at(AlarmSource::Deviation), true);
    EXPECT_EQ(ev.evaluate(Reading(0, 53.0, 65.0), 10'000).at(AlarmSource::Deviation), true);
    EXPECT_EQ(ev.evaluate(Reading(0, 53.5, 65.0), 11'000).at(AlarmSource::Deviation), false);
    EXPECT_EQ(ev.evaluate(Reading(0, 81.0, 65.0), 12'000).at(AlarmSource::Deviation), true);
    // Off (another station): clear whatever PV does; no values: unknown.
    tc::AlarmReading other = Reading(0, 500.0, 0.0);
    other.station = 4;
    EXPECT_EQ(ev.evaluate(other, 0).at(AlarmSource::PvHigh), false);
    tc::AlarmReading noValues = Reading(0);
    noValues.valuesKnown = false;
    EXPECT_FALSE(ev.evaluate(noValues, 13'000).at(AlarmSource::PvLow).has_value());
}

// A PV noisy around the high limit (100.8 ± 1.5, a small deadband of 0.5 and an on-delay of
// 3 s, a reading every 0.5 s for an hour) rises past the limit and falls back below its
// deadband hundreds of times, and raises at most one alarm per on-delay: never two within 3 s.
TEST(AlarmEvaluator, ChatteringPvRaisesAtMostOneAlarmPerOnDelay) {
    tc::AlarmSettings settings;
    tc::StationAlarmSettings st;
    st.station = 3;
    st.pvHigh = {true, 100.0, 0.5, 3};
    settings.stations.push_back(st);
    tc::AlarmEvaluator ev;
    ev.setSettings(settings);
    tc::AlarmBook book;
    int raises = 0;
    int64_t lastRaiseMs = -1'000'000;
    int64_t shortestGapMs = INT64_MAX;
    QObject::connect(&book, &tc::AlarmBook::transition, [&](const tc::AlarmTransition &t) {
        if (t.key.source == AlarmSource::PvHigh && t.to == tc::AlarmState::ActiveUnacked) {
            ++raises;
            shortestGapMs = std::min(shortestGapMs, t.wallMs - lastRaiseMs);
            lastRaiseMs = t.wallMs;
        }
    });
    int crossings = 0;
    bool above = false;
    uint32_t seed = 12345;
    const int64_t hourMs = 3'600'000;
    for (int64_t ms = 0; ms < hourMs; ms += 500) {
        seed = seed * 1664525u + 1013904223u;
        const double noise = (static_cast<double>(seed >> 8) / (1u << 24)) * 3.0 - 1.5;
        const double pv = 100.8 + noise;
        crossings += (pv > 100.0) != above ? 1 : 0;
        above = pv > 100.0;
        book.take(ev.evaluate(Reading(0, pv, pv), ms), ms);
    }
    EXPECT_GT(crossings, 1000) << "the noise crosses the limit often";
    EXPECT_GE(raises, 2) << "and falls below the deadband now and then";
    EXPECT_LE(raises, hourMs / 3000);
    EXPECT_GE(shortestGapMs, 3000);
    EXPECT_LT(raises, crossings / 10) << "far fewer alarms than crossings";
}

} // namespace

namespace {

// The same with the simulator's own noise (its default, a standard deviation of 0.6 in
// register units) on a controller holding PV at SV 300, the panel's high limit at 300 with a
// deadband of 0.5 and an on-delay of 2 s, a reading every 0.5 s for an hour of process time.
TEST(AlarmEvaluator, TheSimulatorsNoiseAroundALimitRaisesAtMostOneAlarmPerOnDelay) {
    sim::ControllerModel model(11);
    model.set(sim::reg::kDecimalPoint, 0);
    model.set(sim::reg::kSV, 300);
    model.set(sim::reg::kPV, 300);
    tc::AlarmSettings settings;
    tc::StationAlarmSettings st;
    st.station = 3;
    st.pvHigh = {true, 300.0, 0.5, 2};
    settings.stations.push_back(st);
    tc::AlarmEvaluator ev;
    ev.setSettings(settings);
    tc::AlarmBook book;
    std::vector<int64_t> raised;
    QObject::connect(&book, &tc::AlarmBook::transition, [&](const tc::AlarmTransition &t) {
        if (t.to == tc::AlarmState::ActiveUnacked)
            raised.push_back(t.wallMs);
    });
    int beyond = 0;
    const int64_t hourMs = 3'600'000;
    for (int64_t ms = 0; ms < hourMs; ms += 500) {
        model.step(0.5);
        const double pv = static_cast<int16_t>(model.value(sim::reg::kPV));
        beyond += pv > 300.0 ? 1 : 0;
        tc::AlarmReading r;
        r.station = 3;
        r.polled = true;
        r.lastReplyMs = ms;
        r.valuesKnown = true;
        r.pv = pv;
        r.sv = 300.0;
        book.take(ev.evaluate(r, ms), ms);
    }
    EXPECT_GT(beyond, 500) << "the noise takes PV past the limit often";
    ASSERT_FALSE(raised.empty());
    EXPECT_LE(static_cast<int64_t>(raised.size()), hourMs / 2000);
    for (size_t i = 1; i < raised.size(); ++i)
        EXPECT_GE(raised[i] - raised[i - 1], 2000);
    EXPECT_LT(static_cast<int>(raised.size()), beyond / 10);
}

} // namespace
