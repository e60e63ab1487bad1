/*
 * Runs the scan's planning, timing, judging and reporting code on values made by hand, so no port
 * is opened and no device answers. The plan tests start from one small scope of 16 probes, change
 * some of its fields and take probes in a loop of next and note, where the answer to one probe can
 * move those that follow. The timing tests compare microseconds worked out from the baud rate. The
 * judging tests feed reply bytes, then whole register blocks, to the code that decides whether the
 * controller answered. The last tests compare summary and CSV text. The tests share helpers but no
 * state.
 */
#include "diag/line_hint.h"
#include "find/probe_timing.h"
#include "find/probe_verdict.h"
#include "find/scan_plan.h"
#include "find/scan_result.h"
#include "find/scan_summary.h"
#include "support/qt_print.h"
#include "support/reference_crc.h"

#include <gtest/gtest.h>

namespace {

using tc::Probe;
using tc::ProbeVerdict;
using tc::ScanScope;

// One port, two baud rates, two formats and four stations give 1 * 2 * 2 * 4 = 16 probes, few
// enough to list a whole order by hand. The panel's setting is the last of the lists (19200,
// format 1) and its station is neither end of the range, so an order that merely follows the lists
// fails the tests.
ScanScope TwoBaudsTwoFormats() {
    ScanScope s;
    s.ports = QStringList{QStringLiteral("/dev/ttyUSB0")};
    s.bauds = {9600, 19200};
    s.formats = {0, 1}; // 8_N_2, 8_E_1
    s.firstStation = 1;
    s.lastStation = 4;
    s.lastBaud = 19200;
    s.lastFormat = 1;
    s.usedStation = 3;
    return s;
}

// "19200/1 st3" for a probe: baud, format index, station.
std::string Text(const Probe &p) {
    // The port is left out, so a test with two ports has to check it apart from this text.
    return std::to_string(p.setting.baud) + "/" + std::to_string(p.setting.format) + " st" +
           std::to_string(p.station);
}

// Takes the plan to its end and returns the order in which the probes came. The answer is a plain
// function pointer, so the lambdas passed here can capture nothing and must judge from the probe
// alone.
std::vector<std::string> Drain(tc::ScanPlan &plan, ProbeVerdict (*answer)(const Probe &)) {
    std::vector<std::string> order;
    while (const auto p = plan.next()) {
        order.push_back(Text(*p));
        // The answer goes back before the next probe is taken: a sign reorders what is still
        // waiting, so noting the answers after the loop would leave the order unchanged.
        plan.note(*p, answer(*p));
    }
    return order;
}

TEST(ScanPlan, ThePanelsSettingThenStationOneAndTheLastUsedEverywhereThenTheSweep) {
    tc::ScanPlan plan(TwoBaudsTwoFormats());
    EXPECT_EQ(plan.total(), 16);
    const auto order = Drain(plan, [](const Probe &) { return ProbeVerdict::Nothing; });
    const std::vector<std::string> expected = {
        // Stage 1: the panel's own setting and station, then stations 1 and 3 on every
        // setting (the panel's own first, then the lists' order), none made twice.
        "19200/1 st3", "19200/1 st1", "9600/0 st1", "9600/0 st3", "9600/1 st1", "9600/1 st3",
        "19200/0 st1", "19200/0 st3",
        // Stage 2: the stations not yet probed, setting by setting in the same order.
        "19200/1 st2", "19200/1 st4", "9600/0 st2", "9600/0 st4", "9600/1 st2", "9600/1 st4",
        "19200/0 st2", "19200/0 st4"};
    EXPECT_EQ(order, expected);
    // Stations 1 and 3 belong to both stages. Nothing left and 16 made shows that they are counted
    // once, not again when the sweep passes them.
    EXPECT_EQ(plan.left(), 0);
    EXPECT_EQ(plan.made(), 16);
}

TEST(ScanPlan, TheLastFindComesRightAfterThePanelsOwnSetting) {
    ScanScope s = TwoBaudsTwoFormats();
    // Station 4 at 9600, format 1, would otherwise wait for stage 2, where it is the 14th of the
    // 16 probes; here it has to come second.
    s.lastFound = tc::ScanFind{
        {QStringLiteral("/dev/ttyUSB0"), 9600, 1},
        4
    };
    tc::ScanPlan plan(s);
    const auto order = Drain(plan, [](const Probe &) { return ProbeVerdict::Nothing; });
    // Stops the test before the three indexed reads below if the plan gave fewer probes.
    ASSERT_GE(order.size(), 3u);
    EXPECT_EQ(order[0], "19200/1 st3");
    EXPECT_EQ(order[1], "9600/1 st4");
    EXPECT_EQ(order[2], "19200/1 st1");
    EXPECT_EQ(order.size(), 16u) << "the last find is not probed twice";
}

TEST(ScanPlan, ASignMovesTheBaudsOtherFormatsAndTheNeighboursFirstThenItsSettingsSweep) {
    tc::ScanPlan plan(TwoBaudsTwoFormats());
    const auto order = Drain(plan, [](const Probe &p) {
        // When this answer comes, 9600/0 st1 has already been made and station 0 is below the
        // range. That leaves station 2 as the only neighbour, at format 1 first because the sign
        // was seen there, then at format 0.
        if (p.setting.baud == 9600 && p.setting.format == 1 && p.station == 1)
            return ProbeVerdict::Garbled; // 9600 8_E_1: something there, wrong format
        // A sound reply from some other device counts as a sign just as broken bytes do. Station 2
        // at 19200 is therefore pulled forward at both formats, before 19200/0 st3, which was next
        // in stage 1.
        if (p.setting.baud == 19200 && p.setting.format == 0 && p.station == 1)
            return ProbeVerdict::OtherDevice;
        return ProbeVerdict::Nothing;
    });
    const std::vector<std::string> expected = {
        "19200/1 st3", "19200/1 st1", "9600/0 st1", "9600/0 st3", "9600/1 st1",
        // bytes at 9600 8_E_1 station 1: its neighbours at both formats of 9600
        "9600/1 st2", "9600/0 st2", "9600/1 st3",
        // another device at 19200 8_N_2 station 1: the same
        "19200/0 st1", "19200/0 st2", "19200/1 st2", "19200/0 st3",
        // stage 2: the settings with signs, then the other formats of their baud rates
        "9600/1 st4", "19200/0 st4", "19200/1 st4", "9600/0 st4"};
    EXPECT_EQ(order, expected);
}

TEST(ScanPlan, ARetryIsMadeAgainAtOnce) {
    tc::ScanPlan plan(TwoBaudsTwoFormats());
    const auto first = plan.next();
    ASSERT_TRUE(first);
    // The probe is handed back without a note, so the plan has no answer for it yet and must give
    // it out again ahead of everything else.
    plan.retry(*first);
    const auto again = plan.next();
    ASSERT_TRUE(again);
    EXPECT_EQ(Text(*again), Text(*first));
    EXPECT_EQ(plan.made(), 1) << "a retry is the same probe of the plan";
}

TEST(ScanPlan, RangeWithoutStationOneAndADroppedPort) {
    ScanScope s = TwoBaudsTwoFormats();
    s.ports << QStringLiteral("/dev/ttyUSB1");
    // The panel's 19200 and format 1 are now in neither list. A serial port is swept over the
    // lists alone, so the total is 2 ports * 1 setting * 3 stations = 6, with no extra probe at
    // the panel's setting.
    s.bauds = {9600};
    s.formats = {0};
    s.firstStation = 10;
    s.lastStation = 12;
    s.usedStation = 11; // station 1 is out of the range: only 11 in phase 1
    tc::ScanPlan plan(s);
    EXPECT_EQ(plan.total(), 6);
    auto first = plan.next();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->station, 11);
    EXPECT_EQ(first->setting.port, QStringLiteral("/dev/ttyUSB0"));
    // Stations 10 and 12 are still waiting on this port and must vanish with it. The loop below
    // then sees only the second port's three probes, the used station 11 first.
    plan.dropPort(QStringLiteral("/dev/ttyUSB0"));
    std::vector<std::string> rest;
    while (const auto p = plan.next()) {
        EXPECT_EQ(p->setting.port, QStringLiteral("/dev/ttyUSB1"));
        rest.push_back(Text(*p));
    }
    EXPECT_EQ(rest, (std::vector<std::string>{"9600/0 st11", "9600/0 st10", "9600/0 st12"}));
}

TEST(ScanPlan, AStationsOnlyPortIsScannedAtThePanelsSettingAloneEvenOutsideTheLists) {
    ScanScope s = TwoBaudsTwoFormats();
    const QString net = QStringLiteral("tcp://127.0.0.1:4001");
    s.ports = QStringList{net, QStringLiteral("/dev/ttyUSB0")};
    // Named here, the address gets one setting times four stations, while the serial port keeps
    // its 2 * 2 * 4 = 16.
    s.stationsOnly = QStringList{net};
    // The panel's boxes hold a setting the lists do not tick: the serial port sweeps the
    // lists alone, the address is scanned at the boxes' setting.
    s.lastBaud = 4800;
    s.lastFormat = 2;
    tc::ScanPlan plan(s);
    EXPECT_EQ(plan.total(), 4 + 16);
    std::vector<std::string> onNet;
    int serial = 0;
    while (const auto p = plan.next()) {
        if (p->setting.port == net) {
            onNet.push_back(Text(*p));
        } else {
            EXPECT_NE(p->setting.baud, 4800u);
            ++serial;
        }
        // A sign at the address moves no other format of its baud rate forward.
        plan.note(*p, ProbeVerdict::Garbled);
    }
    // The panel's station first, then each sign's neighbours (2 of 3, then 1 of 2).
    EXPECT_EQ(onNet,
              (std::vector<std::string>{"4800/2 st3", "4800/2 st2", "4800/2 st1", "4800/2 st4"}));
    // The unlisted 4800 adds nothing to the serial port, and the signs noted at both ports cost it
    // no probe.
    EXPECT_EQ(serial, 16);
}

// A request is 8 bytes of 11 bits each: start, 8 data, then parity and one stop bit or two stop
// bits. At 9600 that is 88 / 9600 s = 9166 us, fractions dropped, and 3.5 characters of silence
// are 4010 us. At 38400 the same sum would give 1002 us, so the fixed 1750 us applies.
TEST(ProbeTiming, ASilentProbeIsItsWireTimeTheAllowanceAndTheSilence) {
    struct Row {
        uint32_t baud;
        int format;
        int64_t wireUs;    // 8 * 11 / baud, worked by hand
        int64_t silenceUs; // 3.5 * 11 / baud, 1750 us above 19200
    };
    const Row rows[] = {
        {4800,  0, 18'333, 8'020},
        {9600,  1, 9'166,  4'010},
        {19200, 2, 4'583,  2'005},
        {38400, 0, 2'291,  1'750},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.baud);
        const tc::ProbeWait w = tc::ProbeWaitFor(r.baud, r.format, tc::kTurnaroundFloorUs);
        EXPECT_EQ(w.timeoutUs, r.wireUs + 50'000);
        EXPECT_EQ(w.deliveryUs, r.silenceUs);
        EXPECT_EQ(tc::ProbeFloorUs(r.baud, r.format), r.wireUs + 50'000);
        // Only a lower bound: the silence that ends a chunk may be longer than the one that ends a
        // frame, but not shorter.
        EXPECT_GE(tc::ScanChunkSilenceUs(r.baud, r.format), r.silenceUs);
    }
    // The whole-scan figure: every probe of the plan, silent.
    ScanScope s = TwoBaudsTwoFormats();
    s.bauds = {9600};
    s.formats = {0};
    const tc::ScanPlan plan(s);
    // Four stations at the one listed setting, each costing 9166 + 50000 + 4010 = 63176 us, make
    // 252704 us. The panel's own 19200 is not in the lists and adds nothing.
    EXPECT_EQ(plan.silentLeftUs(tc::kTurnaroundFloorUs), 4 * (9'166 + 50'000 + 4'010));
}

// The steps build on one another, since the object keeps the longest turnaround it has seen. Each
// call passes the time to the answer and the request's wire time; the difference is the
// turnaround, as in 49166 - 9166 = 40000 us, which doubles to 80000.
TEST(ProbeTiming, TheAllowanceIsTwiceTheLongestTurnaroundSeenWithinFloorAndCeiling) {
    tc::ScanTurnaround t;
    EXPECT_EQ(t.allowanceUs(), tc::kTurnaroundFloorUs);
    t.observe(30'000, 9'166); // 20.8 ms after the request's end: twice is below the floor
    EXPECT_EQ(t.allowanceUs(), tc::kTurnaroundFloorUs);
    t.observe(49'166, 9'166); // 40 ms
    EXPECT_EQ(t.allowanceUs(), 80'000);
    // This turnaround is 10834 us, and twice that is below even the floor. The allowance stays at
    // 80000 because one quick answer says nothing about the slowest station.
    t.observe(20'000, 9'166); // a quicker answer lowers nothing
    EXPECT_EQ(t.allowanceUs(), 80'000);
    t.observe(3'000'000, 9'166);
    EXPECT_EQ(t.allowanceUs(), tc::kTurnaroundCeilingUs);
}

struct VerdictCase {
    const char *name;
    std::vector<uint8_t> reply; // CRC appended when crc is set
    bool crc;
    ProbeVerdict verdict;
    const char *what; // a part of the text
};

// Builds station, function 03, byte count and 40 data bytes (20 registers of 0x1111), without the
// CRC. The byteCount argument changes only the declared count, never the data, so BlockZero(7, 42)
// is a frame whose count disagrees with its length.
std::vector<uint8_t> BlockZero(uint8_t station, uint8_t byteCount = 40) {
    std::vector<uint8_t> r{station, 0x03, byteCount};
    r.resize(3 + 40, 0x11);
    return r;
}

// Station 7 is asked throughout. A sound frame from another station, or of another shape, proves
// that a device is there but not that it is the controller; bytes that fail the CRC prove only
// that something is on the line.
TEST(JudgeProbe, OnlyThePanelsOwnReplyIsTheController) {
    const VerdictCase cases[] = {
        {"block 0 of station 7", BlockZero(7), true, ProbeVerdict::Controller, "温控仪"},
        {"exception 02", {7, 0x83, 0x02}, true, ProbeVerdict::OtherDevice, "异常 02"},
 // A gateway's word that nobody answered behind it.
        {"gateway exception 0B", {7, 0x83, 0x0B}, true, ProbeVerdict::Nothing, "异常 0B"},
        {"gateway exception 0A", {7, 0x83, 0x0A}, true, ProbeVerdict::Nothing, "异常 0A"},
        {"another register count", BlockZero(7, 42), true, ProbeVerdict::OtherDevice, "功能码 03"},
        {"another station answered", BlockZero(9), true, ProbeVerdict::OtherDevice, "站号 9"},
        {"a short sound frame", {7, 0x03, 0x02, 0, 1}, true, ProbeVerdict::OtherDevice, "7 字节"},
        {"block 0 with its CRC broken", BlockZero(7), false, ProbeVerdict::Garbled, "CRC"},
        {"noise", {0x00, 0xFF, 0x00}, false, ProbeVerdict::Garbled, "3 字节"},
        {"nothing", {}, false, ProbeVerdict::Nothing, "无应答"},
    };
    for (const VerdictCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = c.crc ? WithReferenceCrc(c.reply) : c.reply;
        // Gives the 43-byte block two wrong CRC bytes, so it has the full 45-byte length and fails
        // on the CRC alone. The noise case keeps its 3 bytes.
        if (!c.crc && bytes.size() == 43)
            bytes.insert(bytes.end(), {0x12, 0x34});
        tc::LineOutcome o;
        // Even the controller's good reply is marked Refused here, so the verdict has to come from
        // the reply's bytes and not from the request's result.
        o.result = bytes.empty() ? tc::RequestResult::NoAnswer : tc::RequestResult::Refused;
        // An exception frame is 5 bytes with its CRC: station, function with the top bit set (0x83
        // for 03), code, CRC. The 7-byte short frame does not match and stays Refused.
        if (c.crc && bytes.size() == 5 && (bytes[1] & 0x80)) {
            o.result = tc::RequestResult::Exception;
            o.exceptionCode = bytes[2];
        }
        // The length is passed because replies hold zero bytes; read as a C string, the noise case
        // would end before its first byte.
        o.reply = QByteArray(reinterpret_cast<const char *>(bytes.data()),
                             static_cast<qsizetype>(bytes.size()));
        const tc::ProbeFinding f = tc::JudgeProbe(o, 7);
        EXPECT_EQ(f.verdict, c.verdict);
        EXPECT_TRUE(f.what.contains(QString::fromUtf8(c.what))) << f.what.toStdString();
    }
    // This outcome has no reply bytes either, yet it must not count as silence: a cancelled probe
    // tells nothing about the station.
    tc::LineOutcome cancelled;
    cancelled.result = tc::RequestResult::Cancelled;
    EXPECT_EQ(tc::JudgeProbe(cancelled, 7).verdict, ProbeVerdict::Cancelled);
}

// The simulator's power-on data, as this controller holds it.
tc::ThreeBlocks ControllerBlocks() {
    // Three blocks of 20 registers hold registers 0 to 59, so register 47 is block 2, index 7.
    // Values pass through int16_t so that a negative one is stored in two's complement.
    tc::ThreeBlocks b;
    for (auto &block : b)
        block.assign(20, 0);
    const auto set = [&b](int reg, int value) {
        b[static_cast<size_t>(reg / 20)][static_cast<size_t>(reg % 20)] =
            static_cast<uint16_t>(static_cast<int16_t>(value));
    };
    set(0, 250);
    set(1, 1000);
    set(45, 0);
    set(46, 4000);
    set(54, 1);
    set(47, 0x2800); // AL1 and AL3 lit
    // Each of the eight program segments takes three registers: set value, time and output limit.
    // Segment 3 is at 20, 21 and 22 and segment 8 ends at 37, which is where the cases below find
    // S3, T3 and O8. The set values run from 600 to 1300, inside the range of 0 to 4000 in
    // registers 45 and 46.
    for (int n = 1; n <= 8; ++n) {
        set(11 + 3 * n, 500 + 100 * n);
        set(12 + 3 * n, 100);
        set(13 + 3 * n, 1000);
    }
    return b;
}

// Most cases change one register of data that otherwise passes, so the reason given can only come
// from that register. The limits are tried closely: 4100 against a range end of 4000, 1001 against
// 1000, segment 9 of 8. The value 0x0101 has a valid low byte, so register 54 must be checked
// whole. Setting it to 0 makes set values fail that passed at 1.
TEST(NotThisController, OnlyDataWithinWhatTheControllerAllowsIsTheController) {
    struct Case {
        const char *name;
        int reg; // -1: all registers set to value
        int value;
        const char *why; // a part of the reason; "" for the controller
    };
    const Case cases[] = {
        {"the controller's data",                                0,  250,    ""            },
        {"a generic slave's zeros",                              -1, 0,      "量程下限"},
        {"register n holding n",                                 -2, 0,      "寄存器 54"},
        {"a decimal point in the high byte",                     54, 0x0101, "寄存器 54"},
        {"a status bit it does not use",                         47, 0x0100, "状态字"   },
        {"run segment 9",                                        51, 9,      "运行段"   },
        {"a program set value beyond the range",                 20, 4100,   "S3"          },
        {"a program time below 0",                               21, -5,     "T3"          },
        {"an output limit above 100 %",                          37, 1001,   "O8"          },
        {"a set value read at decimal point 0 beyond the range", 54, 0,      "设定值"   },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        tc::ThreeBlocks b = ControllerBlocks();
        // Every case starts from a fresh copy of the blocks. The first one writes 250 over the 250
        // already in register 0, which leaves the data as it was.
        for (int r = 0; r < 60; ++r) {
            uint16_t &w = b[static_cast<size_t>(r / 20)][static_cast<size_t>(r % 20)];
            if (c.reg == -1)
                w = static_cast<uint16_t>(c.value);
            else if (c.reg == -2)
                w = static_cast<uint16_t>(r);
            else if (r == c.reg)
                w = static_cast<uint16_t>(static_cast<int16_t>(c.value));
        }
        const std::optional<QString> why = tc::NotThisController(b);
        if (*c.why == '\0') {
            // The message reads the optional's value, which is sound because it is evaluated only
            // when the expectation fails, and then there is a value.
            EXPECT_FALSE(why) << why->toStdString();
        } else {
            ASSERT_TRUE(why);
            EXPECT_TRUE(why->contains(QString::fromUtf8(c.why))) << why->toStdString();
        }
    }
}

TEST(ScanSummary, PortReasonsStayBesideTheFind) {
    tc::ScanTally t;
    t.controllers = 1;
    t.portNotes << QStringLiteral("跳过 /dev/ttyUSB1：被其他程序锁定");
    EXPECT_EQ(tc::ScanSummary(t),
              QStringLiteral("找到 1 台温控仪\n跳过 /dev/ttyUSB1：被其他程序锁定"));
}

// The tallies are copies of the silent one with a few counts changed, so each difference in the
// text comes from those counts. Any byte on the line, even the program's own echo, rules out the
// hint that no byte came.
TEST(ScanSummary, NotFoundCarriesTheHintsOfWhatTheLineShowed) {
    tc::ScanTally silent;
    silent.probes = 12;
    const QString none = tc::ScanSummary(silent);
    EXPECT_TRUE(none.startsWith(QStringLiteral("未找到")));
    EXPECT_TRUE(none.contains(tc::LineHintText(tc::LineHint::NoByte)));

    tc::ScanTally noisy = silent;
    noisy.garbled = 2;
    noisy.ownEchoes = 12;
    const QString echo = tc::ScanSummary(noisy);
    EXPECT_TRUE(echo.contains(tc::LineHintText(tc::LineHint::Garbled)));
    EXPECT_TRUE(echo.contains(tc::LineHintText(tc::LineHint::OwnEchoOnly)));
    EXPECT_FALSE(echo.contains(tc::LineHintText(tc::LineHint::NoByte)));

    tc::ScanTally found = silent;
    found.controllers = 1;
    found.otherDevices = 1;
    // Compared whole, so that a find also shows that no line hints follow it, although 12 probes
    // were sent.
    EXPECT_EQ(tc::ScanSummary(found), QStringLiteral("找到 1 台温控仪，1 个其他 Modbus 设备应答"));

    // Behind a gateway the stations nobody answered are counted; with no probe sent (the one
    // address refused) only the reason is said.
    tc::ScanTally gateway = silent;
    gateway.gatewayNobody = 12;
    EXPECT_TRUE(tc::ScanSummary(gateway).contains(
        QStringLiteral("网关对 12 次探测答复其后无设备应答（异常 0A/0B）")));
    // With no probe sent the line was never tried, so the text must hold no hint about it; the
    // whole string is compared to show that.
    tc::ScanTally refused;
    refused.portNotes << QStringLiteral("无法连接 tcp://127.0.0.1:4001：127.0.0.1:4001 拒绝连接");
    EXPECT_EQ(tc::ScanSummary(refused),
              QStringLiteral("未找到\n无法连接 tcp://127.0.0.1:4001：127.0.0.1:4001 拒绝连接"));
}

// The second row's text has an ASCII comma and quotes, so it is enclosed in quotes and its own are
// doubled. The full-width punctuation in the first row needs none. The format index 1 is written
// as 8_E_1, and 12.34 ms is rounded to one decimal.
TEST(ResultsCsv, HeaderAndOneRowPerResultWithQuotedText) {
    tc::ScanResult a;
    a.setting = {QStringLiteral("/dev/ttyUSB0"), 19200, 1};
    a.station = 17;
    a.what = QStringLiteral("温控仪（三块数据均符合）");
    a.responseMs = 12.34;
    tc::ScanResult b = a;
    b.verdict = ProbeVerdict::OtherDevice;
    b.station = 3;
    b.what = QStringLiteral("其他 Modbus 设备：站号 3，功能码 03，47 字节, \"x\"");
    EXPECT_EQ(QString::fromUtf8(tc::ResultsCsv({a, b})),
              QStringLiteral("port,baud,format,station,answer,response_ms\n"
                             "/dev/ttyUSB0,19200,8_E_1,17,温控仪（三块数据均符合）,12.3\n"
                             "/dev/ttyUSB0,19200,8_E_1,3,\"其他 Modbus 设备：站号 3，功能码 03，"
                             "47 字节, \"\"x\"\"\",12.3\n"));
}

} // namespace
