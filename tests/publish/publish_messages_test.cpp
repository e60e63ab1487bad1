// What goes to the broker, without one: the state and event messages, the Home Assistant
// configs, the bounded queue and the settings file.
#include "controller/status_word.h"
#include "publish/message_queue.h"
#include "publish/publish_messages.h"
#include "publish/publish_settings.h"
#include "record/event_log.h"
#include "record/local_time_text.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <gtest/gtest.h>

namespace {

// A parse error is recorded but does not end the test. The caller then gets an empty object, and
// its own field checks fail as well. A valid document that is no object, an array for example,
// also comes back empty.
QJsonObject Parse(const QByteArray &json) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << json.toStdString();
    return doc.object();
}

// One row gives raw register values and what the message must make of them. The wanted doubles
// check the value, wantNumbers checks the spelling: a parsed 30.0 and 30 are the same number, so
// only the text shows whether the decimal was kept.
struct StateCase {
    const char *what;
    uint8_t decimalPoint;
    int16_t pv, sv, outl;
    uint16_t status;
    double wantPv, wantSv, wantOut;
    const char *wantNumbers; // the numbers as written
};
// PV and SV are divided by 10 only while the decimal point is 1, as the panel shows them.
const StateCase kStateCases[] = {
    {"one decimal",      1, 253, 300, 455,  0x0400, 25.3, 30.0, 45.5,
     "\"pv\":25.3,\"sv\":30.0,\"out\":45.5"                                                              },
    {"whole numbers",    0, 253, 300, 1000, 0x0000, 253,  300,  100,
     "\"pv\":253,\"sv\":300,\"out\":100.0"                                                               },
    {"point 2 is whole", 2, 253, 300, 0,    0x0000, 253,  300,  0,    "\"pv\":253,\"sv\":300,\"out\":0.0"},
    {"below zero",       1, -45, -3,  -1,   0x0000, -4.5, -0.3, -0.1,
     "\"pv\":-4.5,\"sv\":-0.3,\"out\":-0.1"                                                              },
    {"every lamp",       1, 0,   0,   0,    0xFC00, 0,    0,    0,    "\"pv\":0.0,\"sv\":0.0,\"out\":0.0"},
};

// Runs each row through StateJson and checks the result twice, as text for the number format and
// parsed for the fields. With decimal point 1 a PV of 253 becomes 25.3, with 0 or 2 it stays 253.
// The output is in tenths of a percent whatever the decimal point says, so 1000 gives 100.0 even
// in a whole-number row.
TEST(StateMessage, CarriesTheValuesAsShownTheLampsAndTheProgramPosition) {
    const int64_t wallMs = 1'797'000'000'123;
    for (const StateCase &c : kStateCases) {
        SCOPED_TRACE(c.what);
        // Starts from an all-zero image in every pass, so nothing of the row before leaks into
        // this one.
        TRegisterImage image{};
        image.DecimalPoint = c.decimalPoint;
        image.PV = c.pv;
        image.SV = c.sv;
        image.OUTL = c.outl;
        image.StatusWord = c.status;
        image.RunGroup = 2;
        image.RunSegment = 7;
        const QByteArray json = tc::StateJson(image, wallMs);
        // A plain substring search, so pv, sv and out must follow one another in this order and
        // without spaces.
        EXPECT_TRUE(json.contains(c.wantNumbers)) << json.toStdString();
        const QJsonObject o = Parse(json);
        // The wanted time goes through the same LocalTimeText call, which keeps the test
        // independent of the time zone of the machine.
        EXPECT_EQ(o["time"].toString().toLatin1(), tc::LocalTimeText(wallMs));
        EXPECT_DOUBLE_EQ(o["pv"].toDouble(), c.wantPv);
        EXPECT_DOUBLE_EQ(o["sv"].toDouble(), c.wantSv);
        EXPECT_DOUBLE_EQ(o["out"].toDouble(), c.wantOut);
        // The lamp table supplies both the JSON key and the status bit. The row with 0x0400
        // expects true just for lamps whose mask holds that bit, the one with 0xFC00 for masks
        // touching any of the top six bits.
        for (const tc::StatusLamp &lamp : tc::kStatusLamps) {
            // The caption is taken by pointer and length, so it need not end in a zero byte.
            const QString key = QString::fromLatin1(lamp.caption.data(),
                                                    static_cast<qsizetype>(lamp.caption.size()));
            // toBool() gives false for a missing key, so without this check a lamp left out of the
            // message would pass as unlit.
            ASSERT_TRUE(o[key].isBool()) << key.toStdString();
            EXPECT_EQ(o[key].toBool(), (c.status & lamp.mask) != 0) << key.toStdString();
        }
        EXPECT_EQ(o["run_group"].toInt(), 2);
        EXPECT_EQ(o["run_segment"].toInt(), 7);
        EXPECT_EQ(o["decimal_point"].toInt(), c.decimalPoint);
        // Seven fixed fields (time, pv, sv, out, run_group, run_segment, decimal_point) and six
        // lamps make 13. A new field in the message has to be counted here too.
        EXPECT_EQ(o.size(), 13);
    }
}

// Parses the event back and compares it with the source, so the escaping is tested by its effect
// and not by its spelling.
TEST(EventMessage, IsTheLogLineAsJsonWithItsKindWord) {
    // The text mixes Chinese characters with quotes, a tab and a backslash, which JSON must
    // escape; one wrong escape breaks either the parse or the comparison below.
    const tc::LoggedEvent event{1'797'000'000'000, tc::EventKind::Port,
                                QStringLiteral("端口 /dev/ttyUSB0 打开失败：\"busy\"\tx\\y")};
    const QJsonObject o = Parse(tc::EventJson(event));
    EXPECT_EQ(o["time"].toString().toLatin1(), tc::LocalTimeText(event.wallMs));
    EXPECT_EQ(o["kind"].toString(), QStringLiteral("端口"));
    EXPECT_EQ(o["text"].toString(), event.text);
    EXPECT_FALSE(o.contains("station")) << "a port's event concerns no station";
    EXPECT_EQ(tc::EventKindWord(tc::EventKind::Publish), QStringLiteral("发布"));
    tc::LoggedEvent alarm{1'797'000'000'000, tc::EventKind::Alarm, QStringLiteral("站 4 AL1 亮")};
    // Setting the station is what makes the field appear; the port event above left it at its
    // default and had none.
    alarm.station = 4;
    EXPECT_EQ(Parse(tc::EventJson(alarm))["station"].toInt(), 4);
}

TEST(Topics, PutTheStationInThePath) {
    EXPECT_EQ(tc::StatusTopic(QStringLiteral("tcpanel/line3")), "tcpanel/line3/status");
    EXPECT_EQ(tc::StationTopic(QStringLiteral("tcpanel/line3"), 17, "state"),
              "tcpanel/line3/17/state");
}

// Ties the discovery configs to the state message: each value template must name a field that
// StateJson really writes. Renaming a field on one side only fails here, where Home Assistant
// would merely show an entity without a value.
TEST(Discovery, ConfigsParseNameTheStateTopicAndReadFieldsTheStateHas) {
    const QString prefix = QStringLiteral("tcpanel/line 3");
    const std::vector<tc::OutMessage> configs = tc::DiscoveryMessages(prefix, 5);
    // Three sensors (pv, sv, out) and one binary sensor for each lamp. Called without facts, the
    // function sends no command entities.
    ASSERT_EQ(configs.size(), 3u + std::size(tc::kStatusLamps));
    TRegisterImage image{};
    // The values do not matter here, an empty image is enough to get the set of keys.
    const QJsonObject state = Parse(tc::StateJson(image, 0));
    QStringList ids;
    for (const tc::OutMessage &m : configs) {
        SCOPED_TRACE(m.topic.toStdString());
        EXPECT_TRUE(m.retain);
        EXPECT_EQ(m.kind, tc::MessageKind::Discovery);
        // homeassistant/<component>/<node>/<item>/config, the node free of spaces and "/".
        const QList<QByteArray> levels = m.topic.split('/');
        // Has to stop the test on failure, because the levels are indexed up to 4 right after it.
        ASSERT_EQ(levels.size(), 5);
        EXPECT_EQ(levels[0], "homeassistant");
        EXPECT_TRUE(levels[1] == "sensor" || levels[1] == "binary_sensor");
        EXPECT_EQ(levels[2], "tcpanel_line_3_5");
        EXPECT_EQ(levels[4], "config");
        const QJsonObject o = Parse(m.payload);
        EXPECT_EQ(o["state_topic"].toString(), QStringLiteral("tcpanel/line 3/5/state"));
        const QJsonArray availability = o["availability"].toArray();
        ASSERT_EQ(availability.size(), 2);
        EXPECT_EQ(availability[0].toObject()["topic"].toString(),
                  QStringLiteral("tcpanel/line 3/status"));
        EXPECT_EQ(availability[1].toObject()["topic"].toString(),
                  QStringLiteral("tcpanel/line 3/5/availability"));
        // "{{ value_json.pv }}" or "{{ 'ON' if value_json.AL1 else 'OFF' }}": a field of the state.
        const QString tpl = o["value_template"].toString();
        // Finds the field name by its marker, which is 11 characters long. In "{{ value_json.pv
        // }}" the marker is at 3, so the rest from 14 is "pv }}", and its first word is pv.
        const qsizetype at = tpl.indexOf(QStringLiteral("value_json."));
        ASSERT_GE(at, 0);
        const QString field = tpl.mid(at + 11).section(QLatin1Char(' '), 0, 0);
        EXPECT_TRUE(state.contains(field)) << field.toStdString();
        ids << o["unique_id"].toString();
    }
    // Home Assistant tells entities apart by unique_id, so two equal ids would lose one of them.
    // After removing duplicates the count must still match the number of configs.
    ids.removeDuplicates();
    EXPECT_EQ(ids.size(), static_cast<qsizetype>(configs.size()));

    // The removals cover the command entities too, whether they were sent or not.
    const std::vector<tc::OutMessage> removals = tc::DiscoveryRemovals(prefix, 5);
    // The three extra ones are the number for the set value and the buttons RUN and STOP. They
    // come after the sensors, whose removals keep the order of the configs.
    ASSERT_EQ(removals.size(), configs.size() + 3);
    for (size_t i = 0; i < removals.size(); ++i) {
        if (i < configs.size()) {
            EXPECT_EQ(removals[i].topic, configs[i].topic);
        }
        // An empty retained message makes the broker forget the one it holds on that topic, and
        // Home Assistant takes it as the removal of the entity. Without the retain flag the old
        // config would come back at the next subscription.
        EXPECT_TRUE(removals[i].payload.isEmpty());
        EXPECT_TRUE(removals[i].retain);
    }
}

// Returns the first message on the topic, or null when there is none. The pointer leads into the
// vector passed in, so that vector must outlive it and stay unchanged.
const tc::OutMessage *ConfigOn(const std::vector<tc::OutMessage> &configs, const char *topic) {
    for (const tc::OutMessage &m : configs)
        if (m.topic == topic)
            return &m;
    return nullptr;
}

// Field by field, as Home Assistant reads them: units and classes where the controller's unit
// is known, default_entity_id (object_id is gone), device and origin, and with commands on a
// number for the set value and buttons RUN and STOP on the command topics.
TEST(Discovery, ConfigsCarryUnitsClassesIdentityAndTheCommandEntities) {
    // The three facts each steer one thing: the unit brings the temperature class, the decimal
    // point the step of the number, and commands the three extra entities.
    tc::DiscoveryFacts facts;
    facts.unit = QStringLiteral("°C");
    facts.decimalPoint = 1;
    facts.commands = true;
    const std::vector<tc::OutMessage> configs =
        tc::DiscoveryMessages(QStringLiteral("tcpanel/l3"), 2, facts);
    ASSERT_EQ(configs.size(), 3u + std::size(tc::kStatusLamps) + 3u);

    const tc::OutMessage *pv = ConfigOn(configs, "homeassistant/sensor/tcpanel_l3_2/pv/config");
    ASSERT_NE(pv, nullptr);
    const QJsonObject o = Parse(pv->payload);
    EXPECT_EQ(o["unit_of_measurement"].toString(), QStringLiteral("°C"));
    EXPECT_EQ(o["device_class"].toString(), QStringLiteral("temperature"));
    EXPECT_EQ(o["state_class"].toString(), QStringLiteral("measurement"));
    EXPECT_EQ(o["default_entity_id"].toString(), QStringLiteral("sensor.tcpanel_l3_2_pv"));
    EXPECT_FALSE(o.contains("object_id"));
    const QJsonObject device = o["device"].toObject();
    EXPECT_EQ(device["identifiers"].toArray().first().toString(), QStringLiteral("tcpanel_l3_2"));
    EXPECT_FALSE(device["manufacturer"].toString().isEmpty());
    EXPECT_FALSE(device["model"].toString().isEmpty());
    EXPECT_FALSE(device["sw_version"].toString().isEmpty());
    const QJsonObject origin = o["origin"].toObject();
    EXPECT_EQ(origin["name"].toString(), QStringLiteral("tcpanel"));
    // Both versions must come from the same source, so they are compared with each other and not
    // with a fixed text that would change with a release.
    EXPECT_EQ(origin["sw"].toString(), device["sw_version"].toString());

    const QJsonObject out =
        Parse(ConfigOn(configs, "homeassistant/sensor/tcpanel_l3_2/out/config")->payload);
    EXPECT_EQ(out["unit_of_measurement"].toString(), QStringLiteral("%"));
    EXPECT_FALSE(out.contains("device_class")); // a power output, no temperature

    const tc::OutMessage *number =
        ConfigOn(configs, "homeassistant/number/tcpanel_l3_2/sv_set/config");
    ASSERT_NE(number, nullptr);
    const QJsonObject n = Parse(number->payload);
    // The number writes to the command topic but reads its present value from the state topic,
    // through the same sv field as the sensor. The entity therefore shows what was polled, not
    // what was last sent.
    EXPECT_EQ(n["command_topic"].toString(), QStringLiteral("tcpanel/l3/2/command/sv"));
    EXPECT_EQ(n["state_topic"].toString(), QStringLiteral("tcpanel/l3/2/state"));
    EXPECT_EQ(n["value_template"].toString(), QStringLiteral("{{ value_json.sv }}"));
    // Limits and step follow decimal point 1, with one digit after the point and steps of 0.1.
    EXPECT_DOUBLE_EQ(n["min"].toDouble(), -199.9);
    EXPECT_DOUBLE_EQ(n["max"].toDouble(), 999.9);
    EXPECT_DOUBLE_EQ(n["step"].toDouble(), 0.1);
    EXPECT_EQ(n["unit_of_measurement"].toString(), QStringLiteral("°C"));
    EXPECT_EQ(n["default_entity_id"].toString(), QStringLiteral("number.tcpanel_l3_2_sv_set"));
    // Both buttons share the program topic and differ in the payload alone, which is the name in
    // capitals: run sends RUN. A button has no state, hence no state_topic.
    for (const char *b : {"run", "stop"}) {
        SCOPED_TRACE(b);
        const tc::OutMessage *button =
            ConfigOn(configs, QByteArray("homeassistant/button/tcpanel_l3_2/") + b + "/config");
        ASSERT_NE(button, nullptr);
        const QJsonObject j = Parse(button->payload);
        EXPECT_EQ(j["command_topic"].toString(), QStringLiteral("tcpanel/l3/2/command/program"));
        EXPECT_EQ(j["payload_press"].toString(), QString::fromLatin1(b).toUpper());
        EXPECT_FALSE(j.contains("state_topic"));
    }

    // Unit unknown and no decimals: no temperature class, whole-number steps; commands off: no
    // command entities.
    const std::vector<tc::OutMessage> plain =
        tc::DiscoveryMessages(QStringLiteral("tcpanel/l3"), 2, {QString(), 0, false});
    // The entity is still announced when the unit is unknown, it just lacks the two fields that
    // depend on it.
    const QJsonObject sv =
        Parse(ConfigOn(plain, "homeassistant/sensor/tcpanel_l3_2/sv/config")->payload);
    EXPECT_FALSE(sv.contains("unit_of_measurement"));
    EXPECT_FALSE(sv.contains("device_class"));
    EXPECT_EQ(ConfigOn(plain, "homeassistant/number/tcpanel_l3_2/sv_set/config"), nullptr);
    EXPECT_EQ(plain.size(), 3u + std::size(tc::kStatusLamps));
}

// The number serves as topic and payload, so a popped message shows its place in the push order
// and holdsTopic can ask for a single one.
tc::OutMessage Message(tc::MessageKind kind, int n) {
    return {kind, "t/" + QByteArray::number(n), QByteArray::number(n), false};
}

// Fills the queue to the brim and then overfills it, once with states to give up and once without.
// Pushing to a full queue succeeds either way; what is lost is an older message, and dropped()
// counts it.
TEST(MessageQueue, DropsTheOldestStateFirstAndKeepsEventsLongest) {
    tc::MessageQueue q;
    const int capacity = static_cast<int>(tc::MessageQueue::kCapacity);
    // Events at 0 and in the middle, states everywhere else.
    for (int n = 0; n < capacity; ++n)
        q.push(Message(n == 0 || n == 250 ? tc::MessageKind::Event : tc::MessageKind::State, n));
    ASSERT_EQ(q.size(), tc::MessageQueue::kCapacity);
    // Ten states too many push out ten old ones. Event 0 is older than all of them and survives
    // because states are given up first.
    for (int n = capacity; n < capacity + 10; ++n)
        q.push(Message(tc::MessageKind::State, n));
    EXPECT_EQ(q.size(), tc::MessageQueue::kCapacity);
    EXPECT_EQ(q.dropped(), 10);
    // States 1..10 went; the event before them stays first.
    EXPECT_EQ(q.pop()->payload, "0");
    EXPECT_EQ(q.pop()->payload, "11");
    EXPECT_TRUE(q.holdsTopic("t/250"));
    // With a capacity of 500 the last state pushed is 509, and 250 is the event in the middle. A
    // different capacity would need these numbers changed.
    EXPECT_TRUE(q.holdsTopic("t/509"));
    EXPECT_FALSE(q.holdsTopic("t/5"));

    // Nothing but events: then the oldest event goes.
    tc::MessageQueue events;
    // Runs up to and including capacity, which is one push too many, so exactly event 0 has to go.
    for (int n = 0; n <= capacity; ++n)
        events.push(Message(tc::MessageKind::Event, n));
    EXPECT_EQ(events.size(), tc::MessageQueue::kCapacity);
    EXPECT_EQ(events.pop()->payload, "1");

    // A message put back goes first.
    events.pushFront(Message(tc::MessageKind::Event, 9999));
    EXPECT_EQ(events.pop()->payload, "9999");
}

// A topic prefix as typed and the one really used; null stands for the default prefix.
struct PrefixCase {
    const char *typed;
    const char *used;
};
// Outer spaces and slashes are cut off. The MQTT wildcards + and # are not allowed in a topic one
// publishes to and become underscores. When nothing is left, as with "///", the default takes
// over.
const PrefixCase kPrefixes[] = {
    {"plant/line3",     "plant/line3"},
    {" /plant/line3/ ", "plant/line3"},
    {"plant/+/#",       "plant/_/_"  },
    {"",                nullptr      }, // the default
    {"///",             nullptr      },
};

TEST(PublishSettings, PrefixesAreUsableTopicsAndTheFileIsTheOwnersOnly) {
    for (const PrefixCase &c : kPrefixes) {
        SCOPED_TRACE(c.typed);
        tc::PublishSettings s;
        s.prefix = QString::fromLatin1(c.typed);
        EXPECT_EQ(s.topicPrefix(), c.used ? QString::fromLatin1(c.used) : tc::DefaultTopicPrefix());
    }
    EXPECT_TRUE(tc::DefaultTopicPrefix().startsWith(QStringLiteral("tcpanel/")));
    // "tcpanel/" is 8 characters long, and what follows must be a single topic level.
    EXPECT_FALSE(tc::DefaultTopicPrefix().mid(8).contains(QLatin1Char('/')));

    // Relies on the settings folder that main() sets up and on no earlier test leaving publishing
    // on.
    const tc::PublishSettings loaded0 = tc::PublishSettings::Load();
    EXPECT_FALSE(loaded0.enabled); // off until the operator turns it on

    tc::PublishSettings s;
    s.enabled = true;
    s.host = QStringLiteral("broker.plant");
    s.port = 8883;
    s.user = QStringLiteral("panel");
    s.password = QStringLiteral("s3cret");
    s.tls = true;
    s.caFile = QStringLiteral("/etc/ssl/plant-ca.crt");
    s.prefix = QStringLiteral("plant/line3");
    s.discovery = true;
    s.save();
    EXPECT_EQ(tc::PublishSettings::Load(), s);
    s.save(); // written again through Qt's temporary file: still the owner's only
    // Opened with the organization and application names only to learn the path of the file that
    // save() wrote.
    const QString file = QSettings(QStringLiteral("tcpanel"), QStringLiteral("publish")).fileName();
    // Qt reports the rights of the current user beside those of the owner, so the user bits are
    // masked out. Any bit for group or others left over fails the comparison; the file holds the
    // broker password.
    EXPECT_EQ(QFile::permissions(file) & ~(QFile::ReadUser | QFile::WriteUser),
              QFile::ReadOwner | QFile::WriteOwner);
    // Writes the defaults back, so that later tests in this process find publishing off.
    tc::PublishSettings{}.save();
}

} // namespace
