/*
 * Tests what a press of a SET button or a program button decides, with plain inputs instead of a
 * window. The caption is the state: at "SET" a press opens the Editor, and at "ENTER" it encodes
 * the Editor's text for the target's register and returns to "SET". Each decision carries an
 * optional command, a send flag and a pending flag, which vary independently, and ApplyWrite
 * stores the result in SharedState. Where a sequence matters, the tests copy one outcome into the
 * next input by hand.
 */
#include "write/set_press.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// A fixed locale with a decimal point, so that texts such as "25.5" parse the same whatever the
// machine's settings.
const QLocale kC = QLocale::c();

// Builds the input for one press. The defaults describe a fixed target with one decimal place and
// communication ticked, so a test spells out only what it varies.
tc::SetPressInput Press(const char *caption, const char *editorText, uint8_t decimalPoint = 1,
                        bool ticked = true, const char *menuText = "") {
    tc::SetPressInput in;
    in.caption = QString::fromUtf8(caption);
    // No test passes this as Editor text, so finding 25.0 in the Editor proves that it came from
    // the Display.
    in.displayText = QStringLiteral("25.0");
    in.editorText = QString::fromUtf8(editorText);
    in.menuText = QString::fromUtf8(menuText);
    in.decimalPoint = decimalPoint;
    in.communicationTicked = ticked;
    return in;
}

using tc::SetTarget;

const tc::WriteTarget &Target(SetTarget button) { return tc::FindWriteTarget(button); }

// The ASSERT guards the dereferences below. It leaves only this helper, so the calling test
// carries on with its remaining checks.
void ExpectCommand(const tc::WriteDecision &d, int reg, uint8_t hi, uint8_t lo) {
    ASSERT_TRUE(d.writeCommand);
    EXPECT_EQ(d.writeCommand->Register, reg);
    EXPECT_EQ(d.writeCommand->ValueHi, hi);
    EXPECT_EQ(d.writeCommand->ValueLo, lo);
}

TEST(SetPress, FirstPressOpensTheEditorWithTheDisplayTextAndWritesNothing) {
    // The Editor's old "0" is passed in to show that the first press replaces it.
    const auto out = tc::DecideSetPress(Target(SetTarget::Sv), Press("SET", "0"), kC);
    EXPECT_EQ(out.caption, QStringLiteral("ENTER"));
    EXPECT_TRUE(out.editorVisible);
    EXPECT_EQ(out.editorText, QStringLiteral("25.0"));
    EXPECT_FALSE(out.message);
    EXPECT_FALSE(out.write.writeCommand);
    EXPECT_FALSE(out.write.send);
    EXPECT_FALSE(out.write.setWritePending);
}

// For Sv and S1 the decimal point picks the factor: 25.5 becomes 255 (0x00FF) at 1, but ties to 26
// (0x1A) at 0. T1 and O1 have fixed factors, so with decimal point 0 the text 1.30 still becomes
// 130 (0x82) and 50 becomes 500 (0x01F4). O8 shows the clamp: 1000 x 10 ends as 9999 (0x270F).
TEST(SetPress, SecondPressEncodesIntoTheTargetsRegisterAndClosesTheEditor) {
    struct Case {
        SetTarget button;
        const char *menuText, *text;
        uint8_t decimalPoint;
        int reg;
        uint8_t hi, lo;
    } cases[] = {
        {SetTarget::Sv,         "",      "25.5", 1, 1,  0x00, 0xFF},
        {SetTarget::Sv,         "",      "25.5", 0, 1,  0x00, 0x1A},
        {SetTarget::Sv,         "",      "24.5", 0, 1,  0x00, 0x18},
        {SetTarget::Sv,         "",      "-500", 1, 1,  0xF8, 0x31},
        {SetTarget::S1,         "",      "25.5", 1, 14, 0x00, 0xFF},
        {SetTarget::T1,         "",      "1.30", 0, 15, 0x00, 0x82},
        {SetTarget::O1,         "",      "50",   0, 16, 0x01, 0xF4},
        {SetTarget::O8,         "",      "1000", 1, 37, 0x27, 0x0F},
        {SetTarget::SecondMenu, "HYS2",  "1.5",  1, 18, 0x00, 0x0F},
        {SetTarget::FourthMenu, "H.PVR", "12.3", 0, 46, 0x00, 0x7B},
        {SetTarget::FirstMenu,  "AL1",   "-2.5", 0, 4,  0xFF, 0xFE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(int(c.button)) + " " + c.menuText + " " + c.text);
        const auto out = tc::DecideSetPress(
            Target(c.button), Press("ENTER", c.text, c.decimalPoint, true, c.menuText), kC);
        EXPECT_EQ(out.caption, QStringLiteral("SET"));
        EXPECT_FALSE(out.editorVisible);
        EXPECT_FALSE(out.message);
        EXPECT_TRUE(out.write.setWritePending);
        EXPECT_TRUE(out.write.send);
        ExpectCommand(out.write, c.reg, c.hi, c.lo);
    }
}

// The tick box governs only the send flag. Encoding, the pending flag and closing the Editor go on
// as in a ticked press.
TEST(SetPress, UntickedCommunicationFillsTheCommandButSendsNothing) {
    const auto out =
        tc::DecideSetPress(Target(SetTarget::Sv), Press("ENTER", "25.5", 1, false), kC);
    EXPECT_FALSE(out.write.send);
    EXPECT_TRUE(out.write.setWritePending);
    EXPECT_FALSE(out.editorVisible);
    EXPECT_EQ(out.caption, QStringLiteral("SET"));
    ExpectCommand(out.write, 1, 0x00, 0xFF);
}

// Refused text stays in the open Editor for the user to see, while the caption already returns to
// "SET". The pending flag is decided apart from the command: it is true here although no command
// is carried.
TEST(SetPress, RejectedTextKeepsTheEditorOpenAndLeavesTheCommandAlone) {
    for (const char *text : {"", "-", "1.2.3", "1-2", "12a"}) {
        SCOPED_TRACE(text);
        const auto out = tc::DecideSetPress(Target(SetTarget::Sv), Press("ENTER", text), kC);
        EXPECT_EQ(out.caption, QStringLiteral("SET"));
        EXPECT_TRUE(out.editorVisible);
        EXPECT_EQ(out.editorText, QString::fromUtf8(text));
        ASSERT_TRUE(out.message);
        EXPECT_EQ(*out.message, QStringLiteral("'") + QString::fromUtf8(text) +
                                    QStringLiteral("' is not a valid floating point value."));
        EXPECT_FALSE(out.write.writeCommand);
        EXPECT_FALSE(out.write.send);
        EXPECT_TRUE(out.write.setWritePending);
    }
    // The caption is "SET" again, so the next press reloads the Editor from the Display.
    const auto again = tc::DecideSetPress(Target(SetTarget::Sv), Press("SET", "1-2"), kC);
    EXPECT_EQ(again.caption, QStringLiteral("ENTER"));
    EXPECT_EQ(again.editorText, QStringLiteral("25.0"));
}

// The register is looked up before the text is judged, which the last row shows: "x" is no number,
// yet "LOCK" has no register, so no message appears and the Editor simply closes. Item texts are
// case-sensitive, so "p1" does not find "P1".
TEST(SetPress, ItemWithoutARegisterSendsNothingAndLeavesWritePendingAlone) {
    const struct {
        SetTarget button;
        const char *menuText, *text;
    } cases[] = {
        {SetTarget::FirstMenu,  "OUTL",  "12"},
        {SetTarget::SecondMenu, "LOCK",  "12"},
        {SetTarget::SecondMenu, "",      "12"},
        {SetTarget::ThirdMenu,  "OUT.A", "5" },
        {SetTarget::SecondMenu, "p1",    "3" },
        {SetTarget::SecondMenu, "LOCK",  "x" }
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(int(c.button)) + " '" + c.menuText + "' " + c.text);
        const auto out =
            tc::DecideSetPress(Target(c.button), Press("ENTER", c.text, 1, true, c.menuText), kC);
        EXPECT_EQ(out.caption, QStringLiteral("SET"));
        EXPECT_FALSE(out.editorVisible);
        EXPECT_FALSE(out.message);
        EXPECT_FALSE(out.write.writeCommand);
        EXPECT_FALSE(out.write.send);
        EXPECT_FALSE(out.write.setWritePending);
    }
}

// "L.LIN" and "H.LIN" have a register but no reply carries their value: the Display still
// shows the previous item's, so nothing of it may go out.
TEST(SetPress, AnItemNoReplyRefreshesStartsEmptyAndSendsOnlyATypedNumber) {
    const tc::WriteTarget &t = Target(SetTarget::ThirdMenu);
    for (const char *item : {"L.LIN", "H.LIN"}) {
        SCOPED_TRACE(item);
        auto in = Press("SET", "0", 1, true, item);
        in.displayText = QStringLiteral("1"); // left by "DP"
        const auto first = tc::DecideSetPress(t, in, kC);
        EXPECT_EQ(first.caption, QStringLiteral("ENTER"));
        EXPECT_TRUE(first.editorVisible);
        EXPECT_EQ(first.editorText, QString());

        // Feeds the first outcome back unchanged, as if the user pressed again without typing.
        in.caption = first.caption;
        in.editorText = first.editorText;
        // For other items an empty text is refused with a message. Here it means that nothing was
        // entered, so the edit closes quietly and the pending flag stays down.
        const auto untouched = tc::DecideSetPress(t, in, kC);
        EXPECT_EQ(untouched.caption, QStringLiteral("SET"));
        EXPECT_FALSE(untouched.editorVisible);
        EXPECT_FALSE(untouched.message);
        EXPECT_FALSE(untouched.write.writeCommand);
        EXPECT_FALSE(untouched.write.send);
        EXPECT_FALSE(untouched.write.setWritePending);

        // The same "ENTER" state is reused with a typed number. With decimal point 1 the factor is
        // 10, so 5 goes out as 50.
        in.editorText = QStringLiteral("5");
        const auto typed = tc::DecideSetPress(t, in, kC);
        EXPECT_TRUE(typed.write.setWritePending);
        // The std::string on one side makes this compare characters; two plain char pointers would
        // compare addresses.
        ExpectCommand(typed.write, item == std::string("L.LIN") ? 30 : 31, 0x00, 50);
    }
    // Items that a reply refreshes still start from their Display.
    auto in = Press("SET", "0", 1, true, "DP");
    in.displayText = QStringLiteral("1");
    // "DP" under the same button keeps the usual start, so the empty Editor is tied to the item
    // and not to the third menu.
    EXPECT_EQ(tc::DecideSetPress(t, in, kC).editorText, QStringLiteral("1"));
}

TEST(SetPress, SecondMenuWritesToTheItemSelectedAtTheSecondPress) {
    const tc::WriteTarget &t = Target(SetTarget::SecondMenu);
    auto in = Press("SET", "0", 1, true, "P1");
    in.displayText = QStringLiteral("12");
    const auto first = tc::DecideSetPress(t, in, kC);
    in.caption = first.caption;
    in.editorText = QStringLiteral("30");
    // The selection moves from "P1" to "I1" between the two presses. The menu text is read afresh
    // at the second press, so 30 goes to register 9, which belongs to "I1".
    in.menuText = QStringLiteral("I1");
    const auto second = tc::DecideSetPress(t, in, kC);
    ExpectCommand(second.write, 9, 0x00, 30);
}

// Each button stands for one bit, sent alone as the whole value and not merged with earlier
// commands. As with SET, the tick box affects only the send flag.
TEST(ProgramPress, WritesTheCommandBitToRegister48) {
    const struct {
        tc::ProgramCommandId button;
        uint8_t lo;
    } rows[] = {
        {tc::ProgramCommandId::Run,  0x01},
        {tc::ProgramCommandId::Up,   0x02},
        {tc::ProgramCommandId::Down, 0x04},
        {tc::ProgramCommandId::Stop, 0x08},
        {tc::ProgramCommandId::Turn, 0x10}
    };
    for (const auto &r : rows) {
        for (bool ticked : {true, false}) {
            SCOPED_TRACE(std::to_string(int(r.button)) + (ticked ? " ticked" : " unticked"));
            const auto d = tc::DecideProgramPress(tc::FindProgramCommand(r.button), ticked);
            EXPECT_TRUE(d.setWritePending);
            EXPECT_EQ(d.send, ticked);
            ExpectCommand(d, 48, 0x00, r.lo);
        }
    }
}

TEST(ApplyWrite, StoresOnlyWhatTheDecisionCarries) {
    tc::SharedState state{};

    // Rejected text: WritePending set, the previous command kept.
    state.WriteCommand = {7, 0x12, 0x34};
    tc::ApplyWrite(tc::DecideSetPress(Target(SetTarget::Sv), Press("ENTER", "1.2.3"), kC).write,
                   state, 0);
    EXPECT_EQ(state.WritePending, 1);
    EXPECT_EQ(state.WriteCommand.Register, 7);
    EXPECT_EQ(state.WriteCommand.ValueHi, 0x12);
    EXPECT_EQ(state.WriteCommand.ValueLo, 0x34);

    // No register: nothing at all changes.
    state.WritePending = 0;
    tc::ApplyWrite(
        tc::DecideSetPress(Target(SetTarget::SecondMenu), Press("ENTER", "5", 1, true, "LOCK"), kC)
            .write,
        state, 0);
    EXPECT_EQ(state.WritePending, 0);
    EXPECT_EQ(state.WriteCommand.Register, 7);

    // A write overwrites the whole command.
    tc::ApplyWrite(
        tc::DecideProgramPress(tc::FindProgramCommand(tc::ProgramCommandId::Turn), false), state,
        0);
    // The decision was made unticked, so storing the command and raising the flag do not depend on
    // the send flag.
    EXPECT_EQ(state.WritePending, 1);
    EXPECT_EQ(state.WriteCommand.Register, 48);
    EXPECT_EQ(state.WriteCommand.ValueHi, 0x00);
    EXPECT_EQ(state.WriteCommand.ValueLo, 0x10);
}

} // namespace
