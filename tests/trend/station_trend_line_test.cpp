// The trend of the overview's stations end to end: the simulator holds three controllers on
// one pseudo-terminal line (1, the panel's own, PV 253 at decimal point 0; 2, PV 1010 at
// decimal point 0; 4, PV 2345 at decimal point 1) and nobody answers at 3. The overview's
// poller reads them through the panel's line master; the trend window draws the chosen
// station, switched while the samples come in.
#include "overview/station_poller.h"
#include "sim/registers.h"
#include "support/core_rig.h"
#include "trend/station_picker.h"
#include "trend/station_trends.h"
#include "trend/trend_window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

namespace {

using tc::StationPicker;

std::set<double> ShownPv(const tc::TrendWindow &window) {
    std::set<double> out;
    const QCPGraph *g = window.chart()->graph(tc::TrendCurve::Pv);
    for (auto it = g->data()->constBegin(); it != g->data()->constEnd(); ++it)
        if (!std::isnan(it->value))
            out.insert(it->value);
    return out;
}

TEST(StationTrendLine, EachStationsCurveHoldsItsOwnValuesWhicheverIsChosen) {
    CoreRig rig;
    ASSERT_TRUE(rig.sim().addController(2, 7));
    ASSERT_TRUE(rig.sim().addController(4, 8));
    const auto setAt = [&](uint8_t station, int reg, uint16_t value) {
        rig.sim().withController(station, [&](sim::ControllerModel *m) { m->set(reg, value); });
    };
    rig.sim().setRegister(sim::reg::kDecimalPoint, 0);
    rig.sim().setRegister(sim::reg::kPV, 253);
    setAt(2, sim::reg::kDecimalPoint, 0);
    setAt(2, sim::reg::kPV, 1010);
    setAt(4, sim::reg::kDecimalPoint, 1);
    setAt(4, sim::reg::kPV, 2345);

    // The panel's services as the panel makes them: its own history, the poller with the
    // panel's own blocks, and the stations' trends.
    tc::TrendHistory own;
    QObject::connect(&rig.core(), &tc::PanelCore::blockStored, &own,
                     &tc::TrendHistory::blockStored);
    tc::StationPoller poller(rig.line());
    QObject::connect(
        &rig.core(), &tc::PanelCore::blockStored, &poller, [&](const tc::BlockStoredEvent &e) {
            poller.notePanelBlock(*rig.line().station(), e.block, e.image, e.decimalPointKnown);
        });
    poller.setStations({
        {1, "炉1"},
        {2, "炉2"},
        {3, "炉3"},
        {4, "炉4"}
    });
    tc::StationTrends trends;
    trends.listenTo(poller);
    tc::TrendWindow window(&own, QFont());
    window.setStationTrends(&trends, [&] { return rig.line().station(); });
    window.show();

    // What each choice may show: the station's own PV as the panel would show it.
    const std::map<int, std::set<double>> values = {
        {StationPicker::kOwn, {253}  },
        {1,                   {253}  },
        {2,                   {1010} },
        {3,                   {}     },
        {4,                   {234.5}},
    };
    const int order[] = {4, 2, 3, StationPicker::kOwn, 1, 2, 4};
    size_t next = 0;
    int checks = 0;
    std::vector<std::string> wrong;
    // After every sample of any station (the window has drawn it by then), the curve shown
    // holds the chosen station's values only; then the choice moves on.
    const auto check = [&] {
        const int chosen = window.stationPicker()->chosen();
        for (double v : ShownPv(window))
            if (!values.at(chosen).count(v))
                wrong.push_back("PV " + std::to_string(v) + " under " + std::to_string(chosen));
        ++checks;
        window.stationPicker()->choose(order[next++ % std::size(order)]);
    };
    QObject::connect(&trends, &tc::StationTrends::sampleAdded, &window, check);
    QObject::connect(&own, &tc::TrendHistory::sampleAdded, &window, check);

    rig.line().pollTimer()->start();
    poller.setPolling(true);
    ASSERT_TRUE(CoreRig::waitFor(
        [&] {
            // The overview's stations fill the line between two of the panel's reads, so
            // the panel's own station is waited for too.
            return trends.history(2)->size() >= 3 && trends.history(4)->size() >= 3 &&
                   poller.readings()[2].missedInARow >= 1 && trends.history(1)->size() >= 1 &&
                   checks >= 8;
        },
        20'000));
    rig.line().pollTimer()->stop();
    poller.setPolling(false);

    EXPECT_TRUE(wrong.empty()) << wrong.front();
    EXPECT_GE(checks, 8);
    EXPECT_EQ(trends.history(3)->size(), 0u);
    for (uint8_t station : {1, 2, 4}) {
        SCOPED_TRACE(int{station});
        const tc::TrendHistory &h = *trends.history(station);
        ASSERT_GE(h.size(), 1u);
        for (size_t i = 0; i < h.size(); ++i) {
            EXPECT_TRUE(values.at(station).count(h.at(i).pv)) << h.at(i).pv;
            EXPECT_EQ(h.at(i).decimalPoint, station == 4 ? 1 : 0);
        }
    }
    // Shown alone, station 4's curve carries one decimal.
    window.stationPicker()->choose(4);
    EXPECT_EQ(ShownPv(window), std::set<double>{234.5});
    EXPECT_EQ(window.chart()->yAxis->numberPrecision(), 1);
}

} // namespace
