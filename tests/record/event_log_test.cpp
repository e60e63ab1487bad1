// The event log's lines for writes, alarms, communication and the port, driven through the
// panel core's signals, and the event file read back.
#include "core/panel_core.h"
#include "record/day_file.h"
#include "record/event_log.h"
#include "record/event_watcher.h"
#include "record/local_time_text.h"
#include "record/recorder.h"
#include "record_fixture.h"
#include "users/user_session.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace record_test;

class EventLines : public ::testing::Test {
  protected:
    void SetUp() override {
        UseCentralEuropeanTime();
        log.setFolder(dir.path());
        watcher.listenTo(core);
        QObject::connect(&log, &tc::EventLog::eventLogged,
                         [this](const tc::LoggedEvent &e) { seen.push_back(e); });
    }

    QStringList texts() const {
        QStringList out;
        for (const tc::LoggedEvent &e : seen)
            out << e.text;
        return out;
    }

    void sendSv(bool onLine = true) {
        tc::WriteSentEvent sent;
        sent.wallMs = kBeforeMidnightMs;
        sent.item = "SV";
        sent.reg = 1;
        sent.station = 1;
        sent.shownBefore = "25.0";
        sent.raw = 300;
        sent.sentShown = "30.0";
        sent.onLine = onLine;
        emit core.writeSent(sent);
    }
    void end(tc::WriteOutcome outcome, int64_t elapsedUs, tc::ReplyStatus status = {},
             uint8_t code = 0, QByteArray reply = {}, const QString &item = QStringLiteral("SV"),
             tc::WriteSource source = tc::WriteSource::SetButton) {
        tc::WriteEndedEvent e;
        e.source = source;
        e.wallMs = kBeforeMidnightMs + 100;
        e.outcome = outcome;
        e.elapsedUs = elapsedUs;
        e.item = item; // each write's end names its own item
        e.reg = 1;
        e.raw = 300;
        e.status = status;
        e.exceptionCode = code;
        e.reply = reply;
        emit core.writeEnded(e);
    }
    void block(int n, uint16_t status) {
        tc::BlockStoredEvent e;
        e.wallMs = kBeforeMidnightMs;
        e.block = n;
        e.image.StatusWord = status;
        emit core.blockStored(e);
    }
    void unanswered(int missed) {
        tc::ReadUnansweredEvent e;
        e.wallMs = kBeforeMidnightMs;
        e.missedInARow = missed;
        emit core.readUnanswered(e);
    }

    QTemporaryDir dir;
    tc::PanelCore core{nullptr};
    tc::EventLog log;
    tc::EventWatcher watcher{log};
    std::vector<tc::LoggedEvent> seen;
};

TEST_F(EventLines, AWriteNamesItemRegisterStationBeforeAndSentThenItsOutcome) {
    const QString sent = QStringLiteral("写入 SV（寄存器 1，站 1）：原值 25.0，发送 300（30.0）");
    struct Case {
        tc::WriteOutcome outcome;
        int64_t elapsedUs;
        tc::ReplyStatus status;
        uint8_t code;
        QByteArray reply;
        QString ended;
    } cases[] = {
        {tc::WriteOutcome::Confirmed,
         112400, {},
         0, {},
         QStringLiteral("写入 SV 已确认，用时 112 ms")},
        {tc::WriteOutcome::Refused, 90000, tc::ReplyStatus::Exception, 2,
         QByteArray::fromHex("0186025089"), QStringLiteral("写入 SV 被拒绝：异常码 02")},
        {tc::WriteOutcome::Refused, 90000, tc::ReplyStatus::WrongFunction, 0,
         QByteArray::fromHex("0106000101F4"),
         QStringLiteral("写入 SV 被拒绝：回答不符（wrong function，01 06 00 01 01 F4）")},
 // A device's 2048 bytes: the first 16 in hex, and how many there were.
        {tc::WriteOutcome::Refused, 90000, tc::ReplyStatus::WrongFunction, 0,
         QByteArray(2048, '\x55'),
         QStringLiteral(
             "写入 SV 被拒绝：回答不符（wrong function，55 55 55 55 55 55 55 55 55 55 55 55 "
             "55 55 55 55 …（共 2048 字节））")},
        {tc::WriteOutcome::Released,
         1500000, {},
         0, {},
         QStringLiteral("写入 SV 无应答，已放弃（用时 1500 ms）")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ended.toStdString());
        seen.clear();
        sendSv();
        end(c.outcome, c.elapsedUs, c.status, c.code, c.reply);
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[0].text, sent);
        EXPECT_EQ(seen[0].kind, tc::EventKind::Write);
        EXPECT_EQ(seen[1].text, c.ended);
        EXPECT_EQ(seen[1].kind, tc::EventKind::Write);
    }

    seen.clear();
    sendSv(false);
    EXPECT_EQ(texts(), QStringList{sent + QStringLiteral("，未发出（通讯未开）")});

    seen.clear();
    tc::WriteSentEvent run;
    run.wallMs = kBeforeMidnightMs;
    run.source = tc::WriteSource::ProgramCommand;
    run.item = "RUN";
    run.reg = 48;
    run.station = 3;
    run.raw = 1;
    run.onLine = true;
    emit core.writeSent(run);
    end(tc::WriteOutcome::Confirmed, 100000, {}, 0, {}, QStringLiteral("RUN"),
        tc::WriteSource::ProgramCommand);
    EXPECT_EQ(texts(), (QStringList{QStringLiteral("程序命令 RUN（寄存器 48，站 3，值 1）"),
                                    QStringLiteral("程序命令 RUN 已确认，用时 100 ms")}));
    EXPECT_EQ(seen[0].kind, tc::EventKind::Program);
}

TEST_F(EventLines, EveryLampChangeAndErrorTextChangeIsOneLine) {
    block(2, 0x0800);          // AL1 on
    block(2, 0x0800);          // no change
    block(0, 0x0000);          // block 0 carries no status
    block(2, 0x1800 | 0x0001); // AL2 on, INIE shown
    block(2, 0x1000 | 0x0021); // AL1 off, RAMF outranks INIE
    block(2, 0x1000 | 0x0005); // UUUL: the highest of the other bits
    block(2, 0x0000);          // AL2 off, error gone
    EXPECT_EQ(texts(), (QStringList{
                           "AL1 亮",
                           "AL2 亮",
                           "PV 显示 INIE",
                           "AL1 灭",
                           "PV 显示 RAMF",
                           "PV 显示 UUUL",
                           "AL2 灭",
                           "PV 错误 UUUL 消除",
                       }));
    for (const tc::LoggedEvent &e : seen)
        EXPECT_EQ(e.kind, tc::EventKind::Alarm);
}

TEST_F(EventLines, CommunicationLostOnceAfterGoodRepliesAndRestoredByTheNextStoredReply) {
    unanswered(1); // no good reply yet on this port: nothing was lost
    block(0, 0);
    unanswered(1);
    unanswered(2);
    unanswered(3);
    block(1, 0);
    block(2, 0);
    tc::PortEvent closed;
    closed.change = tc::PortChange::Vanished;
    closed.path = "/dev/ttyUSB0";
    emit core.portChanged(closed);
    unanswered(4);
    EXPECT_EQ(texts(), (QStringList{QStringLiteral("通讯中断：1 次读取无应答"),
                                    QStringLiteral("通讯恢复：中断期间 3 次读取无应答"),
                                    QStringLiteral("端口 /dev/ttyUSB0 已断开（设备消失）")}));
}

// Each line names the station it concerns: a write the station it went to, its end that one
// even when the panel has moved on; lamps and reads the station of the panel's reads; the port
// none.
TEST_F(EventLines, EachEventCarriesTheStationItConcerns) {
    core.line().setStation(1);
    sendSv();
    core.line().setStation(2);
    end(tc::WriteOutcome::Cancelled, 0);
    block(2, 0x0800);
    unanswered(1);
    tc::PortEvent closed;
    closed.wallMs = kBeforeMidnightMs;
    closed.change = tc::PortChange::Closed;
    closed.path = "/dev/ttyUSB0";
    emit core.portChanged(closed);
    std::vector<int> stations;
    for (const tc::LoggedEvent &e : seen)
        stations.push_back(e.station);
    EXPECT_EQ(stations, (std::vector<int>{1, 1, 2, 2, 0})) << texts().join(" | ").toStdString();
    // On file: the same stations, read back.
    const std::vector<tc::LoggedEvent> back = log.readDay(tc::LocalDay(kBeforeMidnightMs));
    ASSERT_EQ(back.size(), seen.size());
    for (size_t i = 0; i < back.size(); ++i) {
        EXPECT_EQ(back[i].station, seen[i].station) << i;
        EXPECT_EQ(back[i].text, seen[i].text) << i;
    }
}

// The line format: four fields with the station ("站 3", "-" for none), and the three-field
// lines of files written before the station field still read, as events of no station.
TEST(EventLineFormat, TheStationFieldAndOldLinesWithoutIt) {
    UseCentralEuropeanTime();
    const QByteArray time = tc::LocalTimeText(kBeforeMidnightMs);
    EXPECT_EQ(tc::EventLine({kBeforeMidnightMs, tc::EventKind::Alarm, "站 3 AL1 亮", 3}),
              time + "\t报警\t站 3\t站 3 AL1 亮\n");
    EXPECT_EQ(tc::EventLine({kBeforeMidnightMs, tc::EventKind::Port, "端口 /dev/x 已打开"}),
              time + "\t端口\t-\t端口 /dev/x 已打开\n");
    struct Case {
        QByteArray line;
        bool parses;
        int station;
        const char *text;
    } cases[] = {
        {time + "\t报警\t站 3\t站 3 AL1 亮",                true,  3,   "站 3 AL1 亮"                      },
        {time + "\t报警\t站 247\tAL1 亮",                    true,  247, "AL1 亮"                            },
        {time + "\t端口\t-\t端口 /dev/x 已打开",          true,  0,   "端口 /dev/x 已打开"            },
        {time + "\t写入\t写入 SV 已确认，用时 112 ms", true,  0,   "写入 SV 已确认，用时 112 ms"},
        {time + "\t报警\t站 0\tAL1 亮",                      false, 0,   ""                                   },
        {time + "\t报警\t站 x\tAL1 亮",                      false, 0,   ""                                   },
        {time + "\t报警\t3\tAL1 亮",                          false, 0,   ""                                   },
        {time + "\t报警\t站 03\tAL1 亮",                     false, 0,   ""                                   },
        {time + "\t报警\t站 3\tAL1\t亮",                     false, 0,   ""                                   },
        {time + "\t报警",                                      false, 0,   ""                                   },
    };
    for (const Case &c : cases) {
        const auto event = tc::ParseEventLine(c.line);
        ASSERT_EQ(event.has_value(), c.parses) << c.line.toStdString();
        if (!event)
            continue;
        EXPECT_EQ(event->wallMs, kBeforeMidnightMs);
        EXPECT_EQ(event->station, c.station) << c.line.toStdString();
        EXPECT_EQ(event->text, QString::fromUtf8(c.text));
    }
}

TEST_F(EventLines, PortChangesNameThePathAndTheReason) {
    struct Case {
        tc::PortChange change;
        const char *reason;
        QString text;
    } cases[] = {
        {tc::PortChange::Opened, "",                    QStringLiteral("端口 /tmp/p 已打开")},
        {tc::PortChange::Closed, "",                    QStringLiteral("端口 /tmp/p 已关闭")},
        {tc::PortChange::Failed, "permission denied\n",
         QStringLiteral("端口 /tmp/p 打开失败：permission denied\n")                      },
    };
    for (const Case &c : cases) {
        tc::PortEvent e;
        e.wallMs = kBeforeMidnightMs;
        e.change = c.change;
        e.path = "/tmp/p";
        e.reason = c.reason;
        emit core.portChanged(e);
        EXPECT_EQ(seen.back().text, c.text);
        EXPECT_EQ(seen.back().kind, tc::EventKind::Port);
    }
    // Read back from the day's file: one line each, the line break in the reason made a space
    // (after the line that starts the day's hash chain).
    const std::vector<tc::LoggedEvent> back = log.readDay(tc::LocalDay(kBeforeMidnightMs));
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[0].wallMs, kBeforeMidnightMs);
    EXPECT_EQ(back[2].text, QStringLiteral("端口 /tmp/p 打开失败：permission denied "));
    EXPECT_EQ(ReadAll(tc::EventFilePath(dir.path(), tc::LocalDay(kBeforeMidnightMs))).count('\n'),
              1 + 3);
}

TEST_F(EventLines,
       TheRecordStoppingAndResumingIsLoggedAndEventsStillComeWhenTheFileCannotBeWritten) {
    tc::Recorder recorder;
    int64_t clock = 0;
    recorder.setClock([&clock] { return clock; });
    log.setClock([&clock] { return clock; });
    const QString folder = dir.filePath("gone");
    recorder.setFolder(folder);
    watcher.listenTo(recorder);
    ASSERT_TRUE(recorder.addRow(tc::RowFromImage(Image(250, 300, 0, 0, 1), kBeforeMidnightMs)));
    ASSERT_TRUE(QDir(folder).removeRecursively());
    EXPECT_FALSE(recorder.addRow(tc::RowFromImage(Image(250, 300, 0, 0, 1), kBeforeMidnightMs)));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0].text.startsWith(QStringLiteral("记录停止：文件夹不存在")))
        << seen[0].text.toStdString();
    EXPECT_EQ(seen[0].kind, tc::EventKind::Record);

    ASSERT_TRUE(QDir().mkpath(folder));
    clock += tc::Recorder::kRetryMs;
    EXPECT_TRUE(recorder.addRow(tc::RowFromImage(Image(250, 300, 0, 0, 1), kBeforeMidnightMs)));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].text, QStringLiteral("记录恢复：") + recorder.currentFile());

    // The log's own folder gone: the line is not written, the event is still emitted.
    tc::EventLog lost;
    lost.setFolder(dir.filePath("x/y"));
    ASSERT_TRUE(
        QFile(dir.filePath("x")).open(QIODevice::WriteOnly)); // a file where the folder would be
    int emitted = 0;
    QObject::connect(&lost, &tc::EventLog::eventLogged,
                     [&](const tc::LoggedEvent &) { ++emitted; });
    lost.append(tc::EventKind::Comm, kBeforeMidnightMs, "x");
    EXPECT_EQ(emitted, 1);
    EXPECT_FALSE(lost.lastWriteOk());
}

void RunEventsFor(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The last event before a quiet spell (communication lost, then nothing for hours) is fsynced
// within the sync interval, not only when a next event comes; one fsync covers the spell.
TEST(EventLogSync, TheLastEventBeforeAQuietSpellReachesTheDiskWithinTheInterval) {
    QTemporaryDir dir;
    tc::EventLog log;
    log.setFolder(dir.path());
    log.append(tc::EventKind::Comm, QDateTime::currentMSecsSinceEpoch(),
               QStringLiteral("通讯中断：1 次读取无应答"));
    EXPECT_EQ(log.syncsStarted(), 0);
    RunEventsFor(static_cast<int>(tc::EventLog::kSyncIntervalMs) + 1500);
    EXPECT_EQ(log.syncsStarted(), 1);
    RunEventsFor(300);
    EXPECT_EQ(log.syncsStarted(), 1);
}

} // namespace

// Every line names who made it: the user at the panel (the log's actor) for the operator's
// write and opening the port, the plant for its write, the panel for a lamp, the line's
// silence and a vanished device; the file carries it in 【】 and reads it back.
TEST_F(EventLines, EveryLineNamesWhoMadeIt) {
    log.setActor([] { return QStringLiteral("王工"); });
    watcher.setPlantActor([] { return QStringLiteral("MQTT（tcpanel-a）"); });
    sendSv();
    end(tc::WriteOutcome::Released, 1500000, {}, 0, {}, QStringLiteral("SV"),
        tc::WriteSource::Plant);
    block(2, 0x0001);
    block(0, 0);
    unanswered(1);
    tc::PortEvent port;
    port.wallMs = kBeforeMidnightMs;
    port.path = QStringLiteral("/tmp/p");
    port.change = tc::PortChange::Opened;
    emit core.portChanged(port);
    port.change = tc::PortChange::Vanished;
    emit core.portChanged(port);

    const QStringList expected = {QStringLiteral("王工"), QStringLiteral("MQTT（tcpanel-a）"),
                                  tc::PanelActor(),       tc::PanelActor(),
                                  QStringLiteral("王工"), tc::PanelActor()};
    ASSERT_EQ(seen.size(), static_cast<size_t>(expected.size()));
    for (size_t i = 0; i < seen.size(); ++i)
        EXPECT_EQ(seen[i].who, expected[static_cast<int>(i)]) << seen[i].text.toStdString();

    const std::vector<tc::LoggedEvent> back = log.readDay(tc::LocalDay(kBeforeMidnightMs));
    ASSERT_EQ(back.size(), seen.size());
    for (size_t i = 0; i < back.size(); ++i) {
        EXPECT_EQ(back[i].who, seen[i].who);
        EXPECT_EQ(back[i].text, seen[i].text);
    }
    EXPECT_EQ(tc::EventLine(seen[0]).split('\t').at(3),
              "【王工】写入 SV（寄存器 1，站 1）：原值 25.0，发送 300（30.0）\n");
}

TEST(EventLineFormat, WithoutAnActorTheLineNamesTheLocalAccount) {
    QTemporaryDir dir;
    tc::EventLog log;
    log.setFolder(dir.path());
    tc::LoggedEvent seen;
    QObject::connect(&log, &tc::EventLog::eventLogged,
                     [&seen](const tc::LoggedEvent &e) { seen = e; });
    log.append(tc::EventKind::Refused, QDateTime::currentMSecsSinceEpoch(), QStringLiteral("x"));
    EXPECT_EQ(seen.who, tc::LocalAccountName());
    EXPECT_FALSE(seen.who.isEmpty());
    // A line of a file from before who was named reads with none.
    const auto old = tc::ParseEventLine(tc::LocalTimeText(0) + "\t写入\t-\t写入 SV 已确认");
    ASSERT_TRUE(old);
    EXPECT_TRUE(old->who.isEmpty());
    EXPECT_EQ(old->text, QStringLiteral("写入 SV 已确认"));
}
