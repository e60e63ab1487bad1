// The services beside the window are made once, at the start, and handed to it: each one that
// is switched off is never made, its view is greyed out, and the panel polls and shows as
// before; the switches come from the settings.
#include "app/panel_services.h"
#include "diag/line_diagnostics.h"
#include "params/params_window.h"
#include "program/program_window.h"
#include "publish/publisher.h"
#include "record/event_log.h"
#include "record/recorder.h"
#include "sim/registers.h"
#include "support/panel_rig.h"
#include "trend/trend_history.h"

#include <QAction>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QSettings>
#include <gtest/gtest.h>

namespace {

constexpr ServiceSwitches kAllOff{false, false, false, false};

// What a window made with a set of switches has: the service, and its view's control.
struct ServiceCase {
    const char *name;
    ServiceSwitches on;
    bool record, trend, monitor, publish;
};

template <typename T> T *Child(TForm1 &form, const char *name) {
    return form.findChild<T *>(QString::fromLatin1(name));
}

void ExpectView(QPushButton *button, bool on) {
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->isEnabled(), on) << button->objectName().toStdString();
    if (!on) {
        EXPECT_EQ(button->toolTip(), QStringLiteral("启动时已关闭"));
        // The panel's look colours button texts alike in every state: the greyed one is grey.
        const QPalette &p = button->palette();
        EXPECT_NE(p.color(QPalette::Disabled, QPalette::ButtonText),
                  p.color(QPalette::Active, QPalette::ButtonText));
    }
}

TEST(PanelServices, EachSwitchMakesItsServiceOrLeavesItOutAndGreysItsView) {
    const ServiceCase cases[] = {
        {"all on",      {},                        true,  true,  true,  true },
        {"all off",     kAllOff,                   false, false, false, false},
        {"record off",  {false, true, true, true}, false, true,  true,  true },
        {"trend off",   {true, false, true, true}, true,  false, true,  true },
        {"monitor off", {true, true, false, true}, true,  true,  false, true },
        {"publish off", {true, true, true, false}, true,  true,  true,  false},
    };
    for (const ServiceCase &c : cases) {
        SCOPED_TRACE(c.name);
        TForm1 form(nullptr, c.on);
        PanelServices &s = *form.Services;
        EXPECT_EQ(s.recorder() != nullptr, c.record);
        EXPECT_EQ(s.eventLog() != nullptr, c.record);
        EXPECT_EQ(s.trendHistory() != nullptr, c.trend);
        EXPECT_EQ(s.lineDiagnostics() != nullptr, c.monitor);
        EXPECT_EQ(s.publisher() != nullptr, c.publish);
        // Nothing else in the window makes one of its own.
        EXPECT_EQ(form.findChildren<tc::Recorder *>().size(), c.record ? 1 : 0);
        EXPECT_EQ(form.findChildren<tc::EventLog *>().size(), c.record ? 1 : 0);
        EXPECT_EQ(form.findChildren<tc::TrendHistory *>().size(), c.trend ? 1 : 0);
        EXPECT_EQ(form.findChildren<tc::LineDiagnostics *>().size(), c.monitor ? 1 : 0);
        EXPECT_EQ(form.findChildren<tc::Publisher *>().size(), c.publish ? 1 : 0);

        ExpectView(Child<QPushButton>(form, "RecordButton"), c.record);
        ExpectView(Child<QPushButton>(form, "TrendButton"), c.trend);
        ExpectView(Child<QPushButton>(form, "MonitorButton"), c.monitor);
        auto *publish = Child<QAction>(form, "PublishAction");
        ASSERT_NE(publish, nullptr);
        EXPECT_EQ(publish->isEnabled(), c.publish);
    }
}

// The windows that use a service without owning it open over what there is: the program
// window without a history, the parameter window without an event log.
TEST(PanelServices, WindowsThatBorrowAServiceOpenWithoutIt) {
    TForm1 form(nullptr, kAllOff);
    Child<QAction>(form, "ProgramAction")->trigger();
    Child<QAction>(form, "ParamsAction")->trigger();
    EXPECT_NE(form.findChild<tc::ProgramWindow *>(), nullptr);
    EXPECT_NE(form.findChild<tc::ParamsWindow *>(), nullptr);
}

// Against the simulator: with every service off the panel polls and shows as ever; with them
// on, the services handed to the window have listened from the first read.
TEST(PanelServices, ThePanelPollsWithEveryServiceOffAndTheHandedOnesListenFromTheStart) {
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on ? "services on" : "services off");
        PanelRig rig(PanelRig::Quiet(), on ? ServiceSwitches{} : kAllOff);
        rig.sim().setRegister(sim::reg::kDecimalPoint, 1);
        rig.sim().setRegister(sim::reg::kPV, 253);
        rig.openPort();
        rig.setCommunication(true);
        ASSERT_TRUE(rig.pollFullCycle());
        ASSERT_TRUE(rig.pollFullCycle());
        EXPECT_EQ(rig.form().Memo3->text(), QStringLiteral("25.3"));
        const PanelServices &s = *rig.form().Services;
        if (!on)
            continue;
        EXPECT_GT(s.trendHistory()->size(), 0u);
        EXPECT_GE(s.lineDiagnostics()->counters().counts().repliesStored, 6u);
        EXPECT_GE(s.recorder()->rowsWritten(), 1);
    }
}

TEST(PanelServices, SwitchesComeFromTheSettingsAndDefaultToOn) {
    QSettings settings(QStringLiteral("tcpanel"), QStringLiteral("tcpanel"));
    settings.remove(QStringLiteral("services"));
    ServiceSwitches on = ServiceSwitches::Load();
    EXPECT_TRUE(on.record && on.trend && on.monitor && on.publish);

    settings.setValue(QStringLiteral("services/trend"), false);
    settings.setValue(QStringLiteral("services/publish"), QStringLiteral("false"));
    settings.sync();
    on = ServiceSwitches::Load();
    EXPECT_TRUE(on.record);
    EXPECT_FALSE(on.trend);
    EXPECT_TRUE(on.monitor);
    EXPECT_FALSE(on.publish);
    settings.remove(QStringLiteral("services"));
}

} // namespace
