// The overview's other stations published each under a topic of its own, against the simulator
// holding several controllers on one line and a real broker: the panel's own station (1), one
// at decimal point 1 (2), nobody at 3, one at decimal point 0 (4).
#include "mqtt_broker.h"
#include "mqtt_subscriber.h"
#include "overview/station_poller.h"
#include "publish/publish_messages.h"
#include "publish/publisher.h"
#include "sim/registers.h"
#include "support/core_rig.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

const QString kPrefix = QStringLiteral("tcpanel/ov");

QByteArray Topic(int station, const char *leaf) {
    return tc::StationTopic(kPrefix, static_cast<uint8_t>(station), leaf);
}

QJsonObject Json(const QByteArray &payload) { return QJsonDocument::fromJson(payload).object(); }

std::optional<QByteArray> Last(const MqttSubscriber &sub, const QByteArray &topic) {
    const auto m = sub.last(topic);
    return m ? std::optional<QByteArray>(m->payload) : std::nullopt;
}

TEST(StationPublishing, EachStationHasItsOwnTopicsGoesOfflineWhenSilentAndLeavesNoConfigs) {
    MqttBroker broker;
    ASSERT_TRUE(broker.start()) << broker.output().toStdString();
    CoreRig rig;
    ASSERT_TRUE(rig.sim().addController(2, 7));
    ASSERT_TRUE(rig.sim().addController(4, 8));
    auto setAt = [&](uint8_t station, int reg, uint16_t value) {
        rig.sim().withController(station, [&](sim::ControllerModel *m) { m->set(reg, value); });
    };
    rig.sim().setRegister(sim::reg::kDecimalPoint, 1);
    setAt(2, sim::reg::kDecimalPoint, 1);
    setAt(2, sim::reg::kPV, 1010);
    setAt(4, sim::reg::kDecimalPoint, 0);
    setAt(4, sim::reg::kPV, 2345);
    setAt(2, 29, 1); // UNIT F
    setAt(4, 29, 0); // UNIT C

    tc::StationPoller poller(rig.line());
    poller.setStations({
        {1, "炉1"},
        {2, "炉2"},
        {3, "炉3"},
        {4, "炉4"}
    });
    tc::SetRetainedStations(kPrefix, {});
    tc::Publisher publisher;
    publisher.listenTo(rig.core());
    publisher.listenTo(poller);
    MqttSubscriber sub(broker.port(), "tcpanel/ov/#");
    MqttSubscriber ha(broker.port(), "homeassistant/#");
    ASSERT_TRUE(sub.waitSubscribed() && ha.waitSubscribed());

    tc::PublishSettings s;
    s.enabled = true;
    s.host = QStringLiteral("127.0.0.1");
    s.port = broker.port();
    s.clientId = QStringLiteral("tcpanel-ov");
    s.prefix = kPrefix;
    s.discovery = true;
    s.commands = true;
    s.valueTopics = true;
    publisher.apply(s);
    rig.line().pollTimer()->start();
    poller.setPolling(true);

    auto online = [&](int station) {
        return Last(sub, Topic(station, "availability")) == "online";
    };
    ASSERT_TRUE(CoreRig::waitFor([&] { return online(1) && online(2) && online(4); }, 15'000));
    struct Want {
        int station;
        double pv;
        int decimalPoint;
        const char *pvTopic;
        const char *unit;
    };
    for (const Want &w : {
             Want{2, 101.0, 1, "101.0", "°F"},
             Want{4, 2345,  0, "2345",  "°C"}
    }) {
        SCOPED_TRACE(w.station);
        const auto state = Last(sub, Topic(w.station, "state"));
        ASSERT_TRUE(state.has_value());
        EXPECT_DOUBLE_EQ(Json(*state)["pv"].toDouble(), w.pv);
        EXPECT_EQ(Json(*state)["decimal_point"].toInt(), w.decimalPoint);
        EXPECT_EQ(Last(sub, Topic(w.station, "pv")), QByteArray(w.pvTopic));
        MqttSubscriber late(broker.port(), Topic(w.station, "state"));
        ASSERT_TRUE(late.waitForMessage(Topic(w.station, "state"), 3000));
        // The first message a late subscriber gets is the retained state; live ones (the
        // overview reads a station every second or so) may follow it.
        EXPECT_TRUE(late.on(Topic(w.station, "state")).front().retained);
        // A device of its own, read-only.
        const QByteArray config =
            "homeassistant/sensor/tcpanel_ov_" + QByteArray::number(w.station) + "/pv/config";
        ASSERT_TRUE(CoreRig::waitFor([&] { return ha.last(config).has_value(); }, 3000));
        EXPECT_EQ(Json(ha.last(config)->payload)["device"]
                      .toObject()["identifiers"]
                      .toArray()[0]
                      .toString(),
                  QStringLiteral("tcpanel_ov_%1").arg(w.station));
        EXPECT_EQ(Json(ha.last(config)->payload)["unit_of_measurement"].toString(),
                  QString::fromUtf8(w.unit));
        // No set value entity for it: none, or an empty (removed) config.
        const auto number = ha.last("homeassistant/number/tcpanel_ov_" +
                                    QByteArray::number(w.station) + "/sv_set/config");
        EXPECT_TRUE(!number || number->payload.isEmpty());
    }
    EXPECT_EQ(Last(sub, Topic(3, "availability")), "offline");
    EXPECT_FALSE(sub.last(Topic(3, "state")).has_value() &&
                 !sub.last(Topic(3, "state"))->payload.isEmpty());
    EXPECT_TRUE(ha.last("homeassistant/number/tcpanel_ov_1/sv_set/config").has_value())
        << "the panel's own station takes commands";

    // A command for an overview station is refused, and why; nothing is written.
    ASSERT_TRUE(
        RunTool("mosquitto_pub", {"-h", "127.0.0.1", "-p", QString::number(broker.port()), "-t",
                                  QString::fromUtf8(Topic(2, "command/sv")), "-m", "50"}));
    ASSERT_TRUE(sub.waitForMessage(Topic(2, "command/result"), 5000));
    const QJsonObject answer = Json(sub.last(Topic(2, "command/result"))->payload);
    EXPECT_EQ(answer["result"].toString(), QStringLiteral("refused"));
    EXPECT_TRUE(answer["reason"].toString().contains(QStringLiteral("总览只读")))
        << answer["reason"].toString().toStdString();
    for (const std::vector<uint8_t> &f : rig.framesReceived())
        EXPECT_FALSE(f.size() >= 2 && f[1] == 0x06) << "a write went out";

    // Station 4 leaves the list: offline, its state emptied, every config removed.
    poller.setStations({
        {1, "炉1"},
        {2, "炉2"},
        {3, "炉3"}
    });
    const std::vector<tc::OutMessage> removals = tc::DiscoveryRemovals(kPrefix, 4);
    ASSERT_TRUE(CoreRig::waitFor(
        [&] {
            for (const tc::OutMessage &m : removals)
                if (Last(ha, m.topic) != QByteArray())
                    return false;
            return true;
        },
        5000));
    EXPECT_EQ(Last(sub, Topic(4, "availability")), "offline");
    EXPECT_EQ(Last(sub, Topic(4, "state")), QByteArray());
    EXPECT_EQ(Last(sub, Topic(4, "pv")), QByteArray());
    EXPECT_FALSE(tc::RetainedStations(kPrefix).contains(4));
    EXPECT_TRUE(online(2));

    // The panel moves to station 2: station 1, still listed, is now published from the
    // overview's reads and loses its set value entity; station 2 gains one as the panel's own.
    rig.line().setStation(2);
    auto config = [&](int station) {
        return Last(ha, "homeassistant/number/tcpanel_ov_" + QByteArray::number(station) +
                            "/sv_set/config");
    };
    ASSERT_TRUE(CoreRig::waitFor(
        [&] {
            return config(1) == QByteArray() && config(2).value_or(QByteArray()).size() > 0 &&
                   online(1) && online(2);
        },
        10'000));
    EXPECT_EQ(Json(*Last(sub, Topic(1, "state")))["decimal_point"].toInt(), 1);

    // The line goes silent: station 1, an overview station now, is offline as soon as its read
    // goes unanswered.
    sim::FaultSettings silent;
    silent.silent = true;
    rig.sim().setFaults(silent);
    ASSERT_TRUE(CoreRig::waitFor([&] { return !online(1); }, 8000));
    EXPECT_EQ(Last(sub, Topic(1, "availability")), "offline");
    rig.line().pollTimer()->stop();
    poller.setPolling(false);
}

} // namespace
