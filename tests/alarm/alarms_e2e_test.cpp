// The alarms end to end: the panel core and the overview's poller against the simulator holding
// four stations on one pseudo-terminal line, the alarm monitor with its event log, window and
// banner, and the publisher on a real mosquitto. AL1 lights and goes dark on station 2, the
// thermocouple of station 3 breaks (UUUL), station 4 falls silent; each is seen in the window,
// the banner, the event log and at the plant; acknowledged from the window and from the plant,
// shelved and back, and kept across a restart of the monitor.
#include "alarm/alarm_banner.h"
#include "alarm/alarm_list_model.h"
#include "alarm/alarm_monitor.h"
#include "alarm/alarm_publisher.h"
#include "alarm/alarm_window.h"
#include "overview/station_poller.h"
#include "publish/mqtt_broker.h"
#include "publish/mqtt_subscriber.h"
#include "publish/publish_messages.h"
#include "publish/publisher.h"
#include "record/event_log.h"
#include "sim/registers.h"
#include "support/core_rig.h"

#include <QDate>
#include <QItemSelectionModel>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTableView>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using tc::AlarmSource;
using tc::AlarmState;

const QString kPrefix = QStringLiteral("tcpanel/e2e");

QJsonObject Json(const QByteArray &payload) { return QJsonDocument::fromJson(payload).object(); }

// The state of source in the station's last retained list at the plant ("" when not listed).
QString PlantState(const MqttSubscriber &sub, uint8_t station, const char *source) {
    const auto m = sub.last(tc::StationTopic(kPrefix, station, "alarms"));
    if (!m)
        return {};
    for (const QJsonValue &v : Json(m->payload)["alarms"].toArray())
        if (v.toObject()["source"].toString() == QLatin1String(source))
            return v.toObject()["state"].toString();
    return {};
}

std::optional<AlarmState> StateOf(const tc::AlarmMonitor &m, uint8_t station, AlarmSource s) {
    const tc::Alarm *a = m.book().find({station, s});
    return a ? std::optional<AlarmState>(a->status.state) : std::nullopt;
}

bool Listed(const tc::AlarmWindow &w, uint8_t station, AlarmSource s) {
    for (const tc::Alarm &a : w.listModel()->rows())
        if (a.key == tc::AlarmKey{station, s})
            return true;
    return false;
}

bool Logged(const tc::EventLog &log, const QString &part) {
    for (const tc::LoggedEvent &e : log.readDay(QDate::currentDate()))
        if (e.kind == tc::EventKind::Alarm && e.text.contains(part))
            return true;
    return false;
}

TEST(AlarmsEndToEnd, SeenInTheWindowTheBannerTheLogAndAtThePlantAcknowledgedShelvedAndKept) {
    MqttBroker broker;
    ASSERT_TRUE(broker.start()) << broker.output().toStdString();
    QTemporaryDir dir;
    CoreRig rig;
    ASSERT_TRUE(rig.sim().addController(2, 7));
    ASSERT_TRUE(rig.sim().addController(3, 8));
    ASSERT_TRUE(rig.sim().addController(4, 9));
    auto at = [&](uint8_t station, auto f) { rig.sim().withController(station, f); };
    // Every controller's alarms off to begin with (the simulator's defaults light AL3).
    for (uint8_t station : {1, 2, 3, 4})
        at(station, [](sim::ControllerModel *m) {
            for (int kind : {sim::reg::kALD1, sim::reg::kALD2, sim::reg::kALD3})
                m->write(kind, 0);
            m->setForcedStatusBits(0);
        });
    at(2, [](sim::ControllerModel *m) {
        m->set(sim::reg::kDecimalPoint, 0);
        m->set(sim::reg::kPV, 300);
    });

    tc::EventLog log;
    log.setFolder(dir.path());
    tc::StationPoller poller(rig.line());
    poller.setStations({
        {1, "炉1"},
        {2, "炉2"},
        {3, "炉3"},
        {4, "炉4"}
    });
    QObject::connect(&rig.core(), &tc::PanelCore::blockStored, &poller,
                     [&](const tc::BlockStoredEvent &e) {
                         poller.notePanelBlock(1, e.block, e.image, e.decimalPointKnown);
                     });
    tc::AlarmSettings settings;
    settings.commLostS = 8;
    ASSERT_TRUE(tc::SaveAlarmSettings(dir.path(), settings));
    auto monitor = std::make_unique<tc::AlarmMonitor>();
    monitor->setEventLog(&log);
    monitor->listenTo(rig.core());
    monitor->listenTo(poller);
    monitor->setFolder(dir.path());
    ASSERT_EQ(monitor->settings().commLostS, 8);

    tc::SetRetainedStations(kPrefix, {});
    tc::Publisher publisher;
    publisher.listenTo(rig.core());
    publisher.listenTo(log);
    tc::AlarmPublisher alarms(*monitor, publisher);
    MqttSubscriber plant(broker.port(), "tcpanel/e2e/#");
    ASSERT_TRUE(plant.waitSubscribed());
    tc::PublishSettings s;
    s.enabled = true;
    s.host = QStringLiteral("127.0.0.1");
    s.port = broker.port();
    s.clientId = QStringLiteral("tcpanel-e2e");
    s.prefix = kPrefix;
    s.commands = true;
    publisher.apply(s);

    QWidget host;
    host.resize(400, 100);
    auto bannerOwned = std::make_unique<tc::AlarmBanner>(*monitor, &host);
    tc::AlarmBanner &banner = *bannerOwned;
    int beeps = 0;
    banner.setBeeper([&] { ++beeps; });
    auto windowOwned = std::make_unique<tc::AlarmWindow>(*monitor);
    tc::AlarmWindow &window = *windowOwned;
    window.show();

    rig.line().pollTimer()->start();
    poller.setPolling(true);
    ASSERT_TRUE(CoreRig::waitFor(
        [&] { return poller.readings()[3].valuesKnown && poller.readings()[1].valuesKnown; },
        15'000));
    for (const tc::Alarm &a : monitor->book().alarms())
        ADD_FAILURE() << "at the start: " << tc::AlarmName(a.key).toStdString();
    EXPECT_EQ(monitor->book().unackedCount(), 0) << "all quiet to begin with";
    EXPECT_TRUE(banner.isHidden());

    // AL1 of station 2 lights (absolute high at 250, PV 300); station 3's thermocouple breaks;
    // station 4 stops answering.
    at(2, [](sim::ControllerModel *m) {
        m->write(sim::reg::kALD1, 1);
        m->write(sim::reg::kAL1, 250);
        m->setForcedStatusBits(0);
    });
    at(3, [](sim::ControllerModel *m) { m->setForcedStatusBits(sim::status::kUUUL); });
    rig.sim().setStationSilent(4, true);
    ASSERT_TRUE(CoreRig::waitFor(
        [&] {
            return StateOf(*monitor, 2, AlarmSource::AL1) == AlarmState::ActiveUnacked &&
                   StateOf(*monitor, 3, AlarmSource::UUUL) == AlarmState::ActiveUnacked &&
                   StateOf(*monitor, 4, AlarmSource::CommLost) == AlarmState::ActiveUnacked;
        },
        20'000));
    EXPECT_EQ(StateOf(*monitor, 4, AlarmSource::UUUL), std::nullopt);
    EXPECT_EQ(StateOf(*monitor, 1, AlarmSource::CommLost), std::nullopt);

    window.refresh();
    ASSERT_GE(window.listModel()->rowCount(), 3);
    // 高 before 中: UUUL and the silent station before AL1.
    EXPECT_EQ(window.listModel()->rows().back().key, (tc::AlarmKey{2, AlarmSource::AL1}));
    EXPECT_FALSE(banner.isHidden());
    EXPECT_TRUE(banner.textLabel()->text().startsWith(QStringLiteral("未确认报警 3")))
        << banner.textLabel()->text().toStdString();
    EXPECT_EQ(beeps, 0) << "the sound is off by default";
    EXPECT_TRUE(Logged(log, QStringLiteral("站 2 AL1（中）：正常 → 报警未确认")));
    EXPECT_TRUE(Logged(log, QStringLiteral("站 3 UUUL（高）：正常 → 报警未确认")));
    EXPECT_TRUE(Logged(log, QStringLiteral("站 4 通讯中断（高）：正常 → 报警未确认")));
    ASSERT_TRUE(CoreRig::waitFor(
        [&] {
            return PlantState(plant, 2, "AL1") == QLatin1String("active_unacked") &&
                   PlantState(plant, 3, "UUUL") == QLatin1String("active_unacked") &&
                   PlantState(plant, 4, "comm_lost") == QLatin1String("active_unacked");
        },
        5000));

    // Acknowledged from the window: the row of AL1 selected, 确认所选.
    for (int row = 0; row < window.listModel()->rowCount(); ++row)
        if (window.listModel()->alarmAt(row).key == tc::AlarmKey{2, AlarmSource::AL1})
            window.listView()->selectionModel()->select(window.listModel()->index(row, 0),
                                                        QItemSelectionModel::ClearAndSelect |
                                                            QItemSelectionModel::Rows);
    window.acknowledgeSelected();
    EXPECT_EQ(StateOf(*monitor, 2, AlarmSource::AL1), AlarmState::ActiveAcked);
    EXPECT_EQ(window.noteLabel()->text(), QStringLiteral("已确认 1 个报警"));
    EXPECT_TRUE(
        Logged(log, QStringLiteral("站 2 AL1（中）：报警未确认 → 报警已确认（确认，操作员 ")));
    // Acknowledged from the plant.
    ASSERT_TRUE(RunTool("mosquitto_pub", {"-h", "127.0.0.1", "-p", QString::number(broker.port()),
                                          "-t", "tcpanel/e2e/3/command/ack", "-m", "UUUL"}));
    ASSERT_TRUE(CoreRig::waitFor(
        [&] { return StateOf(*monitor, 3, AlarmSource::UUUL) == AlarmState::ActiveAcked; }, 5000));
    EXPECT_TRUE(Logged(
        log,
        QStringLiteral("站 3 UUUL（高）：报警未确认 → 报警已确认（确认，MQTT（tcpanel-e2e）")));
    ASSERT_TRUE(CoreRig::waitFor(
        [&] {
            return PlantState(plant, 2, "AL1") == QLatin1String("active_acked") &&
                   PlantState(plant, 3, "UUUL") == QLatin1String("active_acked");
        },
        5000));
    EXPECT_TRUE(
        banner.textLabel()->text().startsWith(QStringLiteral("未确认报警 1 · 站 4 通讯中断")))
        << banner.textLabel()->text().toStdString();

    // AL1 goes dark: acknowledged before, it is over and leaves the list.
    at(2, [](sim::ControllerModel *m) {
        m->write(sim::reg::kALD1, 0);
        m->setForcedStatusBits(0);
    });
    ASSERT_TRUE(CoreRig::waitFor(
        [&] { return StateOf(*monitor, 2, AlarmSource::AL1) == AlarmState::Normal; }, 15'000));
    window.refresh();
    EXPECT_FALSE(Listed(window, 2, AlarmSource::AL1));
    EXPECT_TRUE(Logged(log, QStringLiteral("站 2 AL1（中）：报警已确认 → 正常")));

    // The silent station shelved for 2 s: hidden, then back by itself, still silent.
    window.shelve(
        {
            {4, AlarmSource::CommLost}
    },
        2000, QStringLiteral("检修站 4"));
    EXPECT_EQ(StateOf(*monitor, 4, AlarmSource::CommLost), AlarmState::Shelved);
    EXPECT_FALSE(Listed(window, 4, AlarmSource::CommLost));
    EXPECT_TRUE(Logged(
        log,
        QStringLiteral(
            "站 4 通讯中断（高）：报警未确认 → 已搁置（搁置 0 分钟，原因：检修站 4，操作员 ")));
    EXPECT_TRUE(banner.isHidden() || !banner.textLabel()->text().contains(QStringLiteral("站 4")));
    ASSERT_TRUE(CoreRig::waitFor(
        [&] { return StateOf(*monitor, 4, AlarmSource::CommLost) == AlarmState::ActiveUnacked; },
        5000));
    window.refresh();
    EXPECT_TRUE(Listed(window, 4, AlarmSource::CommLost));
    EXPECT_TRUE(Logged(log, QStringLiteral("站 4 通讯中断（高）：已搁置 → 报警未确认")));

    // A restart: the monitor goes and a new one starts on the same folder; station 4 answers
    // again meanwhile, so its first reading ends the silence (unacknowledged: returned).
    monitor->saveNow();
    rig.sim().setStationSilent(4, false);
    const std::vector<tc::Alarm> before = monitor->book().alarms();
    windowOwned.reset();
    bannerOwned.reset();
    monitor.reset();
    tc::AlarmMonitor again;
    again.setEventLog(&log);
    again.setFolder(dir.path());
    ASSERT_EQ(again.book().alarms().size(), before.size());
    for (const tc::Alarm &a : before)
        EXPECT_EQ(StateOf(again, a.key.station, a.key.source), a.status.state);
    EXPECT_EQ(StateOf(again, 3, AlarmSource::UUUL), AlarmState::ActiveAcked);
    again.listenTo(rig.core());
    again.listenTo(poller);
    ASSERT_TRUE(CoreRig::waitFor(
        [&] { return StateOf(again, 4, AlarmSource::CommLost) == AlarmState::ReturnedUnacked; },
        20'000));
    EXPECT_EQ(StateOf(again, 3, AlarmSource::UUUL), AlarmState::ActiveAcked)
        << "still broken: the restart changes nothing";
    rig.line().pollTimer()->stop();
    poller.setPolling(false);
}

} // namespace
