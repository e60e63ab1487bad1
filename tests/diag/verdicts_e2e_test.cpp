// The traffic monitor's lines and the counters against the simulator over a pseudo-terminal:
// each of the simulator's faults gives its verdict line and moves its counter.
#include "diag/line_diagnostics.h"
#include "monitor/monitor_window.h"
#include "monitor/traffic_model.h"
#include "support/line_fault_fixture.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

using tc::LineCounts;
using tc::RefusalReason;

uint64_t Refused(const LineCounts &c, RefusalReason r) { return c.refused[static_cast<size_t>(r)]; }

struct Monitored {
    LineFaultFixture fx;
    tc::MonitorWindow *monitor = nullptr;
    tc::LineDiagnostics *diagnostics = nullptr;

    Monitored() {
        fx.form().findChild<QPushButton *>(QStringLiteral("MonitorButton"))->click();
        monitor = fx.form().findChild<tc::MonitorWindow *>();
        diagnostics = fx.form().Services->lineDiagnostics();
    }
    const LineCounts &counts() const { return diagnostics->counters().counts(); }
    // The rows of the table with the lines that came since its last refresh.
    int rows() const {
        monitor->refresh();
        return monitor->model()->rowCount();
    }
    // The decoded lines of the chunks received from row `from` on.
    std::vector<QString> receivedLines(int from) const {
        std::vector<QString> out;
        monitor->refresh();
        const tc::TrafficModel *m = monitor->model();
        for (int row = from; row < m->rowCount(); ++row) {
            const tc::TrafficEntry &e = m->entryAt(row);
            if (e.direction != tc::TrafficDirection::Received)
                continue;
            out.push_back(e.text);
            EXPECT_TRUE(e.gapUs && *e.gapUs > 0) << e.text.toStdString();
        }
        return out;
    }
};

TEST(MonitorVerdicts, EachFaultGivesItsLineAndCounter) {
    struct Case {
        const char *what;
        void (*fault)(sim::FaultSettings &);
        std::vector<const char *> lines; // the received chunks' lines, in order
        uint64_t (*counter)(const LineCounts &);
    };
    const Case cases[] = {
        {"flipped bit",
         [](sim::FaultSettings &f) { f.corruptNext = 1; },
         {"拒收：CRC"},
         [](const LineCounts &c) { return Refused(c, RefusalReason::Crc); }     },
        {"another station",
         [](sim::FaultSettings &f) { f.wrongStation = true; },
         {"拒收：站号 2"},
         [](const LineCounts &c) { return Refused(c, RefusalReason::Station); } },
        {"function 04",
         [](sim::FaultSettings &f) { f.wrongFunction = true; },
         {"拒收：功能码 04"},
         [](const LineCounts &c) { return Refused(c, RefusalReason::Function); }},
        {"short frame",
         [](sim::FaultSettings &f) { f.truncated = true; },
         {"拒收：长度 22 字节"},
         [](const LineCounts &c) { return Refused(c, RefusalReason::Length); }  },
        {"exception",
         [](sim::FaultSettings &f) { f.exceptionCode = 2; },
         {"异常 02（非法数据地址）"},
         [](const LineCounts &c) { return c.exceptions[2]; }                    },
 // 22 bytes, then after 150 ms the rest, which begins with the low byte of register
  // 29 (129) where a station should stand.
        {"split reply",
         [](sim::FaultSettings &f) {
             f.splitPieces = 2;
             f.splitGapMs = 150;
         },                                                              {"拒收：长度 22 字节", "拒收：站号 129"},
         [](const LineCounts &c) { return Refused(c, RefusalReason::Length); }  },
        {"adapter echo with the reply behind it",
         [](sim::FaultSettings &f) { f.echoRequest = true; },
         {"应答 块 1，45 字节，CRC 正确，已存储（已跳过适配器回显）"},
         [](const LineCounts &c) { return c.repliesStored - 1; }                }, // block 0 was stored at start
        {"adapter echo alone",
         [](sim::FaultSettings &f) { f.echoRequest = f.silent = true; },
         {"适配器回显的自身请求，已跳过"},
         [](const LineCounts &c) { return c.ownEchoOnly; }                      },
        {"silence",
         [](sim::FaultSettings &f) { f.silent = true; },
         {},
         [](const LineCounts &c) { return c.requestsSent - 1; }                 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Monitored m;
        ASSERT_NE(m.monitor, nullptr);
        sim::FaultSettings faults;
        c.fault(faults);
        m.fx.rig().sim().setFaults(faults);
        const uint64_t before = c.counter(m.counts());
        const int from = m.rows();
        m.fx.tickAndCount();
        std::vector<QString> expected;
        for (const char *line : c.lines)
            expected.push_back(QString::fromUtf8(line));
        EXPECT_EQ(m.receivedLines(from), expected);
        EXPECT_EQ(c.counter(m.counts()), before + 1);
        // The request went out and has its line.
        ASSERT_GT(m.rows(), from);
        EXPECT_EQ(m.monitor->model()->entryAt(from).text,
                  QStringLiteral("读 20 个寄存器，起始 20，站号 1"));
    }
}

// The controller answers one read 1800 ms late, after its response timeout: the panel gives
// that read up, asks again, stores the timely answer and marks the late one as such.
TEST(MonitorVerdicts, ALateReplyIsMarkedLateAndCounted) {
    Monitored m;
    sim::FaultSettings late;
    late.lateMs = late.lateMaxMs = 1800;
    m.fx.rig().sim().setFaults(late);
    const int from = m.rows();
    m.fx.form().Timer1Timer();
    PanelRig::waitFor([] { return false; }, 450);
    m.fx.rig().sim().clearFaults();
    // Past the read's timeout and the time an answer takes to arrive (1.15 s): the next tick
    // asks again, before the late answer comes.
    PanelRig::waitFor([] { return false; }, 1050);
    m.fx.tickAndCount();
    PanelRig::waitFor(
        [&] { return m.counts().refused[static_cast<size_t>(RefusalReason::Late)] > 0; }, 1500);
    const std::vector<QString> lines = m.receivedLines(from);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], QStringLiteral("应答 块 1，45 字节，CRC 正确，已存储"));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("迟到的应答"))) << lines[1].toStdString();
    EXPECT_EQ(Refused(m.counts(), RefusalReason::Late), 1u);
}

// Five reads without a byte: the monitor says what to check, once.
TEST(MonitorVerdicts, SilenceGivesTheNoByteHintInTheWindow) {
    Monitored m;
    sim::FaultSettings silent;
    silent.silent = true;
    m.fx.rig().sim().setFaults(silent);
    QSignalSpy said(m.diagnostics, &tc::LineDiagnostics::hintSaid);
    // A silent controller gets the same read at the first tick after its response timeout
    // (1.15 s with the answer's delivery): a read every 1.5 s, the fifth failure says the hint.
    for (int i = 0; i < 17; ++i)
        m.fx.rig().tick(500);
    ASSERT_EQ(said.count(), 1);
    EXPECT_EQ(said[0][0].toString(), tc::LineHintText(tc::LineHint::NoByte));
    EXPECT_EQ(m.monitor->findChild<QLabel *>(QStringLiteral("HintLabel"))->text(),
              tc::LineHintText(tc::LineHint::NoByte));
}

} // namespace
