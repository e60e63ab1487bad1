// A publishing panel killed with SIGKILL says nothing itself: the broker publishes its last
// will, "offline" on its status topic, retained for those who come later.
#include "mqtt_broker.h"
#include "mqtt_subscriber.h"

#include <QProcess>
#include <gtest/gtest.h>

#include <csignal>

namespace {

TEST(LastWill, APanelKilledWithSigkillLeavesItsStatusOfflineRetained) {
    MqttBroker broker;
    ASSERT_TRUE(broker.start()) << broker.output().toStdString();
    const QByteArray topic = "tcpanel/killed/status";
    MqttSubscriber sub(broker.port(), topic);
    ASSERT_TRUE(sub.waitSubscribed());

    QProcess child;
    child.start(QStringLiteral(TC_PUBLISH_CHILD),
                {QString::number(broker.port()), QStringLiteral("tcpanel/killed")});
    ASSERT_TRUE(child.waitForStarted(5000));
    ASSERT_TRUE(sub.waitForMessage(topic, 10000, QByteArray("online")))
        << child.readAllStandardError().toStdString();
    EXPECT_TRUE(child.readAllStandardOutput().contains("connected"));

    ASSERT_EQ(::kill(static_cast<pid_t>(child.processId()), SIGKILL), 0);
    ASSERT_TRUE(child.waitForFinished(5000));
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
    ASSERT_TRUE(sub.waitForMessage(topic, 5000, QByteArray("offline")));

    MqttSubscriber later(broker.port(), topic);
    ASSERT_TRUE(later.waitForMessage(topic, 3000));
    EXPECT_EQ(later.last(topic)->payload, "offline");
    EXPECT_TRUE(later.last(topic)->retained);
}

} // namespace
