// The panel against the simulator publishing to a real broker: the 发布 entry of the tools
// menu and its window, the published values against what the window shows, and a broker
// restart while the panel polls at its own rhythm.
#include "mqtt_broker.h"
#include "mqtt_subscriber.h"
#include "publish/publish_window.h"
#include "publish/publisher.h"
#include "record/event_log.h"
#include "sim/registers.h"
#include "support/panel_rig.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>

namespace {

// Topics for the prefix tcpanel/panel and station 1, the one the rig polls at first. The status
// belongs to the whole panel and carries no station.
const QByteArray kStatus = "tcpanel/panel/status";
const QByteArray kState = "tcpanel/panel/1/state";
const QByteArray kAvailability = "tcpanel/panel/1/availability";

// A payload that does not parse gives an empty object, so the field comparisons of the caller fail
// instead of this helper.
QJsonObject Json(const QByteArray &payload) { return QJsonDocument::fromJson(payload).object(); }

// The condition is never met, so the wait lasts the whole time; its result says nothing and is
// dropped.
void RunFor(int ms) {
    PanelRig::waitFor([] { return false; }, ms);
}

// Null until the entry has been used for the first time, since the window is not built together
// with the form.
tc::PublishWindow *PublishWindowOf(TForm1 &form) {
    return form.findChild<tc::PublishWindow *>(QStringLiteral("PublishWindow"));
}

// Goes from the button through the menu to the window without any broker, since publishing is off
// throughout. The window is opened by the real key, not by calling the action, so the shortcut
// itself is tested.
TEST(PublishEntry, TheToolsMenuHoldsItAtF11AndItsWindowStartsOff) {
    TForm1 form;
    auto *tools = form.findChild<QPushButton *>(QStringLiteral("ToolsButton"));
    ASSERT_NE(tools, nullptr);
    EXPECT_EQ(tools->text(), QStringLiteral("工具"));
    EXPECT_EQ(tools->parentWidget(), form.Panel2);
    // Only direct children of the panel are compared, because their geometry is given in the same
    // parent coordinates as that of the button.
    for (QWidget *other : form.Panel2->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (other != tools) {
            EXPECT_FALSE(other->geometry().intersects(tools->geometry()))
                << other->objectName().toStdString();
        }
    }
    auto *action = form.findChild<QAction *>(QStringLiteral("PublishAction"));
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text(), QStringLiteral("发布"));
    EXPECT_EQ(action->shortcut(), QKeySequence(Qt::Key_F11));
    ASSERT_NE(tools->menu(), nullptr);
    EXPECT_TRUE(tools->menu()->actions().contains(action));

    auto *publisher = form.Services->publisher();
    ASSERT_NE(publisher, nullptr);
    EXPECT_FALSE(publisher->settings().enabled);
    EXPECT_EQ(publisher->status().state, tc::LinkState::Off);
    EXPECT_EQ(PublishWindowOf(form), nullptr); // made at the first use

    form.show();
    form.activateWindow();
    // A shortcut works only in the active window, so the key must wait until the form has become
    // active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    // The key goes to the native window handle and takes the usual way through Qt's shortcut
    // handling.
    QTest::keyClick(form.windowHandle(), Qt::Key_F11);
    ASSERT_TRUE(QTest::qWaitFor([&] { return PublishWindowOf(form) != nullptr; }, 2000));
    tc::PublishWindow *window = PublishWindowOf(form);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isWindow());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("发布设置"));
    EXPECT_FALSE(window->enabledBox()->isChecked());
    EXPECT_EQ(window->passwordEdit()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(window->prefixEdit()->placeholderText(), tc::DefaultTopicPrefix());
    EXPECT_EQ(window->stateLabel()->text(), QStringLiteral("已关闭"));
    EXPECT_EQ(window->errorLabel()->text(), QStringLiteral("无"));
    // A second use has to bring up the existing window; a count of 2 below would mean that each
    // use builds a new one.
    action->trigger();
    EXPECT_EQ(form.findChildren<tc::PublishWindow *>().size(), 1); // the same window again
}

// Joins a real broker, the simulated controller and the panel. SetUp prepares the registers but
// leaves publishing off and the port closed, so each test chooses its own order of turning things
// on.
class PublishAgainstController : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(broker.start()) << broker.output().toStdString();
        sim::RtuServer &c = rig.sim();
        // With this at 1 the 253 and 300 below read as 25.3 and 30.0; the output of 455 is 45.5
        // percent.
        c.setRegister(sim::reg::kDecimalPoint, 1);
        c.setRegister(sim::reg::kPV, 253);
        c.setRegister(sim::reg::kSV, 300);
        c.setRegister(sim::reg::kOutput, 455);
        c.setRegister(sim::reg::kAT, 1); // autotune on: the AT lamp lit
        c.setRegister(sim::reg::kRunGroup, 2);
        c.setRegister(sim::reg::kRunSegment, 5);
        publisher = rig.form().Services->publisher();
        ASSERT_NE(publisher, nullptr);
        auto *log = rig.form().Services->eventLog();
        ASSERT_NE(log, nullptr);
        // Keeps just the publishing lines of the log, so that a test can count connects and losses
        // without port or alarm lines among them.
        QObject::connect(log, &tc::EventLog::eventLogged, [this](const tc::LoggedEvent &e) {
            if (e.kind == tc::EventKind::Publish)
                events << e.text;
        });
    }

    // Turns publishing on through the window, as the operator does.
    void turnOnInWindow() {
        rig.form().findChild<QAction *>(QStringLiteral("PublishAction"))->trigger();
        tc::PublishWindow *w = PublishWindowOf(rig.form());
        ASSERT_NE(w, nullptr);
        w->enabledBox()->setChecked(true);
        w->hostEdit()->setText(QStringLiteral("127.0.0.1"));
        w->portBox()->setValue(broker.port());
        w->prefixEdit()->setText(QStringLiteral("tcpanel/panel"));
        w->applyButton()->click();
        // The click only starts the connection, so the test waits for the link before it reads the
        // label.
        ASSERT_TRUE(PanelRig::waitFor(
            [&] { return publisher->status().state == tc::LinkState::Connected; }, 5000));
        EXPECT_EQ(w->stateLabel()->text(),
                  QStringLiteral("已连接 127.0.0.1:%1").arg(broker.port()));
        // Applying must also write the settings file, not just change the running publisher.
        EXPECT_TRUE(tc::PublishSettings::Load().enabled);
        EXPECT_EQ(tc::PublishSettings::Load().port, broker.port());
    }

    // The window saved its settings with publishing on. The defaults go back so that the next form
    // does not start by connecting to a broker that is gone.
    void TearDown() override { tc::PublishSettings{}.save(); }

    // Declared before the rig and so destroyed after it: the panel shuts down while its broker
    // still exists. The publisher pointer is borrowed from the form in the rig and is not to be
    // deleted here.
    MqttBroker broker;
    PanelRig rig;
    tc::Publisher *publisher = nullptr;
    QStringList events;
};

TEST_F(PublishAgainstController, TheRetainedStateANewSubscriberGetsEqualsWhatThePanelShows) {
    // Publishing is on before the first poll, so the very first values already have a broker to go
    // to.
    turnOnInWindow();
    rig.openPort();
    rig.setCommunication(true);
    ASSERT_TRUE(rig.pollFullCycle());
    ASSERT_TRUE(rig.pollFullCycle()); // a block 0 after the block 2 that gave the decimal point

    // Subscribes only after the polling, so what arrives here comes from the broker's store.
    MqttSubscriber sub(broker.port(), "tcpanel/panel/#");
    ASSERT_TRUE(sub.waitFor(
        [&](auto &) { return sub.last(kStatus) && sub.last(kState) && sub.last(kAvailability); },
        3000));
    EXPECT_EQ(sub.last(kStatus)->payload, "online");
    EXPECT_EQ(sub.last(kAvailability)->payload, "online");
    // The broker sets this flag when it hands a stored message to a new subscriber, which shows
    // that the panel published the state with retain.
    EXPECT_TRUE(sub.last(kState)->retained);
    const QJsonObject state = Json(sub.last(kState)->payload);
    const TForm1 &f = rig.form();
    // One decimal as in the window: 25.3 is compared as the text "25.3", so rounding and format
    // have to agree too.
    EXPECT_EQ(QString::number(state["pv"].toDouble(), 'f', 1), f.Memo3->text());
    EXPECT_EQ(QString::number(state["sv"].toDouble(), 'f', 1), f.Memo7->text());
    EXPECT_DOUBLE_EQ(state["out"].toDouble(), 45.5);
    EXPECT_TRUE(state["AT"].toBool());
    EXPECT_FALSE(state["AL1"].toBool());
    EXPECT_EQ(QString::number(state["run_group"].toInt()), f.Memo62->text());
    EXPECT_EQ(QString::number(state["run_segment"].toInt()), f.Memo63->text());
    EXPECT_EQ(state["decimal_point"].toInt(), 1);
}

// The broker goes away for a while and comes back empty (no persistence): the panel
// reconnects within the back-off, sends its retained topics again, and the line keeps the
// 500 ms rhythm of the poll tick throughout.
TEST_F(PublishAgainstController, ABrokerRestartIsReconnectedRepublishedAndNeverHoldsUpPolling) {
    turnOnInWindow();
    rig.openPort();
    rig.setCommunication(true);
    rig.form().Timer1->start(); // the window's own rhythm from here on
    // Waits for a first state before the outage, so the broker is known to work and to have had
    // something to lose.
    MqttSubscriber first(broker.port(), "tcpanel/panel/#");
    ASSERT_TRUE(first.waitForMessage(kState, 5000));

    // Taken before the stop, because the gap check below counts its reads from one second earlier
    // than this.
    const auto outageStart = std::chrono::steady_clock::now();
    broker.stop();
    ASSERT_TRUE(PanelRig::waitFor(
        [&] { return publisher->status().state == tc::LinkState::Waiting; }, 3000));
    // Keeps the broker away beyond the first attempt after 1 s, so the panel has to go through a
    // failed one.
    RunFor(1500);
    ASSERT_TRUE(broker.start()) << broker.output().toStdString();
    QElapsedTimer sinceRestart;
    sinceRestart.start();
    // Attempts 1, 3 and 7 s after the loss: the broker, back within 2 s, is found by the third.
    ASSERT_TRUE(PanelRig::waitFor(
        [&] { return publisher->status().state == tc::LinkState::Connected; }, 6000));
    EXPECT_LT(sinceRestart.elapsed(), 6000);

    // A fresh subscriber to an empty broker: the retained messages it gets can only have been sent
    // after the restart.
    MqttSubscriber later(broker.port(), "tcpanel/panel/#");
    ASSERT_TRUE(later.waitFor(
        [&](auto &) {
            return later.last(kStatus) && later.last(kState) && later.last(kAvailability);
        },
        3000));
    EXPECT_EQ(later.last(kStatus)->payload, "online");
    EXPECT_TRUE(later.last(kState)->retained);
    RunFor(1000);
    rig.form().Timer1->stop();

    // One loss, and two connects: the one from the window and the one after the restart. Failed
    // attempts in between must not add lines of either kind.
    EXPECT_EQ(events.filter(QStringLiteral("发布：连接断开")).size(), 1)
        << events.join('|').toStdString();
    EXPECT_EQ(events.filter(QStringLiteral("发布：已连接")).size(), 2)
        << events.join('|').toStdString();

    // The read requests the controller received from a second before the outage on.
    std::vector<std::chrono::steady_clock::time_point> reads;
    // A Modbus read request has 8 bytes with function 0x03 in the second; writes and replies would
    // blur the rhythm and are left out.
    for (const sim::WireEntry &e : rig.sim().wireLog())
        if (e.direction == sim::Direction::Received && e.bytes.size() == 8 && e.bytes[1] == 0x03 &&
            e.time >= outageStart - std::chrono::seconds(1))
            reads.push_back(e.time);
    // Keeps the loop below from passing on an empty list. Ten reads at 500 ms cover 4.5 s, enough
    // to reach across the outage.
    ASSERT_GE(reads.size(), 10u);
    for (size_t i = 1; i < reads.size(); ++i) {
        const auto gap =
            std::chrono::duration_cast<std::chrono::milliseconds>(reads[i] - reads[i - 1]).count();
        // A tick lost to a blocking connect would leave a gap of about 1000 ms, and reads made up
        // for in a burst would fall below 400; both break the bounds around 500.
        EXPECT_GE(gap, 400) << "read " << i;
        EXPECT_LE(gap, 700) << "read " << i;
    }
}

} // namespace

namespace {

// Discovery against the simulator: the unit setting is read once through the line (register
// 29, °F here) and goes into the PV and SV configs; when the panel polls another station, the
// entities of the one polled before are removed.
TEST_F(PublishAgainstController, DiscoveryReadsTheUnitOnceAndRemovesAStationNoLongerPolled) {
    rig.sim().setRegister(29, 1); // UNIT F
    // Applied straight to the publisher, without the window, since the window has no part in this
    // test.
    tc::PublishSettings s;
    s.enabled = true;
    s.host = QStringLiteral("127.0.0.1");
    s.port = broker.port();
    s.prefix = QStringLiteral("tcpanel/panel");
    s.discovery = true;
    MqttSubscriber ha(broker.port(), "homeassistant/#");
    // The subscription must stand before publishing starts, so that the configs are seen as they
    // are sent and not only the last one retained.
    ASSERT_TRUE(ha.waitSubscribed());
    publisher->apply(s);
    ASSERT_TRUE(PanelRig::waitFor(
        [&] { return publisher->status().state == tc::LinkState::Connected; }, 5000));
    rig.openPort();
    rig.setCommunication(true);
    rig.form().Timer1->start();
    const QByteArray pv = "homeassistant/sensor/tcpanel_panel_1/pv/config";
    ASSERT_TRUE(ha.waitFor([&](auto &) { return ha.last(pv).has_value(); }, 8000));
    const QJsonObject config = Json(ha.last(pv)->payload);
    EXPECT_EQ(config["unit_of_measurement"].toString(), QStringLiteral("°F"));
    EXPECT_EQ(config["device_class"].toString(), QStringLiteral("temperature"));
    // Counts reads of exactly one register from 29: byte 3 is the low byte of the start address
    // and byte 5 that of the count. Block reads of the normal poll ask for something else and add
    // 0.
    int unitReads = 0;
    for (const std::vector<uint8_t> &f : rig.framesReceived())
        unitReads += f.size() == 8 && f[1] == 0x03 && f[3] == 29 && f[5] == 1;
    EXPECT_EQ(unitReads, 1);

    // Choosing another station is all the operator does; the removal of station 1 must follow from
    // it.
    rig.form().ComboBox1->setCurrentText(QStringLiteral("2"));
    // last(pv) has a value since the wait above, so it can be read at once. An empty payload is
    // the removal.
    ASSERT_TRUE(ha.waitFor([&](auto &) { return ha.last(pv)->payload.isEmpty(); }, 5000));
    rig.form().Timer1->stop();
    // Goes through the whole history, so that every topic ever announced for station 1 is checked,
    // not just pv. The slash in the search text keeps a station such as 10 from matching.
    for (const MqttSubscriber::Message &m : ha.messages())
        if (m.topic.contains("tcpanel_panel_1/")) {
            EXPECT_TRUE(ha.last(m.topic)->payload.isEmpty()) << m.topic.toStdString();
        }
}

} // namespace
