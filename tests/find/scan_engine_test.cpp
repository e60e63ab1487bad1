// The scan against the simulator over a pseudo-terminal, the simulator modelling the line: it
// reads the baud rate the scan set on the pseudo-terminal and is told the scan's format (a
// pseudo-terminal carries no parity), so a wrong setting gets what a real line would give.
#include "diag/line_hint.h"
#include "find/probe_timing.h"
#include "find/scan_engine.h"
#include "sim/pty_link.h"
#include "sim/rtu_server.h"
#include "support/panel_rig.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <atomic>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

class ScanOnLine : public ::testing::Test {
  protected:
    void serve(uint8_t station, uint32_t baud, const char *format) {
        sim::ServerOptions o = PanelRig::Quiet();
        o.station = station;
        o.baud = baud;
        o.format = format;
        server = std::make_unique<sim::RtuServer>(o);
        server->setMasterLine([this]() -> std::optional<sim::LineSide> {
            return sim::LineSide{link.slaveBaud(), tc::FormatText(scanFormat).toStdString()};
        });
        std::string error;
        ASSERT_TRUE(link.open(&error)) << error;
        ASSERT_TRUE(link.linkAt(path, &error)) << error;
        ASSERT_TRUE(server->start(link.masterFd()));
        QObject::connect(&engine, &tc::ScanEngine::probeSent, &engine,
                         [this](const tc::ScanSetting &s, uint8_t) {
                             scanFormat = s.format;
                             sentBauds.push_back(s.baud);
                         });
    }
    void TearDown() override {
        if (server)
            server->stop();
        link.close();
    }

    tc::ScanScope scope(int first, int last, std::vector<uint32_t> bauds = {9600},
                        std::vector<int> formats = {0}) const {
        tc::ScanScope s;
        s.ports = QStringList{QString::fromStdString(path)};
        s.bauds = std::move(bauds);
        s.formats = std::move(formats);
        s.firstStation = first;
        s.lastStation = last;
        s.lastBaud = 9600;
        s.lastFormat = 0;
        s.usedStation = 1;
        return s;
    }

    // Runs the scan to its end; false when it did not end within ms.
    bool scan(const tc::ScanScope &s, int ms = 30000) {
        if (!engine.start(s))
            return false;
        return PanelRig::waitFor([this] { return !engine.running(); }, ms);
    }

    int requestsSeen() const {
        int n = 0;
        for (const sim::WireEntry &e : server->wireLog())
            n += e.direction == sim::Direction::Received;
        return n;
    }

    // The longest the probes sent may take: each silent at the floor allowance, with 100 ms
    // each for a port opened, an answer read on and a busy machine.
    int64_t worstUs() const {
        int64_t us = 0;
        for (uint32_t baud : sentBauds)
            us += tc::ProbeWaitFor(baud, 0, tc::kTurnaroundFloorUs).silentUs() + 100'000;
        return us;
    }

    const std::string path = "/tmp/tcfind-test-" + std::to_string(::getpid()) + "/tty";
    sim::PtyLink link;
    std::unique_ptr<sim::RtuServer> server;
    tc::ScanEngine engine;
    std::atomic<int> scanFormat{0};
    std::vector<uint32_t> sentBauds;
};

TEST_F(ScanOnLine, FindsExactlyTheControllerAtASettingAndStationItDidNotStartWith) {
    serve(17, 19200, "8_E_1");
    tc::ScanScope s = scope(15, 18, {9600, 19200}, {0, 1, 2});
    s.usedStation = 16;
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(scan(s));
    const int64_t tookUs = clock.nsecsElapsed() / 1000;

    ASSERT_EQ(engine.results().size(), 1u);
    const tc::ScanResult &r = engine.results()[0];
    EXPECT_EQ(r.verdict, tc::ProbeVerdict::Controller);
    EXPECT_EQ(r.setting.baud, 19200u);
    EXPECT_EQ(tc::FormatText(r.setting.format), QStringLiteral("8_E_1"));
    EXPECT_EQ(r.station, 17);
    // Station 16 on the six settings, then 15, 17, 18 at each setting of 9600, then 15 and 17
    // at 19200 8_N_2, where 17 answers in broken bytes: station 17 at 19200's other formats
    // comes next, and 8_E_1 is the first of them.
    EXPECT_EQ(engine.probesDone(), 6 + 9 + 2 + 1);
    EXPECT_EQ(engine.tally().garbled, 1);
    EXPECT_TRUE(r.what.startsWith(QStringLiteral("温控仪"))) << r.what.toStdString();
    EXPECT_EQ(requestsSeen(), engine.probesDone() + 2)
        << "every probe reached the line once, and the find's blocks 1 and 2 were read";
    EXPECT_LE(tookUs, worstUs()) << "the scan took no longer than the probes it needed";
}

TEST_F(ScanOnLine, NothingAnsweringEndsWithNotFoundAndTheWiringHint) {
    serve(1, 9600, "8_N_2");
    sim::FaultSettings f;
    f.silent = true;
    server->setFaults(f);
    ASSERT_TRUE(scan(scope(1, 3)));
    EXPECT_TRUE(engine.results().empty());
    EXPECT_EQ(engine.probesDone(), 3);
    const QString summary = tc::ScanSummary(engine.tally());
    EXPECT_TRUE(summary.startsWith(QStringLiteral("未找到"))) << summary.toStdString();
    EXPECT_TRUE(summary.contains(tc::LineHintText(tc::LineHint::NoByte)));
}

TEST_F(ScanOnLine, AnotherModbusDeviceIsReportedAndNotTakenForTheController) {
    struct Row {
        const char *name;
        void (*fault)(sim::FaultSettings &);
        const char *what;
    };
    const Row rows[] = {
        {"exception reply",        [](sim::FaultSettings &f) { f.exceptionCode = 2; },     "异常 02"},
        {"another register count", [](sim::FaultSettings &f) { f.wrongByteCount = true; },
         "功能码 03"                                                                               },
    };
    serve(2, 9600, "8_N_2");
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        sim::FaultSettings f;
        row.fault(f);
        server->setFaults(f);
        ASSERT_TRUE(scan(scope(1, 3)));
        ASSERT_EQ(engine.results().size(), 1u);
        EXPECT_EQ(engine.results()[0].verdict, tc::ProbeVerdict::OtherDevice);
        EXPECT_EQ(engine.results()[0].station, 2);
        EXPECT_TRUE(engine.results()[0].what.contains(QString::fromUtf8(row.what)))
            << engine.results()[0].what.toStdString();
        EXPECT_EQ(engine.tally().controllers, 0);
        EXPECT_EQ(engine.probesDone(), 3) << "another device does not stop the scan";
    }
}

TEST_F(ScanOnLine, CancelStopsAfterTheProbeOnTheLine) {
    serve(1, 9600, "8_N_2");
    sim::FaultSettings f;
    f.silent = true;
    server->setFaults(f);
    QSignalSpy finished(&engine, &tc::ScanEngine::finished);
    QObject::connect(&engine, &tc::ScanEngine::probeSent, &engine, [this] {
        if (sentBauds.size() == 3)
            engine.cancel();
    });
    ASSERT_TRUE(scan(scope(1, 40)));
    ASSERT_EQ(finished.count(), 1);
    EXPECT_TRUE(finished.at(0).at(0).toBool());
    EXPECT_EQ(engine.probesDone(), 3);
    EXPECT_TRUE(engine.tally().cancelled);
    EXPECT_EQ(requestsSeen(), 3);
}

} // namespace
