// Panels as separate processes on one computer, sharing one settings folder: two with the
// default settings have identities of their own and stay connected; two given the same client
// id do not fight over it; a panel restarted after SIGKILL overwrites the availability and the
// state its dead run left retained.
#include "mqtt_broker.h"
#include "mqtt_subscriber.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <memory>

namespace {

class Panels : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(broker.start()) << broker.output().toStdString(); }
    void TearDown() override {
        for (auto &p : panels) {
            p->kill();
            p->waitForFinished(3000);
        }
    }

    // A publishing panel core in a process of its own (see publish_child.cpp).
    QProcess &start(const QString &prefix, const QString &clientId = QStringLiteral("-"),
                    bool feed = false) {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QStringList args{QString::number(broker.port()), prefix, clientId};
        if (feed)
            args << QStringLiteral("--feed");
        p->start(QStringLiteral(TC_PUBLISH_CHILD), args);
        EXPECT_TRUE(p->waitForStarted(5000));
        panels.push_back(std::move(p));
        output.emplace_back();
        return *panels.back();
    }
    // What panel i printed so far.
    QByteArray said(size_t i) {
        output[i] += panels[i]->readAllStandardOutput();
        return output[i];
    }
    bool waitForLine(size_t i, const QByteArray &text, int ms) {
        QElapsedTimer t;
        t.start();
        while (!said(i).contains(text)) {
            if (t.elapsed() > ms)
                return false;
            panels[i]->waitForReadyRead(50);
        }
        return true;
    }

    MqttBroker broker;
    QTemporaryDir config;
    std::vector<std::unique_ptr<QProcess>> panels;
    std::vector<QByteArray> output;
};

TEST_F(Panels, TwoWithTheDefaultSettingsHaveIdentitiesOfTheirOwnAndStayConnected) {
    start(QStringLiteral("-"));
    ASSERT_TRUE(waitForLine(0, "connected", 5000)) << said(0).toStdString();
    start(QStringLiteral("-"));
    ASSERT_TRUE(waitForLine(1, "connected", 5000)) << said(1).toStdString();
    // "connected tcpanel-HOST-ID[-2] tcpanel/HOST-ID[-2]"
    const QList<QByteArray> first = said(0).split('\n').first().split(' ');
    const QList<QByteArray> second = said(1).split('\n').first().split(' ');
    ASSERT_EQ(first.size(), 3);
    ASSERT_EQ(second.size(), 3);
    EXPECT_EQ(second[1], first[1] + "-2");
    EXPECT_EQ(second[2], first[2] + "-2");
    EXPECT_TRUE(first[1].startsWith("tcpanel-"));
    EXPECT_TRUE(first[2].startsWith("tcpanel/"));

    MqttSubscriber sub(broker.port(), "tcpanel/#");
    ASSERT_TRUE(sub.waitFor(
        [&](auto &) { return sub.last(first[2] + "/status") && sub.last(second[2] + "/status"); },
        3000));
    EXPECT_EQ(sub.last(first[2] + "/status")->payload, "online");
    EXPECT_EQ(sub.last(second[2] + "/status")->payload, "online");
    // Three seconds side by side: neither loses its connection, no status flaps.
    sub.waitFor([](auto &) { return false; }, 3000);
    EXPECT_EQ(said(0).count("connected"), 1) << said(0).toStdString();
    EXPECT_EQ(said(1).count("connected"), 1) << said(1).toStdString();
    EXPECT_FALSE(said(0).contains("waiting"));
    EXPECT_FALSE(said(1).contains("waiting"));
    EXPECT_EQ(sub.on(first[2] + "/status").size(), 1u);
    EXPECT_EQ(sub.on(second[2] + "/status").size(), 1u);

    // The first ends; a panel started then takes the first slot and so the first identity.
    panels[0]->kill();
    panels[0]->waitForFinished(3000);
    start(QStringLiteral("-"));
    ASSERT_TRUE(waitForLine(2, "connected", 5000)) << said(2).toStdString();
    EXPECT_EQ(said(2).split('\n').first(), said(0).split('\n').first());
}

TEST_F(Panels, OneGivenAClientIdInUseGivesWayInsteadOfFighting) {
    start(QStringLiteral("tcpanel/a"), QStringLiteral("tcpanel-same"));
    ASSERT_TRUE(waitForLine(0, "connected", 5000));
    start(QStringLiteral("tcpanel/b"), QStringLiteral("tcpanel-same"));
    ASSERT_TRUE(waitForLine(1, "connected", 5000));
    // The broker gives the id to each newcomer in turn; within a few turns one of them
    // recognises why its sessions end, says so and stops trying.
    const QByteArray why = QStringLiteral("另一个客户端使用相同的客户端 ID").toUtf8();
    QElapsedTimer t;
    t.start();
    while (!said(0).contains(why) && !said(1).contains(why) && t.elapsed() < 10000)
        panels[0]->waitForReadyRead(50) || panels[1]->waitForReadyRead(50);
    const size_t gaveWay = said(0).contains(why) ? 0 : 1;
    ASSERT_TRUE(said(gaveWay).contains(why)) << said(0).toStdString() << said(1).toStdString();
    const size_t stayed = 1 - gaveWay;
    const QByteArray before = said(stayed);
    const int turns = said(gaveWay).count("connected");
    EXPECT_LE(turns, 3) << said(gaveWay).toStdString();

    // From then on the other keeps its connection: nothing more from either for 4 s.
    MqttSubscriber sub(broker.port(), "tcpanel/#");
    sub.waitFor([](auto &) { return false; }, 4000);
    EXPECT_EQ(said(stayed), before);
    EXPECT_EQ(said(gaveWay).count("connected"), turns);
    EXPECT_TRUE(said(stayed).trimmed().split('\n').last().startsWith("connected"))
        << said(stayed).toStdString();
    const QByteArray status = stayed == 0 ? "tcpanel/a/status" : "tcpanel/b/status";
    ASSERT_TRUE(sub.last(status));
    EXPECT_EQ(sub.last(status)->payload, "online");
}

TEST_F(Panels, ARestartAfterSigkillShowsNoStaleOnlineNorTheDeadRunsState) {
    const QByteArray availability = "tcpanel/restart/1/availability";
    const QByteArray state = "tcpanel/restart/1/state";
    QProcess &dead = start(QStringLiteral("tcpanel/restart"), QStringLiteral("-"), true);
    MqttSubscriber sub(broker.port(), "tcpanel/restart/#");
    ASSERT_TRUE(sub.waitForMessage(availability, 5000, QByteArray("online")));
    ASSERT_TRUE(sub.waitForMessage(state, 3000));
    ASSERT_EQ(::kill(static_cast<pid_t>(dead.processId()), SIGKILL), 0);
    ASSERT_TRUE(dead.waitForFinished(5000));
    ASSERT_TRUE(sub.waitForMessage("tcpanel/restart/status", 5000, QByteArray("offline")));

    // Restarted, its controller not polled yet: the dead run's "online" and state are gone.
    start(QStringLiteral("tcpanel/restart"));
    ASSERT_TRUE(waitForLine(1, "connected", 5000)) << said(1).toStdString();
    ASSERT_TRUE(
        sub.waitFor([&](auto &) { return sub.last(availability)->payload == "offline"; }, 3000));
    ASSERT_TRUE(sub.waitFor([&](auto &) { return sub.last(state)->payload.isEmpty(); }, 3000));

    MqttSubscriber later(broker.port(), "tcpanel/restart/#");
    ASSERT_TRUE(later.waitFor(
        [&](auto &) { return later.last("tcpanel/restart/status") && later.last(availability); },
        3000));
    later.waitFor([](auto &) { return false; }, 300);
    EXPECT_EQ(later.last("tcpanel/restart/status")->payload, "online");
    EXPECT_EQ(later.last(availability)->payload, "offline");
    EXPECT_FALSE(later.last(state).has_value()) << "an empty retained message deletes it";
}

} // namespace
