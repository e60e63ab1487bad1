// What goes into the state and beside it as the settings choose: the menus' parameters and the
// program's cells (only of blocks read, scaled as the panel shows them), one retained topic per
// value (sent when it changed), and the value topics of an earlier run emptied at connect.
#include "mqtt_broker.h"
#include "mqtt_subscriber.h"
#include "publish/publish_messages.h"
#include "publish/publish_window.h"
#include "publisher_fixture.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QSpinBox>
#include <gtest/gtest.h>

#include <map>

namespace {

// The controller of ControllerImage with a few parameters and program cells in each block.
TRegisterImage ImageWithParameters(uint8_t decimalPoint) {
    // Only the decimal point varies between callers; the raw registers stay the same. AL1 = 500
    // therefore reads 50.0 at point 1 and 500 at point 0, while T1 = 150 is 1.50 at either.
    TRegisterImage image = ControllerImage();
    image.DecimalPoint = decimalPoint;
    image.AL1 = 500; // block 0, decimal point form
    image.AT = 0;    // block 0, YES/NO
    image.P1 = 12;   // block 0, plain
    image.ALT1 = 30; // block 1, two decimals
    image.PVOF = -5; // block 2, decimal point form
    image.S1 = 500;  // register 14, block 0
    image.T1 = 150;  // register 15: 1.50 min
    image.O1 = 1000; // register 16: 100.0 %
    // Negative on purpose, as PVOF is: the sign has to survive the scaling, so -50 becomes -5.0 at
    // point 1 and -50 at point 0.
    image.S3 = -50;  // register 20, block 1
    return image;
}

// Keys the payloads by leaf, without prefix or station, so that a value left out shows as a
// missing key. Should a leaf come twice, the later payload wins.
std::map<QByteArray, QByteArray> ValuesOf(const TRegisterImage &image,
                                          const tc::StateContent &content) {
    std::map<QByteArray, QByteArray> out;
    for (const tc::StateValue &v : tc::StateValues(image, content))
        out[v.leaf] = v.payload;
    return out;
}

TEST(StateContent, ParametersAndProgramOnlyOfBlocksReadAsThePanelShowsThem) {
    struct Case {
        const char *what;
        uint8_t decimalPoint;
        // A bit mask, bit n for block n: 0b101 means blocks 0 and 2 were read, and 0b111 adds
        // block 1.
        uint8_t blocksRead;
        const char *leaf;
        const char *payload; // nullptr: left out
    };
    // Rows come in pairs where one input decides the result. ALT1 holds 30 in both of its rows,
    // yet it is left out with mask 0b101 and reads 0.30 with 0b111, since it lies in block 1.
    const Case cases[] = {
        {"the state's own",         1, 0b101, "pv",             "25.3" },
        {"a lamp",                  1, 0b101, "AL1",            "true" },
        {"a lamp off",              1, 0b101, "AT",             "false"},
        {"alarm value",             1, 0b101, "parameter/AL1",  "50.0" },
        {"alarm at point 0",        0, 0b101, "parameter/AL1",  "500"  },
        {"a choice as its text",    1, 0b101, "parameter/AT",   "NO"   },
        {"plain",                   1, 0b101, "parameter/P1",   "12"   },
        {"signed offset",           1, 0b101, "parameter/PVOF", "-0.5" },
        {"block 1 not read",        1, 0b101, "parameter/ALT1", nullptr},
        {"block 1 read",            1, 0b111, "parameter/ALT1", "0.30" },
        {"the output once more",    1, 0b101, "parameter/OUTL", "45.5" },
        {"a menu item never read",  1, 0b111, "parameter/P2",   nullptr},
        {"program S",               1, 0b101, "program/S1",     "50.0" },
        {"program T",               1, 0b101, "program/T1",     "1.50" },
        {"program O",               1, 0b101, "program/O1",     "100.0"},
        {"program in block 1",      1, 0b101, "program/S3",     nullptr},
        {"program in block 1 read", 1, 0b111, "program/S3",     "-5.0" },
        {"program at point 0",      0, 0b111, "program/S3",     "-50"  },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        tc::StateContent content;
        // Both groups are on in every row, so a missing leaf can't be blamed on the switches:
        // either its block was not read or the item is one that is never read.
        content.parameters = content.program = true;
        content.blocksRead = c.blocksRead;
        const auto values = ValuesOf(ImageWithParameters(c.decimalPoint), content);
        const auto found = values.find(c.leaf);
        if (!c.payload) {
            EXPECT_EQ(found, values.end());
            continue;
        }
        // Must be an ASSERT, because the next line dereferences the iterator. A failure here ends
        // the whole test, so the rows after it don't run.
        ASSERT_NE(found, values.end());
        EXPECT_EQ(found->second, QByteArray(c.payload));
    }
    // Off, neither group is there, and the JSON state is the one without them.
    tc::StateContent off;
    // All three blocks count as read here, so only the two switches can keep the groups out.
    off.blocksRead = 0b111;
    EXPECT_EQ(ValuesOf(ImageWithParameters(1), off).count("parameter/AL1"), 0u);
    EXPECT_EQ(tc::StateJson(ImageWithParameters(1), 0, off),
              tc::StateJson(ImageWithParameters(1), 0));

    tc::StateContent both;
    both.parameters = both.program = true;
    both.blocksRead = 0b101;
    const QJsonObject state =
        QJsonDocument::fromJson(tc::StateJson(ImageWithParameters(1), 0, both)).object();
    EXPECT_DOUBLE_EQ(state["pv"].toDouble(), 25.3);
    EXPECT_DOUBLE_EQ(state["parameters"].toObject()["AL1"].toDouble(), 50.0);
    EXPECT_EQ(state["parameters"].toObject()["AT"].toString(), QStringLiteral("NO"));
    // Asked with contains(), because reading an absent key would just give a default value and
    // hide the difference between left out and zero.
    EXPECT_FALSE(state["parameters"].toObject().contains("ALT1"));
    EXPECT_DOUBLE_EQ(state["program"].toObject()["T1"].toDouble(), 1.5);
    EXPECT_FALSE(state["program"].toObject().contains("S3"));
}

class PublishedContent : public ::testing::Test {
  protected:
    // A fatal failure in SetUp keeps the test body from running, so no test waits for a broker
    // that never started.
    void SetUp() override { ASSERT_TRUE(broker.start()) << broker.output().toStdString(); }
    MqttBroker broker;
    // Declared after the broker and so destroyed before it: the publisher goes away while its
    // broker still exists.
    PublisherFixture f;
};

// The prefix and station in these topics must match PublisherFixture::kPrefix and the f.read(1) in
// the tests. The AL1 lamp and the AL1 alarm value share a name and differ only by the parameter/
// level.
const QByteArray kPv = "tcpanel/test/1/pv";
const QByteArray kSv = "tcpanel/test/1/sv";
const QByteArray kLamp = "tcpanel/test/1/AL1";
const QByteArray kAlarm = "tcpanel/test/1/parameter/AL1";
const QByteArray kSegment = "tcpanel/test/1/program/S1";

TEST_F(PublishedContent, EachValueHasARetainedTopicSentWhenItChangedAndANewRunEmptiesThem) {
    // Subscribed before the publisher connects, so it sees each message live and the counts
    // further down are exact.
    MqttSubscriber sub(broker.port(), "tcpanel/test/#");
    ASSERT_TRUE(sub.waitSubscribed());
    tc::PublishSettings s = PublisherFixture::Settings(broker.port());
    s.valueTopics = true;
    s.parameters = true;
    f.publisher.apply(s);
    ASSERT_TRUE(f.waitFor(tc::LinkState::Connected, 5000));
    f.read(1);
    // Block 0 alone must send nothing: without block 2 the raw 253 can't be scaled. Only letting
    // time pass can show that no message comes.
    f.store(0, ImageWithParameters(1));
    PublisherFixture::RunFor(200);
    EXPECT_TRUE(sub.on(kPv).empty()) << "a value before the decimal point is known";
    // Block 2 brings the decimal point, and the block 0 after it triggers the sending. Swapping
    // the two would leave the wait below without a message.
    f.store(2, ImageWithParameters(1));
    f.store(0, ImageWithParameters(1));
    // The other topics are looked up without a wait of their own, so they have to arrive before
    // this one.
    ASSERT_TRUE(sub.waitForMessage(kAlarm, 3000));
    for (const auto &[topic, payload] : std::map<QByteArray, QByteArray>{
             {kPv,    "25.3"},
             {kLamp,  "true"},
             {kAlarm, "50.0"}
    }) {
        ASSERT_TRUE(sub.last(topic)) << topic.toStdString();
        EXPECT_EQ(sub.last(topic)->payload, payload) << topic.toStdString();
    }
    EXPECT_TRUE(sub.on(kSegment).empty()) << "the program is not asked for";

    // The same block again: a state, but no value topic; then PV moves: only PV goes.
    const size_t states = sub.on("tcpanel/test/1/state").size();
    f.store(0, ImageWithParameters(1));
    TRegisterImage warmer = ImageWithParameters(1);
    // Raw 261 is 26.1 at point 1, against 25.3 before; every other register is unchanged.
    warmer.PV = 261;
    f.store(0, warmer);
    ASSERT_TRUE(sub.waitFor([&](auto &) { return sub.on(kPv).size() >= 2; }, 3000));
    // The wait above ends with the second PV message. This extra time lets a wrongly repeated SV
    // or alarm value arrive before the counts are taken.
    PublisherFixture::RunFor(200);
    // On-change is not set, so both blocks 0 give a state, even the unchanged one, while the value
    // topics are compared one by one.
    EXPECT_EQ(sub.on("tcpanel/test/1/state").size(), states + 2);
    EXPECT_EQ(sub.on(kPv).back().payload, "26.1");
    EXPECT_EQ(sub.on(kSv).size(), 1u);
    EXPECT_EQ(sub.on(kAlarm).size(), 1u);
    {
        // A broker sets the retained flag on what it delivers for a new subscription, not on live
        // messages to an existing one, so this needs a second subscriber.
        MqttSubscriber late(broker.port(), "tcpanel/test/1/#");
        ASSERT_TRUE(late.waitForMessage(kAlarm, 3000));
        EXPECT_TRUE(late.last(kAlarm)->retained);
    }

    // A later run with the value topics off (the first one killed): at its connection the
    // topics the first one left are emptied, and a new subscriber finds none of them.
    tc::PublishSettings off = s;
    off.enabled = false;
    f.publisher.apply(off);
    // Never told to listen to a core or a log, so it has no readings to send: the emptied topics
    // can only come from its connecting.
    tc::Publisher next;
    tc::PublishSettings plain = PublisherFixture::Settings(broker.port());
    // A broker drops an older connection when a second one arrives with the same client id, so
    // this publisher gets its own.
    plain.clientId = QStringLiteral("tcpanel-test-next");
    next.apply(plain);
    // An empty retained message deletes the one the broker holds. The subscriber from the start
    // sees it live as an empty payload; one that comes later gets nothing at all.
    ASSERT_TRUE(sub.waitFor(
        [&](auto &) { return sub.last(kAlarm) && sub.last(kAlarm)->payload.isEmpty(); }, 5000));
    EXPECT_TRUE(sub.last(kPv)->payload.isEmpty());
    MqttSubscriber after(broker.port(), "tcpanel/test/1/#");
    ASSERT_TRUE(after.waitSubscribed());
    PublisherFixture::RunFor(300);
    EXPECT_FALSE(after.last(kPv).has_value());
    EXPECT_FALSE(after.last(kAlarm).has_value());
}

// On change with the parameters in the state: an operator's new alarm value is a change as a
// moved PV is, and an unchanged block 0 sends nothing.
TEST_F(PublishedContent, OnChangeCountsAParameterThatChanged) {
    const QByteArray state = "tcpanel/test/1/state";
    MqttSubscriber sub(broker.port(), state);
    ASSERT_TRUE(sub.waitSubscribed());
    tc::PublishSettings s = PublisherFixture::Settings(broker.port());
    s.onChange = true;
    s.parameters = true;
    f.publisher.apply(s);
    ASSERT_TRUE(f.waitFor(tc::LinkState::Connected, 5000));
    f.read(1);
    f.store(2, ImageWithParameters(1));
    f.store(0, ImageWithParameters(1));
    ASSERT_TRUE(sub.waitForMessage(state, 3000));
    f.store(0, ImageWithParameters(1));
    TRegisterImage changed = ImageWithParameters(1);
    // 50.0 becomes 55.0 while PV, SV, output and lamps stay put, so the parameter alone must cause
    // the second state.
    changed.AL1 = 550;
    f.store(0, changed);
    ASSERT_TRUE(sub.waitFor([&](auto &) { return sub.on(state).size() >= 2; }, 3000));
    PublisherFixture::RunFor(200);
    // Exactly two: had the unchanged block 0 sent a state as well, there would be three. The
    // ASSERT also guards the index [1] below.
    ASSERT_EQ(sub.on(state).size(), 2u);
    EXPECT_DOUBLE_EQ(QJsonDocument::fromJson(sub.on(state)[1].payload)
                         .object()["parameters"]
                         .toObject()["AL1"]
                         .toDouble(),
                     55.0);
}

// The window shows what is published and takes it with 应用; what it has no control for (the
// command budget) and a setting its boxes only round (an interval of 1.5 s) stay as they were.
TEST(PublishWindowChoices, ShowAndTakeWhatIsPublishedKeepingWhatTheWindowDoesNotShow) {
    tc::Publisher publisher;
    tc::PublishSettings kept;
    kept.commandBudget = 3;
    kept.maxIntervalMs = 1500;
    kept.onChange = true;
    kept.deadband = 0.25;
    // Applied before the window is built, since the boxes are checked against these settings
    // straight after construction.
    publisher.apply(kept);
    tc::PublishWindow window(publisher);
    EXPECT_TRUE(window.onChangeBox()->isChecked());
    EXPECT_DOUBLE_EQ(window.deadbandBox()->value(), 0.25);
    // The box holds whole seconds, so 1500 ms shows as 2.
    EXPECT_EQ(window.maxIntervalBox()->value(), 2);
    EXPECT_TRUE(window.deadbandBox()->isEnabled());
    EXPECT_FALSE(window.parametersBox()->isChecked() || window.programBox()->isChecked() ||
                 window.valueTopicsBox()->isChecked());

    // The steps share one window and one publisher, so their changes add up: a later step also
    // shows that earlier applies left the command budget at 3.
    struct Step {
        const char *what;
        std::function<void()> change;
        std::function<bool(const tc::PublishSettings &)> holds;
    };
    const Step steps[] = {
        {"nothing changed",             [] {},
         [](const tc::PublishSettings &s) {
             // The interval must still be 1500 and not the 2000 its box would give: applying an
             // untouched box keeps the stored value. 0.25 is exact in binary, so == is sound.
             return s.commandBudget == 3 && s.maxIntervalMs == 1500 && s.deadband == 0.25 &&
                    s.onChange;
         }                                                                                                                                                                       },
        {"the groups and value topics",
         [&] {
             window.parametersBox()->setChecked(true);
             window.programBox()->setChecked(true);
             window.valueTopicsBox()->setChecked(true);
         },                                                                               [](const tc::PublishSettings &s) { return s.parameters && s.program && s.valueTopics; }},
        {"a new interval and deadband",
         [&] {
             // Once the box is really changed its value counts, in seconds: 30 becomes 30000 ms.
             window.maxIntervalBox()->setValue(30);
             window.deadbandBox()->setValue(1.5);
         },                                                                               [](const tc::PublishSettings &s) {
             return s.maxIntervalMs == 30000 && s.deadband == 1.5 && s.commandBudget == 3;
         }                                                                                                                                                            },
        {"on change off",               [&] { window.onChangeBox()->setChecked(false); },
         [&](const tc::PublishSettings &s) {
             // Looks at the window as well as the settings: deadband and maximum interval have a
             // meaning only on change, so their boxes are disabled with it.
             return !s.onChange && !window.deadbandBox()->isEnabled() &&
                    !window.maxIntervalBox()->isEnabled();
         }                                                                                                                                                                       },
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        window.applyButton()->click();
        EXPECT_TRUE(step.holds(publisher.settings()));
        // Reads the stored settings back after every step, so each apply must both take effect and
        // be saved.
        EXPECT_EQ(tc::PublishSettings::Load(), publisher.settings()) << "kept in the file";
    }
}

} // namespace
