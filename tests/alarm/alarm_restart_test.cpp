// The whole panel against the simulator, closed and started again: the alarms it had are read
// back from the record's folder, shown on the banner, and the first reading of the station
// decides each of them again.
#include "alarm/alarm_banner.h"
#include "alarm/alarm_monitor.h"
#include "alarm/alarm_store.h"
#include "record/recorder.h"
#include "sim/registers.h"
#include "support/panel_rig.h"

#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using tc::AlarmSource;
using tc::AlarmState;

tc::AlarmMonitor *MonitorOf(PanelRig &rig) {
    return rig.form().findChild<tc::AlarmMonitor *>(QStringLiteral("AlarmMonitor"));
}

std::optional<AlarmState> StateOf(tc::AlarmMonitor *m, AlarmSource s) {
    const tc::Alarm *a = m->book().find({1, s});
    return a ? std::optional<AlarmState>(a->status.state) : std::nullopt;
}

TEST(AlarmsAcrossARestart, ThePanelKeepsItsAlarmsAndTheFirstReadingDecidesThemAgain) {
    QTemporaryDir data;
    {
        PanelRig rig;
        // The record's folder is the panel's data folder; set before the first events run.
        rig.form().Services->recorder()->setFolder(data.path());
        rig.sim().withModel([](sim::ControllerModel &m) {
            for (int kind : {sim::reg::kALD1, sim::reg::kALD2, sim::reg::kALD3})
                m.write(kind, 0);
            m.setForcedStatusBits(sim::status::kUUUL); // the thermocouple breaks
        });
        rig.openPort();
        rig.setCommunication(true);
        tc::AlarmMonitor *monitor = MonitorOf(rig);
        ASSERT_NE(monitor, nullptr);
        ASSERT_TRUE(PanelRig::waitFor(
            [&] {
                rig.pollFullCycle();
                return StateOf(monitor, AlarmSource::UUUL) == AlarmState::ActiveUnacked;
            },
            15'000));
        EXPECT_EQ(monitor->folder(), data.path());
        rig.dropWindow(); // the panel closes within a second of the transition
    }
    ASSERT_TRUE(QFile::exists(tc::KeptAlarmsPath(data.path())));

    PanelRig rig;
    rig.form().Services->recorder()->setFolder(data.path());
    QCoreApplication::processEvents();
    tc::AlarmMonitor *monitor = MonitorOf(rig);
    ASSERT_NE(monitor, nullptr);
    EXPECT_EQ(StateOf(monitor, AlarmSource::UUUL), AlarmState::ActiveUnacked);
    auto *banner = rig.form().findChild<tc::AlarmBanner *>(QStringLiteral("AlarmBanner"));
    ASSERT_NE(banner, nullptr);
    EXPECT_FALSE(banner->isHidden());
    EXPECT_EQ(banner->textLabel()->text(), QStringLiteral("未确认报警 1 · 站 1 UUUL 报警未确认"));

    // Mended meanwhile: the first reading ends the condition; nobody acknowledged it, so it
    // waits as returned.
    rig.sim().withModel([](sim::ControllerModel &m) {
        for (int kind : {sim::reg::kALD1, sim::reg::kALD2, sim::reg::kALD3})
            m.write(kind, 0);
        m.setForcedStatusBits(0);
    });
    rig.openPort();
    rig.setCommunication(true);
    ASSERT_TRUE(PanelRig::waitFor(
        [&] {
            rig.pollFullCycle();
            return StateOf(monitor, AlarmSource::UUUL) == AlarmState::ReturnedUnacked;
        },
        15'000));
    EXPECT_EQ(monitor->book().unackedCount(), 1);
}

} // namespace
