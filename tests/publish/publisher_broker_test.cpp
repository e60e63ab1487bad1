// The publisher on a bare core against a real broker: what a subscriber sees, when, and what
// is held back; silence, events, Home Assistant discovery and a broker that was away.
#include "mqtt_broker.h"
#include "mqtt_subscriber.h"
#include "publish/message_queue.h"
#include "publish/publish_messages.h"
#include "publisher_fixture.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

const QByteArray kStatus = "tcpanel/test/status";
const QByteArray kState = "tcpanel/test/1/state";
const QByteArray kAvailability = "tcpanel/test/1/availability";

QJsonObject Json(const QByteArray &payload) { return QJsonDocument::fromJson(payload).object(); }

class PublisherOnBroker : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(broker.start()) << broker.output().toStdString(); }

    void connectPublisher(tc::PublishSettings s) {
        f.publisher.apply(s);
        ASSERT_TRUE(f.waitFor(tc::LinkState::Connected, 5000)) << f.events.join('|').toStdString();
    }

    MqttBroker broker;
    PublisherFixture f;
};

TEST_F(PublisherOnBroker, NothingOfTheDecimalPointBeforeABlock2AndANewSubscriberSeesTheRetained) {
    MqttSubscriber early(broker.port(), "tcpanel/test/#");
    ASSERT_TRUE(early.waitSubscribed()) << broker.output().toStdString();
    connectPublisher(PublisherFixture::Settings(broker.port()));
    ASSERT_TRUE(early.waitForMessage(kStatus, 3000, QByteArray("online")));

    // Blocks 0 and 1 of a fresh port: the decimal point (block 2) is not known yet.
    f.read(1);
    f.store(0, ControllerImage());
    f.store(1, ControllerImage());
    f.store(0, ControllerImage());
    PublisherFixture::RunFor(500);
    EXPECT_TRUE(early.on(kState).empty());
    EXPECT_FALSE(early.last(kAvailability).has_value() &&
                 early.last(kAvailability)->payload == "online");

    // The decimal point known, but no state of this run yet: still not "online".
    f.store(2, ControllerImage());
    PublisherFixture::RunFor(300);
    EXPECT_FALSE(early.last(kAvailability).has_value() &&
                 early.last(kAvailability)->payload == "online");
    f.store(0, ControllerImage(261));
    ASSERT_TRUE(early.waitForMessage(kState, 3000));
    ASSERT_TRUE(early.waitForMessage(kAvailability, 3000, QByteArray("online")));
    ASSERT_EQ(early.on(kState).size(), 1u); // one per block 0, from the block 2 on
    const QJsonObject state = Json(early.last(kState)->payload);
    EXPECT_DOUBLE_EQ(state["pv"].toDouble(), 26.1);
    EXPECT_DOUBLE_EQ(state["sv"].toDouble(), 30.0);
    EXPECT_DOUBLE_EQ(state["out"].toDouble(), 45.5);
    EXPECT_TRUE(state["AL1"].toBool());
    EXPECT_FALSE(state["AT"].toBool());
    EXPECT_EQ(state["run_group"].toInt(), 2);
    EXPECT_EQ(state["run_segment"].toInt(), 5);

    // A subscriber that comes later gets the retained status, availability and state.
    {
        MqttSubscriber late(broker.port(), "tcpanel/test/#");
        ASSERT_TRUE(late.waitFor(
            [](const std::vector<MqttSubscriber::Message> &all) { return all.size() >= 3; }, 3000));
        ASSERT_TRUE(late.last(kStatus) && late.last(kState) && late.last(kAvailability));
        EXPECT_EQ(late.last(kStatus)->payload, "online");
        EXPECT_TRUE(late.last(kStatus)->retained);
        EXPECT_EQ(late.last(kState)->payload, early.last(kState)->payload);
        EXPECT_TRUE(late.last(kState)->retained);
        EXPECT_EQ(late.last(kAvailability)->payload, "online");
    }

    // The port closes: the controller is unavailable, and the decimal point unknown again.
    f.port(tc::PortChange::Closed);
    ASSERT_TRUE(early.waitForMessage(kAvailability, 3000, QByteArray("offline")));
    f.port(tc::PortChange::Opened);
    f.store(0, ControllerImage(270));
    PublisherFixture::RunFor(500);
    EXPECT_EQ(early.on(kState).size(), 1u);
    EXPECT_EQ(early.last(kAvailability)->payload, "offline");
}

TEST_F(PublisherOnBroker, AControllerSilentFor3SecondsIsOfflineAndAStationChangeToo) {
    MqttSubscriber sub(broker.port(), "tcpanel/test/#");
    ASSERT_TRUE(sub.waitSubscribed());
    connectPublisher(PublisherFixture::Settings(broker.port()));
    f.read(1);
    f.store(2, ControllerImage());
    f.store(0, ControllerImage());
    ASSERT_TRUE(sub.waitForMessage(kAvailability, 3000, QByteArray("online")));
    QElapsedTimer sinceStored;
    sinceStored.start();
    const size_t untilOnline = sub.on(kAvailability).size();
    ASSERT_TRUE(
        sub.waitFor([&](auto &) { return sub.on(kAvailability).size() > untilOnline; }, 5000));
    EXPECT_EQ(sub.last(kAvailability)->payload, "offline");
    EXPECT_GE(sinceStored.elapsed(), tc::Publisher::kSilenceMs - 100);

    // It answers again; then the panel polls station 2: station 1 is no longer polled, and
    // station 2's state waits for its own block 2.
    f.store(0, ControllerImage());
    ASSERT_TRUE(
        sub.waitFor([&](auto &) { return sub.on(kAvailability).size() >= untilOnline + 2; }, 3000));
    EXPECT_EQ(sub.last(kAvailability)->payload, "online");
    f.read(2);
    ASSERT_TRUE(
        sub.waitFor([&](auto &) { return sub.on(kAvailability).size() >= untilOnline + 3; }, 3000));
    EXPECT_EQ(sub.last(kAvailability)->payload, "offline");
    f.store(0, ControllerImage());
    PublisherFixture::RunFor(300);
    EXPECT_TRUE(sub.on("tcpanel/test/2/state").empty());
    f.store(2, ControllerImage());
    f.store(0, ControllerImage());
    EXPECT_TRUE(sub.waitForMessage("tcpanel/test/2/state", 3000));
}

TEST_F(PublisherOnBroker, EventLinesGoOutAsJsonNotRetainedTheConnectionAmongThem) {
    MqttSubscriber sub(broker.port(), "tcpanel/test/#");
    ASSERT_TRUE(sub.waitSubscribed());
    // Before the first read the station is the one the window names.
    f.publisher.setStationSource([] { return std::optional<uint8_t>(3); });
    connectPublisher(PublisherFixture::Settings(broker.port()));
    f.log.append(tc::EventKind::Alarm, QDateTime::currentMSecsSinceEpoch(), "AL1 亮");
    const QByteArray topic = "tcpanel/test/3/events";
    ASSERT_TRUE(sub.waitFor([&](auto &) { return sub.on(topic).size() >= 2; }, 3000));
    const std::vector<MqttSubscriber::Message> events = sub.on(topic);
    const QString where = QStringLiteral("127.0.0.1:%1").arg(broker.port());
    EXPECT_EQ(Json(events[0].payload)["kind"].toString(), QStringLiteral("发布"));
    EXPECT_EQ(Json(events[0].payload)["text"].toString(),
              QStringLiteral("发布：已连接 %1").arg(where));
    EXPECT_EQ(Json(events[1].payload)["kind"].toString(), QStringLiteral("报警"));
    EXPECT_EQ(Json(events[1].payload)["text"].toString(), QStringLiteral("AL1 亮"));
    for (const auto &m : events)
        EXPECT_FALSE(m.retained);
    EXPECT_EQ(f.publishEvents(), QStringList{QStringLiteral("发布：已连接 %1").arg(where)});
    // An overview station's event goes to that station's topic.
    f.log.append(tc::EventKind::Comm, QDateTime::currentMSecsSinceEpoch(), 5,
                 QStringLiteral("站 5 通讯中断"));
    ASSERT_TRUE(sub.waitForMessage("tcpanel/test/5/events", 3000));
    EXPECT_EQ(Json(sub.on("tcpanel/test/5/events")[0].payload)["station"].toInt(), 5);
    EXPECT_EQ(sub.on(topic).size(), events.size());

    // Turned off: "offline" said on purpose, an event, and nothing more goes out.
    tc::PublishSettings off = PublisherFixture::Settings(broker.port());
    off.enabled = false;
    f.publisher.apply(off);
    ASSERT_TRUE(sub.waitForMessage(kStatus, 3000, QByteArray("offline")));
    EXPECT_EQ(f.publishEvents().last(), QStringLiteral("发布：已停止"));
    EXPECT_EQ(f.publisher.status().state, tc::LinkState::Off);
}

TEST_F(PublisherOnBroker, HomeAssistantConfigsComeRetainedAgainWhenItStartsAndGoWhenTurnedOff) {
    MqttSubscriber ha(broker.port(), "homeassistant/#");
    ASSERT_TRUE(ha.waitSubscribed());
    tc::PublishSettings s = PublisherFixture::Settings(broker.port());
    s.discovery = true;
    connectPublisher(s);
    f.read(1);
    f.store(0, ControllerImage());
    PublisherFixture::RunFor(300);
    EXPECT_TRUE(ha.messages().empty()) << "a config before the decimal point is known";
    f.store(2, ControllerImage());
    const size_t configs = tc::DiscoveryMessages(QStringLiteral("tcpanel/test"), 1).size();
    ASSERT_TRUE(ha.waitFor([&](auto &all) { return all.size() >= configs; }, 3000));
    for (const MqttSubscriber::Message &m : ha.messages()) {
        const QJsonObject config = Json(m.payload);
        EXPECT_EQ(config["state_topic"].toString(), QString::fromLatin1(kState))
            << m.topic.toStdString();
    }

    // Home Assistant (re)starts and says so: the configs again.
    ASSERT_TRUE(RunTool("mosquitto_pub", {"-h", "127.0.0.1", "-p", QString::number(broker.port()),
                                          "-t", "homeassistant/status", "-m", "online"}));
    ASSERT_TRUE(ha.waitFor([&](auto &all) { return all.size() >= 2 * configs + 1; }, 3000));

    // Discovery turned off: every config removed (an empty retained message).
    const size_t before = ha.messages().size();
    s.discovery = false;
    f.publisher.apply(s);
    ASSERT_TRUE(ha.waitFor([&](auto &all) { return all.size() >= before + configs; }, 5000));
    const auto all = ha.messages();
    for (size_t i = before; i < all.size(); ++i)
        EXPECT_TRUE(all[i].payload.isEmpty()) << all[i].topic.toStdString();
}

// While the broker is away the messages wait in the bounded queue: the oldest states make
// room, events are kept, and the newest state is the retained one afterwards.
TEST_F(PublisherOnBroker, ABrokerAwayCostsABoundedQueueThatKeepsEventsAndTheNewestState) {
    broker.stop();
    f.publisher.setStationSource([] { return std::optional<uint8_t>(1); });
    f.publisher.apply(PublisherFixture::Settings(broker.port()));
    // After the second failure the next attempt is 2 s away: time to fill the queue and to
    // have the broker and a subscriber ready before it.
    ASSERT_TRUE(
        PublisherFixture::WaitUntil([&] { return f.publisher.counts().attempts >= 2; }, 3000));
    ASSERT_TRUE(f.waitFor(tc::LinkState::Waiting, 1000));
    f.read(1);
    f.store(2, ControllerImage());
    const int states = static_cast<int>(tc::MessageQueue::kCapacity) + 100;
    for (int n = 0; n < states; ++n) {
        f.store(0, ControllerImage(static_cast<int16_t>(n)));
        if (n % 200 == 0)
            f.log.append(tc::EventKind::Alarm, QDateTime::currentMSecsSinceEpoch(),
                         QStringLiteral("event %1").arg(n));
    }
    EXPECT_LE(f.publisher.counts().queued, static_cast<int64_t>(tc::MessageQueue::kCapacity));
    EXPECT_GE(f.publisher.counts().dropped, 100);

    ASSERT_TRUE(broker.start());
    MqttSubscriber sub(broker.port(), "tcpanel/test/#");
    ASSERT_TRUE(sub.waitSubscribed());
    // The attempt 3 s after the first; on a busy machine the broker may miss it: then the
    // one at 7 s.
    ASSERT_TRUE(f.waitFor(tc::LinkState::Connected, 10000));
    ASSERT_TRUE(sub.waitFor(
        [&](auto &) {
            const auto last = sub.last(kState);
            return last && Json(last->payload)["pv"].toDouble() == (states - 1) / 10.0;
        },
        5000));
    QStringList texts;
    for (const auto &m : sub.on("tcpanel/test/1/events"))
        texts << Json(m.payload)["text"].toString();
    for (int n = 0; n < states; n += 200)
        EXPECT_TRUE(texts.contains(QStringLiteral("event %1").arg(n))) << n;
    EXPECT_LT(sub.on(kState).size(), static_cast<size_t>(states));
}

} // namespace

namespace {

// On change: a state goes when PV, SV or the output moved by the deadband since the last one
// sent, when a lamp changed, or when the maximum interval passed; never in between.
TEST_F(PublisherOnBroker, OnChangeSendsAStateBeyondTheDeadbandOnALampOrAfterTheMaximumInterval) {
    MqttSubscriber sub(broker.port(), kState);
    ASSERT_TRUE(sub.waitSubscribed());
    tc::PublishSettings s = PublisherFixture::Settings(broker.port());
    s.onChange = true;
    s.deadband = 0.5;
    s.maxIntervalMs = 1000;
    connectPublisher(s);
    f.read(1);
    f.store(2, ControllerImage());
    struct Step {
        int16_t pv;
        uint16_t status;
        bool sent;
    };
    const Step steps[] = {
        {253, 0x0800, true }, // the first
        {255, 0x0800, false}, // 0.2 from 25.3
        {257, 0x0800, false}, // 0.4
        {258, 0x0800, true }, // 0.5
        {254, 0x0800, false}, // 0.4 back from 25.8
        {254, 0x0C00, true }, // AT lit
    };
    size_t expected = 0;
    for (const Step &step : steps) {
        TRegisterImage image = ControllerImage(step.pv);
        image.StatusWord = step.status;
        f.store(0, image);
        expected += step.sent;
        PublisherFixture::RunFor(100);
        ASSERT_TRUE(sub.waitFor([&](auto &) { return sub.on(kState).size() >= expected; }, 2000));
        EXPECT_EQ(sub.on(kState).size(), expected) << "pv " << step.pv;
    }
    EXPECT_DOUBLE_EQ(Json(sub.on(kState)[1].payload)["pv"].toDouble(), 25.8);
    // Unchanged for longer than the maximum interval: it goes again.
    PublisherFixture::RunFor(1100);
    TRegisterImage same = ControllerImage(254);
    same.StatusWord = 0x0C00;
    f.store(0, same);
    ASSERT_TRUE(sub.waitFor([&](auto &) { return sub.on(kState).size() > expected; }, 2000));
}

} // namespace
