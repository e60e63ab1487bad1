// A load's start and end go to the plant as events of its station, with the load's fields,
// once each, through a real broker.
#include "load/load_manager.h"
#include "publish/mqtt_broker.h"
#include "publish/mqtt_subscriber.h"
#include "publish/publisher_fixture.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

// A payload that does not parse, or whose top level is not an object, comes back as an empty
// object, so the checks below fail on missing fields instead of crashing.
QJsonObject Json(const QByteArray &payload) { return QJsonDocument::fromJson(payload).object(); }

TEST(LoadPublish, StartAndEndAreEventsOfTheStationWithTheLoadsFields) {
    MqttBroker broker;
    ASSERT_TRUE(broker.start()) << broker.output().toStdString();
    PublisherFixture f;
    MqttSubscriber sub(broker.port(), "tcpanel/test/#");
    // The subscription is confirmed before the publisher gets its settings. The events are not
    // retained, so one sent before anybody listens would be lost to the test.
    ASSERT_TRUE(sub.waitSubscribed());
    f.publisher.apply(PublisherFixture::Settings(broker.port()));
    ASSERT_TRUE(f.waitFor(tc::LinkState::Connected, 5000));

    tc::LoadManager manager;
    manager.setFolder(f.dir.path() + "/loads");
    // Lines appended to this log are published too, as the end of the test shows. A load event
    // that went out both by the log and by the loadEvent signal would therefore appear as an extra
    // message and break the count of two.
    manager.setEventLog(&f.log);
    QObject::connect(&manager, &tc::LoadManager::loadEvent, &f.publisher,
                     &tc::Publisher::publishEvent);
    tc::RecordRow row;
    row.wallMs = QDateTime::currentMSecsSinceEpoch();
    row.decimalPoint = 1;
    // A load does not start on a station without a recent reading, so one row with the current
    // wall time goes in first.
    manager.addRow(3, row);
    tc::LoadFields fields;
    fields.number = "2417";
    fields.part = "轴套";
    fields.operatorName = "王工";
    fields.tolerance = 5.0;
    // An empty text means success; anything else is the reason for the refusal, which the failed
    // assertion prints.
    ASSERT_EQ(manager.start(3, fields), "");
    ASSERT_EQ(manager.end(3, tc::LoadResult::Interrupted, "操作员中断"), "");

    const QByteArray topic = "tcpanel/test/3/events";
    // The wait accepts two or more messages. The exact count is taken after a further pause, so
    // that a late duplicate is caught as well.
    ASSERT_TRUE(sub.waitFor([&](auto &) { return sub.on(topic).size() >= 2; }, 3000));
    PublisherFixture::RunFor(300); // nothing doubled behind them
    const std::vector<MqttSubscriber::Message> events = sub.on(topic);
    ASSERT_EQ(events.size(), 2u);
    const QJsonObject start = Json(events[0].payload);
    EXPECT_EQ(start["kind"].toString(), "炉次");
    EXPECT_EQ(start["station"].toInt(), 3);
    EXPECT_TRUE(start["text"].toString().startsWith("开始炉次 2417：零件 轴套"));
    const QJsonObject startFields = start["fields"].toObject();
    EXPECT_EQ(startFields["event"].toString(), "start");
    EXPECT_EQ(startFields["number"].toString(), "2417");
    EXPECT_EQ(startFields["part"].toString(), "轴套");
    EXPECT_EQ(startFields["operator"].toString(), "王工");
    EXPECT_EQ(startFields["tolerance"].toDouble(), 5.0);
    const QJsonObject endFields = Json(events[1].payload)["fields"].toObject();
    EXPECT_EQ(endFields["event"].toString(), "end");
    EXPECT_EQ(endFields["result"].toString(), "中断");
    EXPECT_EQ(endFields["reason"].toString(), "操作员中断");
    EXPECT_FALSE(events[0].retained);
    // The other event lines still go as they did, without fields.
    f.log.append(tc::EventKind::Alarm, QDateTime::currentMSecsSinceEpoch(), 3, "站 3 AL1 亮");
    ASSERT_TRUE(sub.waitFor([&](auto &) { return sub.on(topic).size() >= 3; }, 3000));
    // Index 2 is the line just appended; the asserted wait before it guarantees that the element
    // exists.
    EXPECT_FALSE(Json(sub.on(topic)[2].payload).contains("fields"));
}

} // namespace
