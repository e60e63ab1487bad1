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
    return std::to_string(p.setting.baud) + "/" + std::to_string(p.setting.format) + " st" +
           std::to_string(p.station);
}

std::vector<std::string> Drain(tc::ScanPlan &plan, ProbeVerdict (*answer)(const Probe &)) {
    std::vector<std::string> order;
    while (const auto p = plan.next()) {
        order.push_back(Text(*p));
        plan.note(*p, answer(*p));
    }
    return order;
}

TEST(ScanPlan, StationOneAndTheLastUsedOnEverySettingThenTheSweep) {
    tc::ScanPlan plan(TwoBaudsTwoFormats());
    EXPECT_EQ(plan.total(), 16);
    const auto order = Drain(plan, [](const Probe &) { return ProbeVerdict::Nothing; });
    const std::vector<std::string> expected = {
        // Phase 1: the panel's own setting first, then the lists' order.
        "19200/1 st1", "19200/1 st3", "9600/0 st1", "9600/0 st3", "9600/1 st1", "9600/1 st3",
        "19200/0 st1", "19200/0 st3",
        // Phase 2: the stations not yet probed, setting by setting in the same order.
        "19200/1 st2", "19200/1 st4", "9600/0 st2", "9600/0 st4", "9600/1 st2", "9600/1 st4",
        "19200/0 st2", "19200/0 st4"};
    EXPECT_EQ(order, expected);
    EXPECT_EQ(plan.left(), 0);
}

TEST(ScanPlan, ABaudRateWithBytesButNoFrameIsSweptFirstThenAnotherDevicesSetting) {
    tc::ScanPlan plan(TwoBaudsTwoFormats());
    const auto order = Drain(plan, [](const Probe &p) {
        if (p.phase == 1 && p.setting.baud == 9600 && p.setting.format == 1)
            return ProbeVerdict::Garbled; // 9600 8_E_1: something there, wrong format
        if (p.phase == 1 && p.setting.baud == 19200 && p.setting.format == 0)
            return ProbeVerdict::OtherDevice;
        return ProbeVerdict::Nothing;
    });
    ASSERT_EQ(order.size(), 16u);
    const std::vector<std::string> phase2(order.begin() + 8, order.end());
    const std::vector<std::string> expected = {"9600/0 st2",  "9600/0 st4",  "9600/1 st2",
                                               "9600/1 st4",  "19200/0 st2", "19200/0 st4",
                                               "19200/1 st2", "19200/1 st4"};
    EXPECT_EQ(phase2, expected);
}

TEST(ScanPlan, RangeWithoutStationOneAndADroppedPort) {
    ScanScope s = TwoBaudsTwoFormats();
    s.ports << QStringLiteral("/dev/ttyUSB1");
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
    plan.dropPort(QStringLiteral("/dev/ttyUSB0"));
    std::vector<std::string> rest;
    while (const auto p = plan.next()) {
        EXPECT_EQ(p->setting.port, QStringLiteral("/dev/ttyUSB1"));
        rest.push_back(Text(*p));
    }
    EXPECT_EQ(rest, (std::vector<std::string>{"9600/0 st11", "9600/0 st10", "9600/0 st12"}));
}

TEST(ProbeTiming, TimeoutIsTheRequestThreeAnswerFramesAndTheTurnaround) {
    struct Row {
        uint32_t baud;
        int64_t timeoutUs; // 8 * 11 / baud + 3 * 45 * 11 / baud + 100 ms, worked by hand
    };
    const Row rows[] = {
        {4800,  18'333 + 3 * 103'125 + 100'000},
        {9600,  9'166 + 3 * 51'562 + 100'000  },
        {19200, 4'583 + 3 * 25'781 + 100'000  },
        {38400, 2'291 + 3 * 12'890 + 100'000  },
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.baud);
        EXPECT_EQ(tc::ProbeTimeoutUs(r.baud), r.timeoutUs);
        EXPECT_GE(tc::ProbeTimeoutUs(r.baud), 3 * tc::FrameTimeUs(45, r.baud));
    }
    // The whole-scan figure: every probe of the plan at its worst.
    ScanScope s = TwoBaudsTwoFormats();
    s.bauds = {9600};
    s.formats = {0};
    const tc::ScanPlan plan(s);
    EXPECT_EQ(plan.worstLeftUs(), 4 * (tc::ProbeTimeoutUs(9600) + 150'000 + 5'000));
}

struct VerdictCase {
    const char *name;
    std::vector<uint8_t> reply; // CRC appended when crc is set
    bool crc;
    ProbeVerdict verdict;
    const char *what; // a part of the text
};

std::vector<uint8_t> BlockZero(uint8_t station, uint8_t byteCount = 40) {
    std::vector<uint8_t> r{station, 0x03, byteCount};
    r.resize(3 + 40, 0x11);
    return r;
}

TEST(JudgeProbe, OnlyThePanelsOwnReplyIsTheController) {
    const VerdictCase cases[] = {
        {"block 0 of station 7", BlockZero(7), true, ProbeVerdict::Controller, "温控仪"},
        {"exception 02", {7, 0x83, 0x02}, true, ProbeVerdict::OtherDevice, "异常 02"},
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
        if (!c.crc && bytes.size() == 43)
            bytes.insert(bytes.end(), {0x12, 0x34});
        tc::LineOutcome o;
        o.result = bytes.empty() ? tc::RequestResult::NoAnswer : tc::RequestResult::Refused;
        o.reply = QByteArray(reinterpret_cast<const char *>(bytes.data()),
                             static_cast<qsizetype>(bytes.size()));
        const tc::ProbeFinding f = tc::JudgeProbe(o, 7);
        EXPECT_EQ(f.verdict, c.verdict);
        EXPECT_TRUE(f.what.contains(QString::fromUtf8(c.what))) << f.what.toStdString();
    }
    tc::LineOutcome cancelled;
    cancelled.result = tc::RequestResult::Cancelled;
    EXPECT_EQ(tc::JudgeProbe(cancelled, 7).verdict, ProbeVerdict::Cancelled);
}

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
    EXPECT_EQ(tc::ScanSummary(found), QStringLiteral("找到 1 台温控仪，1 个其他 Modbus 设备应答"));
}

TEST(ResultsCsv, HeaderAndOneRowPerResultWithQuotedText) {
    tc::ScanResult a;
    a.setting = {QStringLiteral("/dev/ttyUSB0"), 19200, 1};
    a.station = 17;
    a.what = QStringLiteral("温控仪（块 0 应答正确）");
    a.responseMs = 12.34;
    tc::ScanResult b = a;
    b.verdict = ProbeVerdict::OtherDevice;
    b.station = 3;
    b.what = QStringLiteral("其他 Modbus 设备：站号 3，功能码 03，47 字节, \"x\"");
    EXPECT_EQ(QString::fromUtf8(tc::ResultsCsv({a, b})),
              QStringLiteral("port,baud,format,station,answer,response_ms\n"
                             "/dev/ttyUSB0,19200,8_E_1,17,温控仪（块 0 应答正确）,12.3\n"
                             "/dev/ttyUSB0,19200,8_E_1,3,\"其他 Modbus 设备：站号 3，功能码 03，"
                             "47 字节, \"\"x\"\"\",12.3\n"));
}

} // namespace
