// The alarms on a real broker (Debian's mosquitto, started by each test on a free loopback
// port): each transition as an event and the station's retained list, the binary sensors of
// Home Assistant, and the plant's acknowledgement through the command topics; and what a new
// connection tells Home Assistant.
#include "alarm/alarm_messages.h"
#include "alarm/alarm_monitor.h"
#include "alarm/alarm_publisher.h"
#include "publish/mqtt_broker.h"
#include "publish/mqtt_subscriber.h"
#include "publish/publish_messages.h"
#include "publish/publisher_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// A payload that is not a JSON object, or no JSON at all, gives an empty object. A missing key
// then reads as an empty string, false or an empty array, so a bad message fails the expectations
// with its value instead of stopping the run.
QJsonObject Json(const QByteArray &payload) { return QJsonDocument::fromJson(payload).object(); }

// One reading of a station that speaks of a single source. The other entries of active keep their
// default, which the book must not take for "clear": the acknowledgement test takes UUUL and then
// AL2 for station 3 and still expects UUUL active.
tc::AlarmConditions Lit(uint8_t station, tc::AlarmSource source, bool active) {
    tc::AlarmConditions c;
    c.station = station;
    c.active[static_cast<int>(source)] = active;
    c.value = QStringLiteral("PV 80.0 SV 60.0");
    return c;
}

// The members are built from top to bottom and destroyed in reverse. alarms holds on to monitor
// and f.publisher, so it must stay the last of them: it goes first, while both still exist, and
// the broker goes last.
class AlarmsOnBroker : public ::testing::Test {
  protected:
    // A fatal failure here makes gtest skip the test body, so without a broker no test runs into a
    // row of timeouts.
    void SetUp() override {
        ASSERT_TRUE(broker.start()) << broker.output().toStdString();
        // The monitor writes to the fixture's own log, which is where the tests find the alarm
        // lines they look up in f.events.
        monitor.setEventLog(&f.log);
    }

    // Returns void because ASSERT_TRUE leaves the function with a plain return. If the link is not
    // up within five seconds, the failure prints the events logged so far.
    void connect(tc::PublishSettings s) {
        f.publisher.apply(s);
        ASSERT_TRUE(f.waitFor(tc::LinkState::Connected, 5000)) << f.events.join('|').toStdString();
    }
    // Sends the command from a separate client process, so it takes the way a plant's command
    // takes: through the broker to the panel's subscription. It is published without the retain
    // flag, so a panel that is not subscribed at that moment does not get it later.
    void command(const char *topic, const char *payload) {
        ASSERT_TRUE(RunTool("mosquitto_pub",
                            {"-h", "127.0.0.1", "-p", QString::number(broker.port()), "-t",
                             QString::fromLatin1(topic), "-m", QString::fromLatin1(payload)}));
    }

    MqttBroker broker;
    PublisherFixture f;
    tc::AlarmMonitor monitor;
    tc::AlarmPublisher alarms{monitor, f.publisher};
};

TEST_F(AlarmsOnBroker, EachTransitionIsAnEventAndTheStationsRetainedListWithABinarySensorEach) {
    MqttSubscriber plant(broker.port(), "tcpanel/test/#");
    MqttSubscriber ha(broker.port(), "homeassistant/binary_sensor/#");
    // Both subscriptions must stand before the panel connects. The alarm event is looked for among
    // live messages, and the sensor count further down starts from an empty list.
    ASSERT_TRUE(plant.waitSubscribed() && ha.waitSubscribed());
    tc::PublishSettings s = PublisherFixture::Settings(broker.port());
    s.discovery = true;
    connect(s);

    // The panel reads station 4: its binary sensors are announced with its first alarm.
    monitor.listenTo(f.core);
    f.core.line().setStation(4);
    monitor.look();
    // The condition goes straight into the book, with the monitor's own clock, so no reading over
    // the serial line is needed to raise the alarm.
    monitor.book().take(Lit(4, tc::AlarmSource::AL1, true), monitor.now());
    ASSERT_TRUE(plant.waitForMessage("tcpanel/test/4/alarm/event", 3000));
    const QJsonObject event = Json(plant.last("tcpanel/test/4/alarm/event")->payload);
    EXPECT_EQ(event["source"].toString(), QStringLiteral("AL1"));
    EXPECT_EQ(event["event"].toString(), QStringLiteral("raise"));
    EXPECT_EQ(event["to"].toString(), QStringLiteral("active_unacked"));
    EXPECT_EQ(event["priority"].toString(), QStringLiteral("medium"));
    ASSERT_TRUE(plant.waitForMessage("tcpanel/test/4/alarms", 3000));
    QJsonObject list = Json(plant.last("tcpanel/test/4/alarms")->payload);
    ASSERT_EQ(list["alarms"].toArray().size(), 1);
    EXPECT_EQ(list["alarms"].toArray()[0].toObject()["state"].toString(),
              QStringLiteral("active_unacked"));
    EXPECT_TRUE(list["active"].toObject()["AL1"].toBool());
    // toBool() gives false for a false value and for a missing key alike; either way UUUL does not
    // read as lit.
    EXPECT_FALSE(list["active"].toObject()["UUUL"].toBool());

    // One binary sensor per alarm of the station, each reading the list.
    ASSERT_TRUE(ha.waitFor([](auto &all) { return all.size() >= tc::kAlarmSourceCount; }, 3000));
    // Small letters, digits and underscores only after the dot, though the source names themselves
    // are in capitals: UUUL has to arrive as uuul.
    const QRegularExpression entityId(QStringLiteral("^binary_sensor\\.[a-z0-9_]+$"));
    for (const MqttSubscriber::Message &m : ha.messages()) {
        SCOPED_TRACE(m.topic.toStdString());
        const QJsonObject config = Json(m.payload);
        EXPECT_EQ(config["device_class"].toString(), QStringLiteral("problem"));
        EXPECT_EQ(config["state_topic"].toString(), QStringLiteral("tcpanel/test/4/alarms"));
        EXPECT_TRUE(entityId.match(config["default_entity_id"].toString()).hasMatch());
    }
    // The topic is put together from the prefix and station, with the slash turned into an
    // underscore (tcpanel/test and 4 give tcpanel_test_4), and from the source in small letters
    // (alarm_uuul).
    EXPECT_NE(ha.last("homeassistant/binary_sensor/tcpanel_test_4/alarm_uuul/config"),
              std::nullopt);

    // Cleared: the list empties and says so to a subscriber that comes later.
    monitor.book().take(Lit(4, tc::AlarmSource::AL1, false), monitor.now());
    // The raise is already among the messages, so waiting for the topic alone would not show that
    // the clear has arrived. The count must reach two: one raise and one clear.
    ASSERT_TRUE(plant.waitFor(
        [](auto &all) {
            int n = 0;
            for (auto &m : all)
                n += m.topic == "tcpanel/test/4/alarm/event" ? 1 : 0;
            return n >= 2;
        },
        3000));
    // Gives the list that follows the event time to reach the broker. A subscriber that came too
    // early would be handed the previous list, with the alarm still active_unacked.
    PublisherFixture::RunFor(200);
    MqttSubscriber late(broker.port(), "tcpanel/test/4/alarms");
    ASSERT_TRUE(late.waitSubscribed());
    ASSERT_TRUE(late.waitForMessage("tcpanel/test/4/alarms", 3000));
    list = Json(late.last("tcpanel/test/4/alarms")->payload);
    // One entry is left: nobody acknowledged the alarm, so clearing moves it from active_unacked
    // to returned_unacked, and it stays in the list until it is acknowledged.
    ASSERT_EQ(list["alarms"].toArray().size(), 1);
    EXPECT_EQ(list["alarms"].toArray()[0].toObject()["state"].toString(),
              QStringLiteral("returned_unacked"));
    // The broker sets this flag on a message it hands out from its store to a new subscription, so
    // the list came from there and not from a fresh publish.
    EXPECT_TRUE(late.last("tcpanel/test/4/alarms")->retained);

    // Discovery turned off: Home Assistant is told to remove every binary sensor.
    const size_t before = ha.messages().size();
    // From here on, messages with an index of before or higher belong to the removal; the ones
    // below it are the announcements.
    s.discovery = false;
    f.publisher.apply(s);
    ASSERT_TRUE(
        ha.waitFor([&](auto &all) { return all.size() >= before + tc::kAlarmSourceCount; }, 3000));
    // An empty retained payload on a discovery topic is how Home Assistant is told to drop the
    // entity. Each message after the announcements is checked, so a config sent again with content
    // would fail here.
    const auto all = ha.messages();
    for (size_t i = before; i < all.size(); ++i)
        EXPECT_TRUE(all[i].payload.isEmpty()) << all[i].topic.toStdString();
}

// Three gates are tried in turn: commands switched off, the hourly budget, and the name of the
// source. The first refusal must not count against the budget, or the single acknowledgement
// allowed would be gone before commands are even turned on.
TEST_F(AlarmsOnBroker, ThePlantAcknowledgesOnlyWithCommandsOnWithinTheBudgetAndInTheLog) {
    MqttSubscriber plant(broker.port(), "tcpanel/test/+/command/result");
    ASSERT_TRUE(plant.waitSubscribed());
    tc::PublishSettings s = PublisherFixture::Settings(broker.port());
    // commands is left at its default, which is off, as the first refusal shows.
    s.commandBudget = 1;
    connect(s);
    monitor.book().take(Lit(3, tc::AlarmSource::UUUL, true), monitor.now());
    // AL2 is the control: it must stay unacknowledged when UUUL is acknowledged by name, and again
    // when "all" is refused.
    monitor.book().take(Lit(3, tc::AlarmSource::AL2, true), monitor.now());
    const tc::AlarmKey uuul{3, tc::AlarmSource::UUUL};

    command("tcpanel/test/3/command/ack", "UUUL");
    ASSERT_TRUE(plant.waitForMessage("tcpanel/test/3/command/result", 3000));
    QJsonObject result = Json(plant.last("tcpanel/test/3/command/result")->payload);
    EXPECT_EQ(result["result"].toString(), QStringLiteral("refused"));
    EXPECT_EQ(result["reason"].toString(), QStringLiteral("面板未开启远程命令"));
    EXPECT_EQ(monitor.book().find(uuul)->status.state, tc::AlarmState::ActiveUnacked);
    // Exactly one line: a refused command is logged once, with the station, the source and the
    // same reason that was sent back to the plant.
    EXPECT_TRUE(
        f.events.filter(QStringLiteral("远程确认报警 站 3 “UUUL”被拒绝：面板未开启远程命令"))
            .size() == 1)
        << f.events.join('|').toStdString();

    s.commands = true;
    f.publisher.apply(s);
    // The event loop runs on so that the changed settings take effect. The next command is not
    // retained and would be lost if the panel were not yet listening for it.
    PublisherFixture::RunFor(300);
    command("tcpanel/test/3/command/ack", "UUUL");
    ASSERT_TRUE(PublisherFixture::WaitUntil(
        [&] { return monitor.book().find(uuul)->status.state == tc::AlarmState::ActiveAcked; },
        3000));
    EXPECT_EQ(monitor.book().find({3, tc::AlarmSource::AL2})->status.state,
              tc::AlarmState::ActiveUnacked);
    // The log line names the client that acknowledged. It is waited for on its own, because the
    // state in the book may change before the line is there.
    ASSERT_TRUE(PublisherFixture::WaitUntil(
        [&] {
            return !f.events.filter(QStringLiteral("报警已确认（确认，MQTT（tcpanel-test）"))
                        .isEmpty();
        },
        3000))
        << f.events.join('|').toStdString();

    // The budget of one an hour is spent: the next is refused, and says so.
    command("tcpanel/test/3/command/ack", "all");
    // All results come on the same topic, so only the newest one tells about this command. back()
    // needs at least one message, which the wait for the first refusal has ensured.
    ASSERT_TRUE(plant.waitFor(
        [](auto &all) {
            return Json(all.back().payload)["reason"].toString().startsWith(
                QStringLiteral("本小时已确认 1 次"));
        },
        3000));
    EXPECT_EQ(monitor.book().find({3, tc::AlarmSource::AL2})->status.state,
              tc::AlarmState::ActiveUnacked);
    // An unknown source is refused by name.
    command("tcpanel/test/3/command/ack", "AL9");
    // The budget is still spent here, yet the reason is the unknown name, so the source is checked
    // before the budget.
    ASSERT_TRUE(plant.waitFor(
        [](auto &all) {
            return Json(all.back().payload)["reason"].toString().startsWith(
                QStringLiteral("“AL9”不是报警源"));
        },
        3000));
}

// A new connection: what clears an earlier run's station (its availability "offline" and its
// emptied state) reaches a subscriber before the panel's own "online".
TEST_F(AlarmsOnBroker, ANewConnectionClearsTheEarlierRunBeforeItSaysOnline) {
    // Notes station 7 as one that an earlier run left messages for. It must be noted before the
    // connection is made, since that is when such stations are cleared.
    tc::SetRetainedStations(QString::fromLatin1(PublisherFixture::kPrefix), {7});
    MqttSubscriber sub(broker.port(), "tcpanel/test/#");
    ASSERT_TRUE(sub.waitSubscribed());
    connect(PublisherFixture::Settings(broker.port()));
    ASSERT_TRUE(sub.waitForMessage("tcpanel/test/status", 3000, QByteArray("online")));
    PublisherFixture::RunFor(200);
    const auto all = sub.messages();
    // Index of the first message with this topic and this payload, or -1. Both are compared
    // because a topic can carry several payloads in turn.
    auto at = [&](const QByteArray &topic, const QByteArray &payload) {
        for (size_t i = 0; i < all.size(); ++i)
            if (all[i].topic == topic && all[i].payload == payload)
                return static_cast<int>(i);
        return -1;
    };
    const int online = at("tcpanel/test/status", "online");
    const int offline = at("tcpanel/test/7/availability", "offline");
    const int emptied = at("tcpanel/test/7/state", "");
    // These two checks must come before the comparisons: a message that never came has the index
    // -1, which is less than any online and would pass as "earlier".
    ASSERT_GE(offline, 0);
    ASSERT_GE(emptied, 0);
    EXPECT_LT(offline, online);
    EXPECT_LT(emptied, online);
}

TEST(AlarmDiscovery, EntityIdsHoldOnlyLowerCaseLettersDigitsAndUnderscores) {
    const QRegularExpression valid(QStringLiteral("^[a-z_]+\\.[a-z0-9_]+$"));
    // A prefix with capitals and a hyphen, neither of which an entity id may hold: VM-e77336 has
    // to become vm_e77336.
    const QString prefix = QStringLiteral("tcpanel/VM-e77336");
    std::vector<tc::OutMessage> configs = tc::DiscoveryMessages(prefix, 1, {QString(), 1, true});
    // The alarm sensors join the ordinary ones, so both sources of discovery messages go through
    // the same check.
    for (tc::OutMessage &m : tc::AlarmDiscoveryMessages(prefix, 1))
        configs.push_back(m);
    for (const tc::OutMessage &m : configs) {
        SCOPED_TRACE(m.topic.toStdString());
        EXPECT_TRUE(valid.match(Json(m.payload)["default_entity_id"].toString()).hasMatch())
            << Json(m.payload)["default_entity_id"].toString().toStdString();
    }
    // Relies on the PV sensor being the first message. The id is built from the prefix
    // tcpanel/VM-e77336, station 1 and the name pv, with slash and hyphen both turned into
    // underscores.
    EXPECT_EQ(Json(configs[0].payload)["default_entity_id"].toString(),
              QStringLiteral("sensor.tcpanel_vm_e77336_1_pv"));
    // The node (topic, unique id, device) keeps its hyphen, as Home Assistant allows there.
    EXPECT_EQ(configs[0].topic, QByteArray("homeassistant/sensor/tcpanel_VM-e77336_1/pv/config"));
}

} // namespace
