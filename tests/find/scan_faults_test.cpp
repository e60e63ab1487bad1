// The scan against what a real line holds besides this controller: the controller at each
// setting and with a slow answer, another Modbus device (the simulator holding what a generic
// holding-register slave holds), a port another program holds, a port that vanishes mid-scan.
#include "find/scan_engine.h"
#include "serial/line_format.h"
#include "sim/pty_link.h"
#include "sim/rtu_server.h"
#include "support/panel_rig.h"

#include <QProcess>
#include <QTemporaryDir>
#include <atomic>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// A line: a pseudo-terminal at path with the simulator behind it, modelling the line for the
// setting the scan last used.
struct SimLine {
    SimLine(const QString &linkPath, uint8_t station, uint32_t baud, const char *format)
        : path(linkPath) {
        sim::ServerOptions o = PanelRig::Quiet();
        o.station = station;
        o.baud = baud;
        o.format = format;
        server = std::make_unique<sim::RtuServer>(o);
        server->setMasterLine([this]() -> std::optional<sim::LineSide> {
            return sim::LineSide{link.slaveBaud(), tc::FormatText(scanFormat).toStdString()};
        });
        ok = link.open() && link.linkAt(path.toStdString()) && server->start(link.masterFd());
    }
    ~SimLine() {
        server->stop();
        link.close();
    }
    // Follows the scan's format (a pseudo-terminal carries no parity).
    void follow(tc::ScanEngine &engine) {
        QObject::connect(&engine, &tc::ScanEngine::probeSent, &engine,
                         [this](const tc::ScanSetting &s, uint8_t) {
                             if (s.port == path)
                                 scanFormat = s.format;
                         });
    }
    int requestsSeen() const {
        int n = 0;
        for (const sim::WireEntry &e : server->wireLog())
            n += e.direction == sim::Direction::Received;
        return n;
    }

    QString path;
    sim::PtyLink link;
    std::unique_ptr<sim::RtuServer> server;
    std::atomic<int> scanFormat{0};
    bool ok = false;
};

tc::ScanScope Scope(QStringList ports, int first, int last, std::vector<uint32_t> bauds,
                    std::vector<int> formats) {
    tc::ScanScope s;
    s.ports = std::move(ports);
    s.bauds = std::move(bauds);
    s.formats = std::move(formats);
    s.firstStation = first;
    s.lastStation = last;
    s.lastBaud = 9600;
    s.lastFormat = 0;
    s.usedStation = first;
    return s;
}

bool Scan(tc::ScanEngine &engine, const tc::ScanScope &scope, int ms = 30000) {
    return engine.start(scope) && PanelRig::waitFor([&engine] { return !engine.running(); }, ms);
}

class ScanFaults : public ::testing::Test {
  protected:
    QString port(const char *name) const { return dir.path() + QLatin1Char('/') + name; }
    QTemporaryDir dir;
    tc::ScanEngine engine;
};

TEST_F(ScanFaults, TheControllerIsFoundAtEachSettingAndWhenItAnswersLate) {
    struct Row {
        uint32_t baud;
        const char *format;
        int lateMs; // the controller's turnaround, beyond the 50 ms floor when set
        std::vector<uint32_t> bauds;
        std::vector<int> formats;
    };
    const std::vector<uint32_t> all = {4800, 9600, 19200, 38400};
    // A late answer comes while a later probe is on the line: at the same setting it is known
    // by its station (stations after it, so that one is on the line when it comes).
    const Row rows[] = {
        {4800,  "8_N_2", 0,   all,    {0, 1, 2}},
        {19200, "8_E_1", 0,   all,    {0, 1, 2}},
        {38400, "8_O_1", 0,   all,    {0, 1, 2}},
        {9600,  "8_E_1", 120, {9600}, {1}      },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::to_string(row.baud) + " " + row.format + " late " +
                     std::to_string(row.lateMs));
        SimLine line(port("ttyA"), 2, row.baud, row.format);
        ASSERT_TRUE(line.ok);
        sim::FaultSettings f;
        f.lateMs = row.lateMs;
        line.server->setFaults(f);
        tc::ScanEngine scan;
        line.follow(scan);
        const int last = row.lateMs > 0 ? 6 : 3;
        ASSERT_TRUE(Scan(scan, Scope({line.path}, 1, last, row.bauds, row.formats)));
        ASSERT_EQ(scan.tally().controllers, 1);
        const tc::ScanResult &r = scan.results().back();
        EXPECT_EQ(r.verdict, tc::ProbeVerdict::Controller);
        EXPECT_EQ(r.setting.baud, row.baud);
        EXPECT_EQ(tc::FormatText(r.setting.format), QString::fromLatin1(row.format));
        EXPECT_EQ(r.station, 2);
        if (row.lateMs > 0) {
            EXPECT_GE(scan.turnaround().allowanceUs(), 2 * (row.lateMs - 10) * 1000)
                << "the late answer raised the allowance";
        } else {
            EXPECT_EQ(scan.turnaround().allowanceUs(), tc::kTurnaroundFloorUs);
        }
    }
}

TEST_F(ScanFaults, AnotherModbusDeviceWithHoldingRegistersIsNotTakenForTheController) {
    // The simulator's registers as a generic holding-register slave holds them: register n
    // holds n. Block 0 of station 12 reads as a sound 45-byte reply.
    SimLine line(port("ttyG"), 12, 9600, "8_N_2");
    ASSERT_TRUE(line.ok);
    for (int r = 0; r < 60; ++r)
        ASSERT_TRUE(line.server->setRegister(r, static_cast<uint16_t>(r)));
    line.follow(engine);
    ASSERT_TRUE(Scan(engine, Scope({line.path}, 11, 13, {9600}, {0})));
    EXPECT_EQ(engine.tally().controllers, 0);
    EXPECT_EQ(engine.tally().otherDevices, 1);
    ASSERT_EQ(engine.results().size(), 1u);
    const tc::ScanResult &r = engine.results()[0];
    EXPECT_EQ(r.verdict, tc::ProbeVerdict::OtherDevice);
    EXPECT_EQ(r.station, 12);
    EXPECT_TRUE(r.what.startsWith(QStringLiteral("其他 Modbus 设备"))) << r.what.toStdString();
    EXPECT_TRUE(r.what.contains(QStringLiteral("寄存器 54"))) << r.what.toStdString();
    EXPECT_EQ(engine.probesDone(), 3) << "another device does not stop the scan";
    EXPECT_EQ(line.requestsSeen(), 3 + 2) << "its blocks 1 and 2 were read before judging";
}

TEST_F(ScanFaults, APortUnderAnotherProgramsLockIsNeverOpenedAndTheNextIsScanned) {
    SimLine held(port("ttyH"), 1, 9600, "8_N_2");
    SimLine free(port("ttyF"), 1, 9600, "8_N_2");
    ASSERT_TRUE(held.ok && free.ok);
    // As pyserial's exclusive mode does: an advisory lock on the device.
    const int fd = ::open(held.link.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    free.follow(engine);
    ASSERT_TRUE(Scan(engine, Scope({held.path, free.path}, 1, 2, {9600}, {0})));
    ::close(fd);
    EXPECT_EQ(held.requestsSeen(), 0) << "nothing was sent to the held port";
    ASSERT_EQ(engine.tally().portNotes.size(), 1);
    const QString note = engine.tally().portNotes[0];
    EXPECT_TRUE(note.startsWith(QStringLiteral("跳过 ") + held.path)) << note.toStdString();
    EXPECT_TRUE(note.contains(QStringLiteral("锁定"))) << note.toStdString();
    EXPECT_EQ(engine.tally().controllers, 1) << "the free port was scanned";
    EXPECT_TRUE(tc::ScanSummary(engine.tally()).contains(note));
}

TEST_F(ScanFaults, APortAnotherProcessHasOpenIsSkippedWithItsNameAndProcessId) {
    SimLine held(port("ttyO"), 1, 9600, "8_N_2");
    ASSERT_TRUE(held.ok);
    // Another program with the device open (its standard input).
    QProcess other;
    other.setStandardInputFile(QString::fromStdString(held.link.slavePath()));
    other.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(other.waitForStarted());
    const qint64 pid = other.processId();
    ASSERT_TRUE(Scan(engine, Scope({held.path}, 1, 2, {9600}, {0})));
    other.kill();
    other.waitForFinished();
    EXPECT_EQ(held.requestsSeen(), 0) << "nothing was sent to the held port";
    ASSERT_EQ(engine.tally().portNotes.size(), 1);
    const QString note = engine.tally().portNotes[0];
    EXPECT_TRUE(note.contains(QStringLiteral("sleep（进程 %1）").arg(pid))) << note.toStdString();
    EXPECT_EQ(engine.tally().controllers, 0);
}

TEST_F(ScanFaults, APortThatVanishesIsNamedAndTheScanGoesOnWithTheOthers) {
    auto gone = std::make_unique<SimLine>(port("ttyV"), 1, 9600, "8_N_2");
    SimLine other(port("ttyW"), 2, 9600, "8_N_2");
    ASSERT_TRUE(gone->ok && other.ok);
    sim::FaultSettings silent;
    silent.silent = true;
    gone->server->setFaults(silent);
    int sentToGone = 0;
    QObject::connect(&engine, &tc::ScanEngine::probeSent, &engine,
                     [&](const tc::ScanSetting &s, uint8_t) {
                         if (s.port == port("ttyV") && ++sentToGone == 3)
                             gone.reset(); // the other end closes: the device is gone
                     });
    ASSERT_TRUE(Scan(engine, Scope({port("ttyV"), port("ttyW")}, 1, 40, {9600}, {0})));
    EXPECT_LE(sentToGone, 4);
    ASSERT_EQ(engine.tally().portNotes.size(), 1);
    const QString note = engine.tally().portNotes[0];
    EXPECT_TRUE(note.contains(port("ttyV"))) << note.toStdString();
    EXPECT_TRUE(note.contains(QStringLiteral("消失"))) << note.toStdString();
    ASSERT_EQ(engine.tally().controllers, 1) << "the other port was scanned";
    EXPECT_EQ(engine.results().back().setting.port, port("ttyW"));
    EXPECT_TRUE(tc::ScanSummary(engine.tally()).contains(note));
}

} // namespace
