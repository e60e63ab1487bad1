// With users on, a command of the plant needs a role of the client it came through: against a
// real broker and the simulator, a client without a role or with too low a role is refused on
// the result topic and in the event log, and nothing is written; with its role it runs. The
// plant's acknowledgement of an alarm likewise.
#include "alarm/alarm_monitor.h"
#include "app/panel_services.h"
#include "app/users_view.h"
#include "publish/mqtt_broker.h"
#include "publish/mqtt_subscriber.h"
#include "publish/publisher.h"
#include "record/event_log.h"
#include "sim/registers.h"
#include "support/panel_rig.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The prefix set below, station 1 and the fixed tail make up this topic, so it must change
// together with s.prefix.
const QByteArray kResult = "tcpanel/roles/1/command/result";
// One id in two uses: the panel connects to the broker under it, and the role is granted to it.
// The expected texts below spell it out, so they change with it.
const QString kClientId = QStringLiteral("tcpanel-roles");

// Counts Modbus frames that write a single register: function 06, with address, function,
// register, value and CRC making 1 + 1 + 2 + 2 + 2 = 8 bytes. The size is tested first, so f[1] is
// not read from a shorter frame. The count runs from the start of the rig, so callers compare two
// counts.
int Writes(const PanelRig &rig) {
    int n = 0;
    for (const std::vector<uint8_t> &f : rig.framesReceived())
        n += f.size() == 8 && f[1] == 0x06;
    return n;
}

} // namespace

TEST(PlantRoles, ACommandNeedsTheRoleOfItsClient) {
    MqttBroker broker;
    ASSERT_TRUE(broker.start()) << broker.output().toStdString();
    PanelRig rig;
    // One decimal place turns the payload 35.5 into the register value 355 read back at the end.
    // It is set before the first poll so that the panel can read it there.
    rig.sim().setRegister(sim::reg::kDecimalPoint, 1);
    QTemporaryDir dir;
    UsersView *users = FindUsersView(rig.form());
    ASSERT_TRUE(users);
    users->useFile(dir.filePath("users.json"), tc::HashLimits::Minimum());
    // This leaves admin logged in at the panel. The refusals below therefore also show that a
    // login at the panel lends its role to no remote command.
    ASSERT_TRUE(users->session().turnOn("admin", "adm-pass", 0, nullptr));
    tc::Publisher *publisher = rig.form().Services->publisher();
    QStringList events;
    QObject::connect(rig.form().Services->eventLog(), &tc::EventLog::eventLogged,
                     [&](const tc::LoggedEvent &e) { events << e.who + "|" + e.text; });

    rig.openPort();
    rig.setCommunication(true);
    ASSERT_TRUE(rig.pollFullCycle());
    rig.form().Timer1->start();
    // The subscription is confirmed before the publisher connects, so the first answer cannot go
    // out before somebody listens.
    MqttSubscriber results(broker.port(), kResult);
    ASSERT_TRUE(results.waitSubscribed());
    tc::PublishSettings s;
    s.enabled = true;
    s.host = QStringLiteral("127.0.0.1");
    s.port = broker.port();
    s.clientId = kClientId;
    s.prefix = QStringLiteral("tcpanel/roles");
    s.commands = true;
    publisher->apply(s);
    ASSERT_TRUE(PanelRig::waitFor(
        [&] { return publisher->status().state == tc::LinkState::Connected; }, 5000));
    ASSERT_TRUE(PanelRig::waitFor([&] { return publisher->decimalPointKnown(); }, 3000));

    struct Row {
        std::vector<tc::PlantRole> roles;
        const char *item;
        const char *payload;
        const char *result;
        const char *reason;
    };
    // The second row gives the highest role to another client, which must not help this one; its
    // expected reason is a prefix that leaves out the role needed. Each row's list replaces the
    // one before it.
    const Row rows[] = {
        {{},                                          "sv", "35.5", "refused", "远程客户端 tcpanel-roles 没有角色（需要操作员权限）"},
        {{{"someone-else", tc::Role::Administrator}},
         "program",                                         "RUN",
         "refused",                                                            "远程客户端 tcpanel-roles 没有角色"                           },
        {{{kClientId, tc::Role::Operator}},           "sv", "35.5", "done",    ""                                                                     },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.payload);
        ASSERT_TRUE(users->session().setPlantRoles(row.roles, nullptr));
        // Frames and results pile up across the rows, so both are counted before the command goes
        // out.
        const int writesBefore = Writes(rig);
        const size_t resultsBefore = results.on(kResult).size();
        events.clear();
        // The tool connects separately and is given no role here; what counts is the id of the
        // panel's own connection.
        ASSERT_TRUE(
            RunTool("mosquitto_pub", {"-h", "127.0.0.1", "-p", QString::number(broker.port()), "-t",
                                      QStringLiteral("tcpanel/roles/1/command/%1").arg(row.item),
                                      "-m", QString::fromLatin1(row.payload)}));
        ASSERT_TRUE(results.waitFor(
            [&](auto &) { return results.on(kResult).size() > resultsBefore; }, 8000));
        // The condition is never true, so this is a plain pause of 100 ms in which a write or an
        // event line that comes late can still arrive and be counted.
        PanelRig::waitFor([] { return false; }, 100);
        const QJsonObject answer =
            QJsonDocument::fromJson(results.on(kResult).back().payload).object();
        EXPECT_EQ(answer["result"].toString(), QString::fromLatin1(row.result));
        EXPECT_TRUE(QString::fromUtf8(row.reason).isEmpty()
                        ? !answer.contains("reason")
                        : answer["reason"].toString().startsWith(QString::fromUtf8(row.reason)))
            << results.on(kResult).back().payload.toStdString();
        const bool done = QByteArray(row.result) == "done";
        // The refused sv row sends the same 35.5 as the allowed one, so the register's final value
        // could not tell them apart; the count of writes does.
        EXPECT_EQ(Writes(rig) - writesBefore, done ? 1 : 0);
        // Every line of the command names the plant's client as who.
        const QStringList mine = events.filter(QStringLiteral("远程命令"));
        ASSERT_FALSE(mine.isEmpty()) << events.join('\n').toStdString();
        for (const QString &line : mine)
            EXPECT_TRUE(line.startsWith(QStringLiteral("MQTT（tcpanel-roles）|")))
                << line.toStdString();
    }
    // The plant's acknowledgement of an alarm passes the same role check (an operator's).
    auto *monitor = rig.form().findChild<tc::AlarmMonitor *>("AlarmMonitor");
    ASSERT_TRUE(monitor);
    tc::AlarmConditions lit;
    lit.station = 1;
    lit.active[static_cast<int>(tc::AlarmSource::AL1)] = true;
    // The alarm is put into the book once, for both passes. The refused pass has to come first,
    // because it must leave the alarm unacknowledged for the second to acknowledge.
    monitor->book().take(lit, QDateTime::currentMSecsSinceEpoch());
    const tc::AlarmKey key{1, tc::AlarmSource::AL1};
    for (const bool withRole : {false, true}) {
        SCOPED_TRACE(withRole ? "with a role" : "without a role");
        ASSERT_TRUE(users->session().setPlantRoles(
            withRole ? std::vector<tc::PlantRole>{{kClientId, tc::Role::Operator}}
                     : std::vector<tc::PlantRole>{},
            nullptr));
        const size_t resultsBefore = results.on(kResult).size();
        ASSERT_TRUE(
            RunTool("mosquitto_pub", {"-h", "127.0.0.1", "-p", QString::number(broker.port()), "-t",
                                      "tcpanel/roles/1/command/ack", "-m", "AL1"}));
        ASSERT_TRUE(results.waitFor(
            [&](auto &) { return results.on(kResult).size() > resultsBefore; }, 8000));
        const QJsonObject answer =
            QJsonDocument::fromJson(results.on(kResult).back().payload).object();
        EXPECT_EQ(answer["command"].toString(), "ack");
        EXPECT_EQ(answer["result"].toString(), withRole ? "done" : "refused");
        if (!withRole) {
            EXPECT_TRUE(answer["reason"].toString().startsWith(
                QStringLiteral("远程客户端 tcpanel-roles 没有角色")))
                << answer["reason"].toString().toStdString();
        }
        EXPECT_EQ(tc::AlarmUnacked(monitor->book().find(key)->status.state), !withRole);
    }
    rig.form().Timer1->stop();
    EXPECT_EQ(rig.sim().registerValue(sim::reg::kSV), 355);
}
