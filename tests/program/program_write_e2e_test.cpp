/*
 * Drives the program window's writes, reads and signatures over a real serial path and judges them
 * by the frames that arrive. The window hands its work to a line master, whose adapter opens one
 * end of a pseudo-terminal while the simulated controller serves the other. The window's view of
 * the controller comes straight from the simulator's registers, so it adds no traffic to the wire
 * log. Cases that must send nothing wait a while before they look at the log.
 */
#include "program/program_window.h"

#include "record/event_log.h"
#include "serial/serial_adapter.h"
#include "sim/pty_link.h"
#include "sim/rtu_server.h"
#include "support/panel_rig.h"
#include "users/process_gate.h"

#include <QFont>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace tc {
namespace {

// The window's editor over a line master of its own on a pseudo-terminal, the simulator on
// the other side; the simulator's wire log shows exactly what went out.
class ProgramLine : public ::testing::Test {
  protected:
    // The order matters: the pseudo-terminal must exist and have its name in the temporary folder
    // before the adapter can open it, and the server must be serving before the window sends. The
    // log is cleared last, so a test sees only the frames it caused itself.
    void SetUp() override {
        ASSERT_TRUE(m_pty.open());
        ASSERT_TRUE(m_pty.linkAt((m_dir.path() + "/tty").toStdString()));
        sim::ServerOptions quiet;
        // One hour between ticks, far longer than any wait in these tests.
        quiet.tickMs = 3'600'000;
        m_server = std::make_unique<sim::RtuServer>(quiet);
        ASSERT_TRUE(m_server->start(m_pty.masterFd()));
        m_link.setCommName(m_dir.path() + "/tty");
        ASSERT_EQ(m_link.open(), OpenError::None);
        m_line.setPauses(LineMaster::Pauses{}); // the line's own pauses, not the tests' none
        m_line.listenToLink();
        m_line.setStation(1);
        m_line.setCommunication(true);
        ProgramWindowLinks links;
        links.line = &m_line;
        links.controller = [this] { return view(); };
        links.folder = m_dir.path();
        m_window = std::make_unique<ProgramWindow>(links, QFont());
        m_server->clearWireLog();
    }
    // The window goes first because it holds a pointer to the line and a callback that reads the
    // server; the pseudo-terminal closes last, after both of its users.
    void TearDown() override {
        m_window.reset();
        m_link.close();
        m_server->stop();
        m_pty.close();
    }

    // Reads the registers afresh at each call, so a value changed in the simulator shows in the
    // next view without a poll. The decimal point of 1 makes a typed S of 62.5 the word 625.
    ControllerView view() const {
        ControllerView v;
        for (int c = 0; c < kProgramCells; ++c)
            v.table.raw[static_cast<size_t>(c)] =
                static_cast<int16_t>(m_server->registerValue(CellRegister(c)));
        v.decimalPoint = 1;
        v.statusWord = m_statusWord;
        return v;
    }
    // Segments count from 1 and table rows from 0; the field's enum value is its column. Setting
    // the item's text takes the same path as an operator's edit.
    void type(int segment, ProgramField field, const char *text) {
        m_window->table()->item(segment - 1, static_cast<int>(field))->setText(text);
    }
    // The frames the simulator received, as function code and register.
    struct Frame {
        int function, reg, value;
    };
    // A request to read registers or write one is 8 bytes: station, function, register, value,
    // CRC, with the high byte first. Bytes 0x23 0x28 in the value give 9000. For function 3 the
    // value is the number of registers asked for.
    std::vector<Frame> frames() const {
        std::vector<Frame> out;
        for (const sim::WireEntry &e : m_server->wireLog())
            if (e.direction == sim::Direction::Received && e.bytes.size() == 8)
                out.push_back(
                    {e.bytes[1], e.bytes[2] << 8 | e.bytes[3], e.bytes[4] << 8 | e.bytes[5]});
        return out;
    }

    QTemporaryDir m_dir;
    sim::PtyLink m_pty;
    std::unique_ptr<sim::RtuServer> m_server;
    SerialAdapter m_link;
    // The line master keeps a pointer to the adapter, so it is declared after it and destroyed
    // before it.
    LineMaster m_line{&m_link};
    std::unique_ptr<ProgramWindow> m_window;
    uint16_t m_statusWord = 0;
};

// The cells are typed in the order O3, T1, S2, but must go out by register: 15, 17, 22. "1:30" is
// 90 minutes, and T counts hundredths of a minute, hence 9000.
TEST_F(ProgramLine, ThreeChangedCellsAreThreeWritesEachReadBackInSegmentOrder) {
    type(3, ProgramField::O, "80");   // O3 register 22: 800
    type(1, ProgramField::T, "1:30"); // T1 register 15: 9000
    type(2, ProgramField::S, "62.5"); // S2 register 17: 625
    EXPECT_EQ(m_window->edits().changes().size(), 3u);
    ASSERT_TRUE(m_window->writeChanges());
    ASSERT_TRUE(PanelRig::waitFor(
        [&] { return m_window->statusText() == "写入完成：3 项已写入并回读一致"; }, 8000))
        << m_window->statusText().toStdString();

    const std::vector<Frame> f = frames();
    // Function 6 writes one register and function 3 reads it back. Each read-back comes before the
    // next write, so a failure can be tied to its own cell.
    const Frame expected[] = {
        {6, 15, 9000},
        {3, 15, 1   },
        {6, 17, 625 },
        {3, 17, 1   },
        {6, 22, 800 },
        {3, 22, 1   }
    };
    ASSERT_EQ(f.size(), std::size(expected));
    for (size_t i = 0; i < f.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(f[i].function, expected[i].function);
        EXPECT_EQ(f[i].reg, expected[i].reg);
        EXPECT_EQ(f[i].value, expected[i].value);
    }
    EXPECT_EQ(m_server->registerValue(15), 9000);
    EXPECT_EQ(m_server->registerValue(22), 800);
    EXPECT_TRUE(m_window->edits().changes().empty());
}

// S1 stays valid throughout, yet one bad cell holds it back too: a write goes out whole or not at
// all.
TEST_F(ProgramLine, AnInvalidCellOrARefusedQuestionSendsNothing) {
    type(1, ProgramField::S, "55");
    type(2, ProgramField::T, "1:75"); // minutes past 59
    EXPECT_TRUE(m_window->edits().invalid(CellOf(2, ProgramField::T)));
    EXPECT_FALSE(m_window->writeChanges());
    type(2, ProgramField::T, "abc");
    EXPECT_FALSE(m_window->writeChanges());
    type(2, ProgramField::T, "100"); // 100.00 min, beyond a SET's 9999
    EXPECT_FALSE(m_window->writeChanges());

    // Valid now, but the program runs and the operator says no.
    type(2, ProgramField::T, "2");
    // Bit 15 of the status word marks a running program; the refresh makes the window take it from
    // the view before it decides whether to ask.
    m_statusWord = 0x8000;
    m_window->refresh();
    QString asked;
    m_window->setConfirm([&](const QString &q) {
        asked = q;
        return false;
    });
    EXPECT_FALSE(m_window->writeChanges());
    EXPECT_FALSE(asked.isEmpty());
    // The false result alone does not prove silence. The wait runs the event loop, so a frame
    // queued by mistake would still reach the log.
    QTest::qWait(300);
    EXPECT_TRUE(frames().empty());
    // Saying no keeps the edits, S1 and T2, for another try.
    EXPECT_EQ(m_window->edits().changes().size(), 2u);
}

// The edits are gone at once, while the controller's values come later with the reply. O5 is
// changed behind the window's back (555, shown as 55.5) to prove that the table takes what was
// read.
TEST_F(ProgramLine, RevertReadsTheControllerAndDropsTheEdits) {
    type(4, ProgramField::S, "12.3");
    m_server->setRegister(CellRegister(CellOf(5, ProgramField::O)), 555);
    m_window->revertChanges();
    EXPECT_TRUE(m_window->edits().changes().empty());
    ASSERT_TRUE(PanelRig::waitFor(
        [&] { return m_window->table()->item(4, 2)->text() == QStringLiteral("55.5"); }, 3000));
    const std::vector<Frame> f = frames();
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].function, 3);
    // One read covers the whole program: 24 registers from 14, which is 8 segments of 3 cells.
    EXPECT_EQ(f[0].reg, 14);
    EXPECT_EQ(f[0].value, 24);
}

// With users on, 写入 asks for a signature first: a wrong password sends nothing and says
// why under the table; the right one writes, and the event log's line of the change carries
// the signature.
TEST_F(ProgramLine, ASignatureRefusedWithAWrongPasswordSendsNothing) {
    UserSession session(m_dir.filePath("users.json"), HashLimits::Minimum());
    session.load();
    ASSERT_TRUE(session.turnOn("admin", "adm-pass", 0, nullptr));
    ASSERT_TRUE(session.addUser("eng", "eng-pass", Role::Engineer, nullptr));
    ASSERT_EQ(session.login("eng", "eng-pass", 0), UserSession::LoginResult::Ok);
    EventLog log;
    log.setFolder(m_dir.filePath("events"));
    log.setActor([&] { return session.actorName(); });
    std::vector<LoggedEvent> lines;
    QObject::connect(&log, &EventLog::eventLogged,
                     [&](const LoggedEvent &e) { lines.push_back(e); });
    session.setLogger([&](const QString &text, bool) { log.append(EventKind::Refused, 0, text); });
    // The gate's callback captures this by reference, so assigning to it later changes what the
    // next signature request receives.
    SignatureInput given{"wrong", SignatureMeaning::Execute};
    ProgramWindowLinks links;
    links.line = &m_line;
    links.controller = [this] { return view(); };
    links.folder = m_dir.path();
    links.log = &log;
    links.gate = SigningGate(
        session, [&](const QString &) { return std::optional<SignatureInput>(given); },
        [] { return int64_t{0}; }, [] { return int64_t{0}; });
    // Replaces the fixture's window with one that has a gate and a log, on the same line.
    m_window = std::make_unique<ProgramWindow>(links, QFont());
    m_server->clearWireLog();

    type(1, ProgramField::T, "2");
    EXPECT_FALSE(m_window->writeChanges());
    EXPECT_EQ(m_window->statusText(), "未写入：签名被拒绝：密码错误");
    QTest::qWait(300);
    EXPECT_TRUE(frames().empty());
    // The refusal leaves exactly one line, under the name of the user logged in; that makes the
    // signed write's first line lines[1] below.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "程序窗口写入 1 个值（站 1） 未执行：签名被拒绝：密码错误");
    EXPECT_EQ(lines[0].who, "eng");

    given = {"eng-pass", SignatureMeaning::Review};
    ASSERT_TRUE(m_window->writeChanges());
    ASSERT_TRUE(PanelRig::waitFor(
        [&] { return m_window->statusText() == "写入完成：1 项已写入并回读一致"; }, 8000))
        << m_window->statusText().toStdString();
    EXPECT_EQ(m_server->registerValue(15), 200);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_TRUE(lines[1].text.startsWith("程序窗口：写入 T1（站 1）；签名：eng，"))
        << lines[1].text.toStdString();
    EXPECT_TRUE(lines[1].text.endsWith("，审核"));
}

} // namespace
} // namespace tc
