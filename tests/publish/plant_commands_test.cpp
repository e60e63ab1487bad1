// Commands from the plant against the panel polling the simulator: each row sends one command
// with mosquitto_pub and checks the writes the controller received, the answer on the result
// topic and the event log.
#include "mqtt_broker.h"
#include "mqtt_subscriber.h"
#include "publish/publish_window.h"
#include "publish/publisher.h"
#include "record/event_log.h"
#include "sim/registers.h"
#include "support/panel_rig.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <gtest/gtest.h>

namespace {

// Follows from the prefix "tcpanel/cmd" that each test puts in its settings, plus station 1. The
// command topics and the identity label below spell the same prefix out, so a change to one must
// reach them all, or the waits for an answer time out.
const QByteArray kResult = "tcpanel/cmd/1/command/result";
const QString kClientId = QStringLiteral("tcpanel-cmd");

// One register write as the controller saw it. The value is the raw register content, so with one
// decimal place the command "35.5" appears here as 355.
struct Write {
    int reg;
    int value;
};

// One command and everything it must cause. The text fields are not matched alike: reason and
// logged need only occur somewhere in the text, while result and readBack must be equal to it.
struct Row {
    const char *name;
    bool commandsOn;
    bool controllerSilent;
    const char *item; // command/<item>
    const char *payload;
    const char *result; // "done", "refused"
    const char *reason; // in the result and the event log ("" for none)
    // Empty demands that no write reaches the controller; it does not mean that writes go
    // unchecked.
    std::optional<Write> write;
    const char *readBack; // "" for none
    const char *logged;   // a line of the event log holds it
};

// In order: the budget is two set values an hour, and the last row silences the controller.
const Row kRows[] = {
    {"CommandsOff",       false, false, "sv",      "35.5", "refused", "本面板未启用远程命令",                      std::nullopt,  "",
     "被拒绝：本面板未启用远程命令"                                                                                                                                            },
    {"InRange",           true,  false, "sv",      "35.5", "done",    "",                                                    Write{1, 355}, "35.5",
     "远程命令：写入 SV 已确认并回读为 35.5"                                                                                                                                   },
    {"OutOfRange",        true,  false, "sv",      "1200", "refused", "超出范围 -199.9 至 999.9",                       std::nullopt,
     "",                                                                                                                                            "“1200”被拒绝：1200 超出范围"},
    {"NotANumber",        true,  false, "sv",      "hot",  "refused", "不是数字",                                        std::nullopt,  "",     "不是数字"                           },
    {"Run",               true,  false, "program", "RUN",  "done",    "",                                                    Write{48, 1},  "",
     "远程命令：程序命令 RUN（寄存器 48，站 1，值 1）"                                                                                                                     },
    {"SecondOfTheBudget", true,  false, "sv",      "36",   "done",    "",                                                    Write{1, 360}, "36.0",
     "本小时第 2 次，最多 2 次"                                                                                                                                                     },
    {"OverBudget",        true,  false, "sv",      "37",   "refused", "超出写入预算：SV 每小时最多写入 2 次",
     std::nullopt,                                                                                                                          "",     "超出写入预算"                     },
    {"ControllerSilent",  true,  true,  "program", "STOP", "refused", "控制器无应答",                                  std::nullopt,  "",
     "“STOP”被拒绝：控制器无应答"                                                                                                                                              },
};

// Picks the writes out of the traffic, leaving out the polling reads: a Modbus RTU write of a
// single register is 8 bytes long with function code 0x06 in the second byte. The length is tested
// first, so the indexes up to 5 stay in range. Register and value come high byte first: bytes 00
// 01 01 63 give register 1 and 1 * 256 + 99 = 355. The CRC at the end is not looked at.
std::vector<Write> WritesReceived(const PanelRig &rig) {
    std::vector<Write> writes;
    for (const std::vector<uint8_t> &f : rig.framesReceived())
        if (f.size() == 8 && f[1] == 0x06)
            writes.push_back({f[2] << 8 | f[3], f[4] << 8 | f[5]});
    return writes;
}

// All rows share one broker, one panel and one simulator, so what a row does carries over to the
// next. Each row notes how many writes, answers and events there are, sends its command, waits for
// one more answer and then judges only what was added.
TEST(PlantCommands, EachIsCheckedWrittenThroughTheLineReadBackAnsweredAndLogged) {
    MqttBroker broker;
    ASSERT_TRUE(broker.start()) << broker.output().toStdString();
    PanelRig rig;
    // One decimal place, set before the first poll: the table's numbers rest on it, such as 36
    // written as 360, and the starting set value 300 stands for 30.0.
    rig.sim().setRegister(sim::reg::kDecimalPoint, 1);
    rig.sim().setRegister(sim::reg::kSV, 300);
    tc::Publisher *publisher = rig.form().Services->publisher();
    tc::EventLog *log = rig.form().Services->eventLog();
    ASSERT_TRUE(publisher && log);
    QStringList events;
    QObject::connect(log, &tc::EventLog::eventLogged,
                     [&](const tc::LoggedEvent &e) { events << e.text; });

    tc::PublishSettings s;
    s.enabled = true;
    s.host = QStringLiteral("127.0.0.1");
    s.port = broker.port();
    s.clientId = kClientId;
    s.prefix = QStringLiteral("tcpanel/cmd");
    // Two accepted set values use this up: 35.5 is the first and 36 the second, so 37 is refused.
    // The refused 1200 and "hot" do not count, nor does RUN, which is why the row with 36 expects
    // to be logged as number 2.
    s.commandBudget = 2;
    rig.openPort();
    rig.setCommunication(true);
    ASSERT_TRUE(rig.pollFullCycle());
    rig.form().Timer1->start(); // the panel's own rhythm: commands share the line with it
    // Subscribed before any command goes out, because the answers are not retained: one sent
    // earlier would be lost to this subscriber.
    MqttSubscriber results(broker.port(), kResult);
    ASSERT_TRUE(results.waitSubscribed());

    for (const Row &row : kRows) {
        SCOPED_TRACE(row.name);
        // True for the first row, since nothing has been applied yet, and again for the second,
        // which switches commands on. Later rows keep the running session unless it has dropped.
        if (s.commands != row.commandsOn || publisher->status().state != tc::LinkState::Connected) {
            s.commands = row.commandsOn;
            publisher->apply(s);
            ASSERT_TRUE(PanelRig::waitFor(
                [&] { return publisher->status().state == tc::LinkState::Connected; }, 5000));
        }
        // A connection alone is not enough: until the decimal point is known, "35.5" cannot be
        // turned into register value 355.
        ASSERT_TRUE(PanelRig::waitFor([&] { return publisher->decimalPointKnown(); }, 3000));
        if (row.controllerSilent) {
            rig.sim().setStation(9); // station 1 no longer answers
            // The predicate never holds, so this is a plain wait with the event loop running.
            // Timer1 keeps polling meanwhile, and the 600 ms on top carry the silence past the
            // publisher's limit before STOP is sent. Nothing sets the station back afterwards.
            PanelRig::waitFor([] { return false; }, tc::Publisher::kSilenceMs + 600);
        }
        // Taken after the waits above and before the command is sent, so that what earlier rows
        // left is not credited to this one.
        const size_t writesBefore = WritesReceived(rig).size();
        const size_t resultsBefore = results.on(kResult).size();
        const int eventsBefore = events.size();

        ASSERT_TRUE(
            RunTool("mosquitto_pub", {"-h", "127.0.0.1", "-p", QString::number(broker.port()), "-t",
                                      QStringLiteral("tcpanel/cmd/1/command/%1").arg(row.item),
                                      "-m", QString::fromUtf8(row.payload)}));
        // Waits for the count to grow, since from the second row on an older answer is already
        // there and would satisfy a wait for just any message.
        ASSERT_TRUE(results.waitFor(
            [&](auto &) { return results.on(kResult).size() > resultsBefore; }, 8000));
        // The read-back's event comes with the answer; a moment for the log's last line.
        PanelRig::waitFor([] { return false; }, 100);

        // An answer that is not valid JSON gives an empty object here; its fields then read as
        // empty strings and the check of the result fails.
        const QJsonObject answer =
            QJsonDocument::fromJson(results.on(kResult).back().payload).object();
        EXPECT_EQ(answer["result"].toString(), QString::fromLatin1(row.result));
        EXPECT_EQ(answer["client_id"].toString(), kClientId);
        EXPECT_EQ(answer["command"].toString(), QString::fromLatin1(row.item));
        EXPECT_EQ(answer["value"].toString(), QString::fromUtf8(row.payload));
        // Every string contains "", so for the rows that succeed this checks nothing.
        EXPECT_TRUE(answer["reason"].toString().contains(QString::fromUtf8(row.reason)))
            << answer["reason"].toString().toStdString();
        // The text is made from the register and is not an echo of the payload: "36" goes out and
        // "36.0" comes back. RUN and the refused commands must leave it empty.
        EXPECT_EQ(answer["read_back"].toString(), QString::fromUtf8(row.readBack));
        EXPECT_FALSE(results.on(kResult).back().retained);

        const std::vector<Write> writes = WritesReceived(rig);
        // Exactly one write, so a command sent twice fails too. It has to be an ASSERT, because
        // back() below needs an element to exist.
        ASSERT_EQ(writes.size() - writesBefore, row.write ? 1u : 0u);
        if (row.write) {
            EXPECT_EQ(writes.back().reg, row.write->reg);
            EXPECT_EQ(writes.back().value, row.write->value);
        }
        const QStringList lines = events.mid(eventsBefore);
        EXPECT_FALSE(lines.filter(QStringLiteral("MQTT（%1）").arg(kClientId)).isEmpty())
            << lines.join('|').toStdString();
        EXPECT_FALSE(lines.filter(QString::fromUtf8(row.logged)).isEmpty())
            << lines.join('|').toStdString();
        // Every line reads whole: no value left empty ("原值 ，").
        EXPECT_TRUE(lines.filter(QStringLiteral("原值 ，")).isEmpty())
            << lines.join('|').toStdString();
    }
    rig.form().Timer1->stop();
    // 360 is the 36 of the last accepted set value; the refused 37 left no trace in the
    // controller.
    EXPECT_EQ(rig.sim().registerValue(sim::reg::kSV), 360);
    // The publishing window says it too: the last command, refused, and why.
    tc::PublishWindow window(*publisher);
    // The window was created after the last command, so its text must come from what the publisher
    // remembers, not from a signal caught live.
    EXPECT_TRUE(
        window.commandLabel()->text().contains(QStringLiteral("“STOP”被拒绝：控制器无应答")))
        << window.commandLabel()->text().toStdString();
    EXPECT_EQ(window.identityLabel()->text(),
              QStringLiteral("客户端标识 tcpanel-cmd，主题前缀 tcpanel/cmd"));
}

// A command left retained on the broker is never run: not at the connection that finds it,
// and not when it is published retained while the panel is subscribed (delivered live, the
// broker keeps its retain flag only for a subscription made with "retain as published").
TEST(PlantCommands, ARetainedCommandPublishedWhileSubscribedIsRefusedAndNothingIsWritten) {
    MqttBroker broker;
    ASSERT_TRUE(broker.start()) << broker.output().toStdString();
    PanelRig rig;
    rig.sim().setRegister(sim::reg::kDecimalPoint, 1);
    tc::Publisher *publisher = rig.form().Services->publisher();
    tc::EventLog *log = rig.form().Services->eventLog();
    QStringList logged;
    QObject::connect(log, &tc::EventLog::eventLogged,
                     [&logged](const tc::LoggedEvent &e) { logged << e.text; });
    rig.openPort();
    rig.setCommunication(true);
    ASSERT_TRUE(rig.pollFullCycle());
    MqttSubscriber results(broker.port(), kResult);
    ASSERT_TRUE(results.waitSubscribed());
    tc::PublishSettings s;
    s.enabled = true;
    s.host = QStringLiteral("127.0.0.1");
    s.port = broker.port();
    s.clientId = kClientId;
    s.prefix = QStringLiteral("tcpanel/cmd");
    s.commands = true;
    publisher->apply(s);
    // A plain command the panel refuses without writing: its answer shows the panel subscribed.
    const QString port = QString::number(broker.port());
    ASSERT_TRUE(RunTool("mosquitto_pub", {"-h", "127.0.0.1", "-p", port, "-t",
                                          "tcpanel/cmd/1/command/sv", "-m", "hot"}));
    ASSERT_TRUE(results.waitForMessage(kResult, 5000));
    // The exact reason matters: it shows that commands are enabled and the payload was examined,
    // which a refusal for commands being off would not.
    ASSERT_TRUE(QJsonDocument::fromJson(results.last(kResult)->payload)
                    .object()["reason"]
                    .toString()
                    .startsWith(QStringLiteral("不是数字")));

    // 31.7 is a number within the range and would pass as a plain command, so the retain flag is
    // left as the ground for refusal.
    ASSERT_TRUE(RunTool("mosquitto_pub", {"-h", "127.0.0.1", "-p", port, "-r", "-t",
                                          "tcpanel/cmd/1/command/sv", "-m", "31.7"}));
    // The subscriber listens to the result topic alone, so the second message is the answer to
    // 31.7, after the one to "hot".
    ASSERT_TRUE(results.waitFor(
        [](const std::vector<MqttSubscriber::Message> &m) { return m.size() >= 2; }, 5000));
    const QJsonObject answer = QJsonDocument::fromJson(results.last(kResult)->payload).object();
    EXPECT_EQ(answer["value"].toString(), QStringLiteral("31.7"));
    EXPECT_EQ(answer["result"].toString(), QStringLiteral("refused"));
    EXPECT_EQ(answer["reason"].toString(), QStringLiteral("保留消息中的命令不执行"));
    // A poll cycle more: a write sent would be among the frames by now.
    ASSERT_TRUE(rig.pollFullCycle());
    EXPECT_TRUE(WritesReceived(rig).empty());
    // Value and reason must stand in the same line; two separate lines holding one each would not
    // do.
    EXPECT_TRUE(std::any_of(logged.begin(), logged.end(), [](const QString &t) {
        return t.contains(QStringLiteral("31.7")) &&
               t.contains(QStringLiteral("保留消息中的命令不执行"));
    })) << logged.join('\n').toStdString();
}

// A command left retained on the broker is never run: not at the connection that finds it.
TEST(PlantCommands, ARetainedCommandIsRefusedAndNothingIsWritten) {
    MqttBroker broker;
    ASSERT_TRUE(broker.start()) << broker.output().toStdString();
    // Stored on the broker before the panel connects, so it is delivered as soon as the panel
    // subscribes, with its retain flag set.
    ASSERT_TRUE(RunTool("mosquitto_pub", {"-h", "127.0.0.1", "-p", QString::number(broker.port()),
                                          "-r", "-t", "tcpanel/cmd/1/command/sv", "-m", "50"}));
    PanelRig rig;
    rig.sim().setRegister(sim::reg::kDecimalPoint, 1);
    tc::Publisher *publisher = rig.form().Services->publisher();
    rig.openPort();
    rig.setCommunication(true);
    ASSERT_TRUE(rig.pollFullCycle());
    // Must be listening before apply(): the stored command is answered once the panel has
    // subscribed, with no further trigger from the test.
    MqttSubscriber results(broker.port(), kResult);
    ASSERT_TRUE(results.waitSubscribed());
    tc::PublishSettings s;
    s.enabled = true;
    s.host = QStringLiteral("127.0.0.1");
    s.port = broker.port();
    s.clientId = kClientId;
    s.prefix = QStringLiteral("tcpanel/cmd");
    s.commands = true;
    publisher->apply(s);
    ASSERT_TRUE(results.waitForMessage(kResult, 5000));
    const QJsonObject answer = QJsonDocument::fromJson(results.last(kResult)->payload).object();
    EXPECT_EQ(answer["result"].toString(), QStringLiteral("refused"));
    EXPECT_EQ(answer["reason"].toString(), QStringLiteral("保留消息中的命令不执行"));
    // Counts from the start of the rig, so it covers the time before the connection as well.
    EXPECT_TRUE(WritesReceived(rig).empty());
}

} // namespace
