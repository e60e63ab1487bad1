// A broker that refuses the login, a port where none listens, a host that does not resolve,
// and TLS with and without the CA: each is one event and a clear state in the settings
// window, retried with the back-off and never in a busy loop; the password shows nowhere.
#include "mqtt_broker.h"
#include "publish/publish_window.h"
#include "publisher_fixture.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <gtest/gtest.h>

#include <ctime>

namespace {

const QString kPassword = QStringLiteral("Pa55-word-never-shown");

double CpuSeconds() {
    timespec ts{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

QByteArray ReadFolder(const QString &folder) {
    QByteArray all;
    for (const QString &name : QDir(folder).entryList(QDir::Files)) {
        QFile f(folder + QLatin1Char('/') + name);
        if (f.open(QIODevice::ReadOnly))
            all += f.readAll();
    }
    return all;
}

enum class Fault { WrongPassword, NoBrokerOnPort, HostNotFound };

struct FaultCase {
    Fault fault;
    const char *name;
    const char *error; // in the event and the last error
};
const FaultCase kFaults[] = {
    {Fault::WrongPassword,  "WrongPassword",  "用户名或密码错误"},
    {Fault::NoBrokerOnPort, "NoBrokerOnPort", "连接被拒绝"         },
    {Fault::HostNotFound,   "HostNotFound",   "找不到主机"         },
};

void PrintTo(const FaultCase &c, std::ostream *os) { *os << c.name; }

class ConnectionFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(ConnectionFault, IsOneEventAClearStateAndRetriesWithTheBackOffWithoutABusyLoop) {
    const FaultCase &c = GetParam();
    MqttBroker broker("allow_anonymous false\npassword_file %DIR%/passwd\n");
    PublisherFixture f;
    tc::PublishSettings s = PublisherFixture::Settings(0);
    s.user = QStringLiteral("panel");
    s.password = kPassword;
    switch (c.fault) {
    case Fault::WrongPassword:
        ASSERT_TRUE(RunTool("mosquitto_passwd",
                            {"-b", "-c", broker.filePath("passwd"), "panel", "right-one"}));
        ASSERT_TRUE(broker.start()) << broker.output().toStdString();
        s.port = broker.port();
        break;
    case Fault::NoBrokerOnPort:
        s.port = FreeLoopbackPort();
        break;
    case Fault::HostNotFound:
        s.host = QStringLiteral("no-such-host.invalid");
        s.port = 1883;
        break;
    }
    const QString where = QStringLiteral("%1:%2").arg(s.host).arg(s.port);
    tc::PublishWindow window(f.publisher);
    f.publisher.apply(s);
    // The first failure; a name lookup takes what the resolver takes, on the link's thread.
    ASSERT_TRUE(f.waitFor(tc::LinkState::Waiting, 20000));

    // Retries 1 s and 3 s after the first failure, and nothing in between.
    const double cpu0 = CpuSeconds();
    QElapsedTimer wall;
    wall.start();
    PublisherFixture::RunFor(3300);
    const double cpuShare = (CpuSeconds() - cpu0) / (static_cast<double>(wall.elapsed()) / 1000);
    EXPECT_LT(cpuShare, 0.10) << "a busy loop while the broker cannot be reached";
    EXPECT_LE(f.publisher.counts().attempts, 3);
    if (c.fault != Fault::HostNotFound) { // a slow resolver may stretch the attempts
        EXPECT_EQ(f.publisher.counts().attempts, 3);
    }

    ASSERT_EQ(f.publishEvents().size(), 1) << f.events.join('|').toStdString();
    EXPECT_TRUE(f.publishEvents()[0].startsWith(QStringLiteral("发布：连接失败 %1：").arg(where)))
        << f.publishEvents()[0].toStdString();
    EXPECT_TRUE(f.publishEvents()[0].contains(QString::fromUtf8(c.error)));
    EXPECT_TRUE(window.errorLabel()->text().contains(QString::fromUtf8(c.error)))
        << window.errorLabel()->text().toStdString();
    const QString state = window.stateLabel()->text();
    EXPECT_TRUE(state.startsWith(QStringLiteral("未连接，")) ||
                state == QStringLiteral("正在连接 %1").arg(where))
        << state.toStdString();

    // The password: in no event, no file the event log wrote, no text of the window.
    EXPECT_FALSE(f.events.join('\n').contains(kPassword));
    EXPECT_FALSE(ReadFolder(f.dir.path()).contains(kPassword.toUtf8()));
    EXPECT_FALSE(window.errorLabel()->text().contains(kPassword));

    if (c.fault == Fault::WrongPassword) {
        s.password = QStringLiteral("right-one");
        f.publisher.apply(s);
        ASSERT_TRUE(f.waitFor(tc::LinkState::Connected, 5000));
        EXPECT_EQ(f.publishEvents().last(), QStringLiteral("发布：已连接 %1").arg(where));
        EXPECT_EQ(window.stateLabel()->text(), QStringLiteral("已连接 %1").arg(where));
    }
}

INSTANTIATE_TEST_SUITE_P(Publish, ConnectionFault, ::testing::ValuesIn(kFaults),
                         [](const auto &info) { return std::string(info.param.name); });

// The broker's certificate comes from a CA the test makes; the host name (127.0.0.1) is in it.
TEST(PublishTls, ConnectsWithTheCaFileAndFailsClearlyWithoutIt) {
    MqttBroker broker("cafile %DIR%/ca.crt\ncertfile %DIR%/server.crt\n"
                      "keyfile %DIR%/server.key\nallow_anonymous true\n");
    ASSERT_TRUE(MakeTestCertificates(broker.folder()));
    ASSERT_TRUE(broker.start()) << broker.output().toStdString();
    PublisherFixture f;
    tc::PublishWindow window(f.publisher);
    tc::PublishSettings s = PublisherFixture::Settings(broker.port());
    s.tls = true;

    // No CA file: the system's CAs, none of which signed the test certificate.
    f.publisher.apply(s);
    ASSERT_TRUE(f.waitFor(tc::LinkState::Waiting, 5000));
    EXPECT_TRUE(f.publisher.lastError().contains(QStringLiteral("证书无法验证")))
        << f.publisher.lastError().toStdString();
    EXPECT_EQ(window.errorLabel()->text(), f.publisher.lastError());

    s.caFile = broker.filePath(QStringLiteral("missing.crt"));
    f.publisher.apply(s);
    ASSERT_TRUE(f.waitFor(tc::LinkState::Waiting, 5000));
    EXPECT_EQ(f.publisher.lastError(), QStringLiteral("CA 文件无法读取：%1").arg(s.caFile));

    s.caFile = broker.filePath(QStringLiteral("ca.crt"));
    f.publisher.apply(s);
    ASSERT_TRUE(f.waitFor(tc::LinkState::Connected, 5000)) << f.publisher.lastError().toStdString();
    EXPECT_EQ(window.stateLabel()->text(),
              QStringLiteral("已连接 127.0.0.1:%1").arg(broker.port()));
}

} // namespace

namespace {

// A broker that asks every client for a certificate signed by its CA: refused without one,
// connected with the panel's certificate and key.
TEST(PublishTls, AClientCertificateAndKeyForABrokerThatRequiresOne) {
    MqttBroker broker("cafile %DIR%/ca.crt\ncertfile %DIR%/server.crt\n"
                      "keyfile %DIR%/server.key\nrequire_certificate true\nallow_anonymous true\n");
    ASSERT_TRUE(MakeTestCertificates(broker.folder()));
    ASSERT_TRUE(broker.start()) << broker.output().toStdString();
    PublisherFixture f;
    tc::PublishSettings s = PublisherFixture::Settings(broker.port());
    s.tls = true;
    s.caFile = broker.filePath(QStringLiteral("ca.crt"));
    f.publisher.apply(s);
    ASSERT_TRUE(f.waitFor(tc::LinkState::Waiting, 5000));
    EXPECT_FALSE(f.publisher.lastError().isEmpty());

    s.certFile = broker.filePath(QStringLiteral("client.crt"));
    f.publisher.apply(s);
    ASSERT_TRUE(f.waitFor(tc::LinkState::Waiting, 5000));
    EXPECT_EQ(f.publisher.lastError(), QStringLiteral("客户端证书和密钥须一同给出"));

    s.keyFile = broker.filePath(QStringLiteral("client.key"));
    f.publisher.apply(s);
    ASSERT_TRUE(f.waitFor(tc::LinkState::Connected, 5000)) << f.publisher.lastError().toStdString();
}

} // namespace
