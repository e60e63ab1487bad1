// A flood of commands from the plant against a panel (the core polling the simulator, the
// event log and the publisher in a child process): 1,000 messages a second of 1 MiB each on
// the command topic, with commands off and on. The event log grows by a few kB, nothing the
// panel publishes is longer than its bound, the panel keeps polling, and the write budget
// holds across kill -9 and a restart.
#include "mqtt_broker.h"
#include "mqtt_flood.h"
#include "mqtt_subscriber.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

const QByteArray kPrefix = "tcpanel/flood";

class Panel {
  public:
    Panel(int port, const QString &config, const QString &logs, bool commands) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        m_child.setProcessEnvironment(env);
        m_child.start(QStringLiteral(TC_COMMAND_CHILD),
                      {QString::number(port), QString::fromLatin1(kPrefix), logs,
                       commands ? QStringLiteral("on") : QStringLiteral("off"),
                       QStringLiteral("10")});
    }
    ~Panel() {
        if (m_child.state() != QProcess::NotRunning) {
            ::kill(pid_t(m_child.processId()), SIGTERM);
            m_child.waitForFinished(5000);
        }
    }
    bool waitReady() {
        return QTest::qWaitFor(
            [&] {
                m_out += m_child.readAllStandardOutput();
                return m_out.contains("ready\n");
            },
            15000);
    }
    // The simulator's reads and writes so far, as the child said them last.
    std::pair<int, int> counts() {
        m_out += m_child.readAllStandardOutput();
        const qsizetype at = m_out.lastIndexOf("reads ");
        const QList<QByteArray> f = m_out.mid(at, m_out.indexOf('\n', at) - at).split(' ');
        return {f.value(1).toInt(), f.value(3).toInt()};
    }
    void killHard() {
        ::kill(pid_t(m_child.processId()), SIGKILL);
        m_child.waitForFinished(5000);
    }
    qint64 pid() const { return m_child.processId(); }

  private:
    QProcess m_child;
    QByteArray m_out;
};

qint64 FileSize(const QString &folder) {
    return QFileInfo(folder +
                     QDate::currentDate().toString(QStringLiteral("/'events-'yyyy-MM-dd'.log'")))
        .size();
}

QByteArray LogText(const QString &folder) {
    QFile f(folder + QDate::currentDate().toString(QStringLiteral("/'events-'yyyy-MM-dd'.log'")));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// What the panel published (not the commands sent to it), the longest payload.
qsizetype LongestPublished(const MqttSubscriber &sub, size_t from, size_t *count) {
    qsizetype longest = 0;
    const std::vector<MqttSubscriber::Message> all = sub.messages();
    *count = 0;
    for (size_t i = from; i < all.size(); ++i) {
        if (all[i].topic.contains("/command/sv") || all[i].topic.contains("/command/program"))
            continue;
        ++*count;
        longest = std::max(longest, all[i].payload.size());
    }
    return longest;
}

constexpr int kFloodSeconds = 5;
constexpr int kPerSecond = 1000;
constexpr qsizetype kBound = 2048; // of anything the panel publishes

void FloodAndCheck(const char *what, MqttBroker &broker, Panel &panel, MqttSubscriber &sub,
                   const QString &logs) {
    SCOPED_TRACE(what);
    const qint64 logBefore = FileSize(logs);
    const qsizetype summariesBefore = LogText(logs).count("秒内被拒绝");
    const size_t messagesBefore = sub.messages().size();
    const auto [cpuBefore, rssBefore] = CpuAndRss(panel.pid());
    const int readsBefore = panel.counts().first;
    std::atomic<int> sent{0};
    std::thread flood([&] {
        sent = Flood(broker.port(), kPrefix + "/1/command/sv", QByteArray(1 << 20, 'x'), kPerSecond,
                     kFloodSeconds);
    });
    const Clock::time_point start = Clock::now();
    while (Clock::now() - start < std::chrono::seconds(kFloodSeconds))
        QTest::qWait(100);
    flood.join();
    const auto [cpuAfter, rssAfter] = CpuAndRss(panel.pid());
    const int reads = panel.counts().first - readsBefore;
    // The summary of the refusals comes when their window of 10 s is over.
    ASSERT_TRUE(QTest::qWaitFor([&] { return LogText(logs).count("秒内被拒绝") > summariesBefore; },
                                12000));
    QTest::qWait(300);
    const qint64 grown = FileSize(logs) - logBefore;
    size_t published = 0;
    const qsizetype longest = LongestPublished(sub, messagesBefore, &published);
    std::printf("[ figures  ] %s: %d messages of 1 MiB in %d s; event log +%lld bytes; panel "
                "published %zu messages, the longest %lld bytes; %d reads of the poll; panel CPU "
                "%.0f %% of one core, memory %.1f -> %.1f MB\n",
                what, sent.load(), kFloodSeconds, static_cast<long long>(grown), published,
                static_cast<long long>(longest), reads,
                100.0 * (cpuAfter - cpuBefore) / kFloodSeconds, rssBefore, rssAfter);
    // A flood it was: at least 50 MB a second reached the broker (a 2-core machine carries
    // fewer than a faster one).
    EXPECT_GT(sent.load(), kFloodSeconds * 50);
    EXPECT_LT(grown, 16 * 1024) << "five lines and a summary per 10 s";
    EXPECT_LE(longest, kBound);
    EXPECT_GE(reads, kFloodSeconds * 2 - 2) << "the poll goes on: a read every 500 ms";
    const QByteArray text = LogText(logs);
    EXPECT_FALSE(text.contains(QByteArray(100, 'x'))) << "a payload quoted whole";
    for (const QByteArray &line : text.mid(logBefore).split('\n'))
        if (line.contains("秒内被拒绝"))
            std::printf("[ figures  ] %s\n", line.constData());
}

TEST(CommandFlood, BoundedLogAndMessagesThePollGoesOnAndTheBudgetSurvivesKill9) {
    MqttBroker broker;
    ASSERT_TRUE(broker.start()) << broker.output().toStdString();
    QTemporaryDir config, logsDir;
    const QString logs = logsDir.path();
    MqttSubscriber sub(broker.port(), kPrefix + "/#");
    ASSERT_TRUE(sub.waitSubscribed());
    {
        Panel off(broker.port(), config.path(), logs, false);
        ASSERT_TRUE(off.waitReady());
        FloodAndCheck("commands off", broker, off, sub, logs);
    }
    Panel on(broker.port(), config.path(), logs, true);
    ASSERT_TRUE(on.waitReady());
    FloodAndCheck("commands on", broker, on, sub, logs);

    // Twelve set values one after the other: the budget of 10 an hour lets ten through.
    const QByteArray result = kPrefix + "/1/command/result";
    // The answer to value: the flood's last refusals may still be on their way.
    const auto command = [&](const QByteArray &value) {
        const size_t before = sub.on(result).size();
        RawPublisher p(broker.port());
        EXPECT_TRUE(p.ok() && p.publish(kPrefix + "/1/command/sv", value));
        QJsonObject answer;
        EXPECT_TRUE(sub.waitFor(
            [&](auto &) {
                const std::vector<MqttSubscriber::Message> results = sub.on(result);
                for (size_t i = before; i < results.size(); ++i) {
                    const QJsonObject o = QJsonDocument::fromJson(results[i].payload).object();
                    if (o["value"].toString() == QString::fromLatin1(value)) {
                        answer = o;
                        return true;
                    }
                }
                return false;
            },
            8000));
        return answer;
    };
    int done = 0;
    for (int i = 0; i < 12; ++i) {
        const QJsonObject answer = command(QByteArray::number(30 + i) + ".5");
        if (answer["result"].toString() == QLatin1String("done"))
            ++done;
        else
            EXPECT_TRUE(answer["reason"].toString().contains(QStringLiteral("超出写入预算")))
                << answer["reason"].toString().toStdString();
    }
    EXPECT_EQ(done, 10);
    EXPECT_TRUE(QTest::qWaitFor([&] { return on.counts().second == 10; }, 3000));
    on.killHard();

    // The panel started again: the hour's ten writes are still counted.
    Panel again(broker.port(), config.path(), logs, true);
    ASSERT_TRUE(again.waitReady());
    for (int i = 0; i < 3; ++i) {
        const QJsonObject answer = command("44.5");
        EXPECT_EQ(answer["result"].toString(), QStringLiteral("refused"));
        EXPECT_TRUE(answer["reason"].toString().contains(QStringLiteral("超出写入预算")))
            << answer["reason"].toString().toStdString();
    }
    EXPECT_EQ(again.counts().second, 0) << "nothing written after the restart";
}

} // namespace
