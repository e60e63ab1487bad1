#include "write/set_press.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

const QLocale kC = QLocale::c();

tc::SetPressInput Press(const char *caption, const char *editorText, uint8_t decimalPoint = 1,
                        bool ticked = true, const char *menuText = "") {
    tc::SetPressInput in;
    in.caption = QString::fromUtf8(caption);
    in.displayText = QStringLiteral("25.0");
    in.editorText = QString::fromUtf8(editorText);
    in.menuText = QString::fromUtf8(menuText);
    in.decimalPoint = decimalPoint;
    in.communicationTicked = ticked;
    return in;
}

const tc::WriteTarget &Target(const char *button) {
    const tc::WriteTarget *t = tc::FindWriteTarget(button);
    EXPECT_NE(t, nullptr) << button;
    return *t;
}

void ExpectCommand(const tc::WriteDecision &d, int reg, uint8_t hi, uint8_t lo) {
    ASSERT_TRUE(d.writeCommand);
    EXPECT_EQ(d.writeCommand->Register, reg);
    EXPECT_EQ(d.writeCommand->ValueHi, hi);
    EXPECT_EQ(d.writeCommand->ValueLo, lo);
}

TEST(SetPress, FirstPressOpensTheEditorWithTheDisplayTextAndWritesNothing) {
    const auto out = tc::DecideSetPress(Target("BitBtn5"), Press("SET", "0"), kC);
    EXPECT_EQ(out.caption, QStringLiteral("ENTER"));
    EXPECT_TRUE(out.editorVisible);
    EXPECT_EQ(out.editorText, QStringLiteral("25.0"));
    EXPECT_FALSE(out.message);
    EXPECT_FALSE(out.write.writeCommand);
    EXPECT_FALSE(out.write.send);
    EXPECT_FALSE(out.write.setWritePending);
}

TEST(SetPress, SecondPressEncodesIntoTheTargetsRegisterAndClosesTheEditor) {
    struct Case {
        const char *button, *menuText, *text;
        uint8_t decimalPoint;
        int reg;
        uint8_t hi, lo;
    } cases[] = {
        {"BitBtn5",  "",      "25.5", 1, 1,  0x00, 0xFF},
        {"BitBtn5",  "",      "25.5", 0, 1,  0x00, 0x1A},
        {"BitBtn5",  "",      "24.5", 0, 1,  0x00, 0x18},
        {"BitBtn5",  "",      "-500", 1, 1,  0xF8, 0x31},
        {"BitBtn6",  "",      "25.5", 1, 14, 0x00, 0xFF},
        {"BitBtn8",  "",      "1.30", 0, 15, 0x00, 0x82},
        {"BitBtn9",  "",      "50",   0, 16, 0x01, 0xF4},
        {"BitBtn30", "",      "1000", 1, 37, 0x27, 0x0F},
        {"BitBtn2",  "HYS2",  "1.5",  1, 18, 0x00, 0x0F},
        {"BitBtn4",  "H.PVR", "12.3", 0, 46, 0x00, 0x7B},
        {"BitBtn1",  "AL1",   "-2.5", 0, 4,  0xFF, 0xFE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.button) + " " + c.menuText + " " + c.text);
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

TEST(SetPress, UntickedCommunicationFillsTheCommandButSendsNothing) {
    const auto out = tc::DecideSetPress(Target("BitBtn5"), Press("ENTER", "25.5", 1, false), kC);
    EXPECT_FALSE(out.write.send);
    EXPECT_TRUE(out.write.setWritePending);
    EXPECT_FALSE(out.editorVisible);
    EXPECT_EQ(out.caption, QStringLiteral("SET"));
    ExpectCommand(out.write, 1, 0x00, 0xFF);
}

TEST(SetPress, RejectedTextKeepsTheEditorOpenAndLeavesTheCommandAlone) {
    for (const char *text : {"", "-", "1.2.3", "1-2", "12a"}) {
        SCOPED_TRACE(text);
        const auto out = tc::DecideSetPress(Target("BitBtn5"), Press("ENTER", text), kC);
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
    const auto again = tc::DecideSetPress(Target("BitBtn5"), Press("SET", "1-2"), kC);
    EXPECT_EQ(again.caption, QStringLiteral("ENTER"));
    EXPECT_EQ(again.editorText, QStringLiteral("25.0"));
}

TEST(SetPress, ItemWithoutARegisterSendsNothingAndLeavesWritePendingAlone) {
    const struct {
        const char *button, *menuText, *text;
    } cases[] = {
        {"BitBtn1", "OUTL",  "12"},
        {"BitBtn2", "LOCK",  "12"},
        {"BitBtn2", "",      "12"},
        {"BitBtn3", "OUT.A", "5" },
        {"BitBtn2", "p1",    "3" },
        {"BitBtn2", "LOCK",  "x" }
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.button) + " '" + c.menuText + "' " + c.text);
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
    const tc::WriteTarget &t = Target("BitBtn3");
    for (const char *item : {"L.LIN", "H.LIN"}) {
        SCOPED_TRACE(item);
        auto in = Press("SET", "0", 1, true, item);
        in.displayText = QStringLiteral("1"); // left by "DP"
        const auto first = tc::DecideSetPress(t, in, kC);
        EXPECT_EQ(first.caption, QStringLiteral("ENTER"));
        EXPECT_TRUE(first.editorVisible);
        EXPECT_EQ(first.editorText, QString());

        in.caption = first.caption;
        in.editorText = first.editorText;
        const auto untouched = tc::DecideSetPress(t, in, kC);
        EXPECT_EQ(untouched.caption, QStringLiteral("SET"));
        EXPECT_FALSE(untouched.editorVisible);
        EXPECT_FALSE(untouched.message);
        EXPECT_FALSE(untouched.write.writeCommand);
        EXPECT_FALSE(untouched.write.send);
        EXPECT_FALSE(untouched.write.setWritePending);

        in.editorText = QStringLiteral("5");
        const auto typed = tc::DecideSetPress(t, in, kC);
        EXPECT_TRUE(typed.write.setWritePending);
        ExpectCommand(typed.write, item == std::string("L.LIN") ? 30 : 31, 0x00, 50);
    }
    // Items that a reply refreshes still start from their Display.
    auto in = Press("SET", "0", 1, true, "DP");
    in.displayText = QStringLiteral("1");
    EXPECT_EQ(tc::DecideSetPress(t, in, kC).editorText, QStringLiteral("1"));
}

TEST(SetPress, SecondMenuWritesToTheItemSelectedAtTheSecondPress) {
    const tc::WriteTarget &t = Target("BitBtn2");
    auto in = Press("SET", "0", 1, true, "P1");
    in.displayText = QStringLiteral("12");
    const auto first = tc::DecideSetPress(t, in, kC);
    in.caption = first.caption;
    in.editorText = QStringLiteral("30");
    in.menuText = QStringLiteral("I1");
    const auto second = tc::DecideSetPress(t, in, kC);
    ExpectCommand(second.write, 9, 0x00, 30);
}

TEST(ProgramPress, WritesTheCommandBitToRegister48) {
    const struct {
        const char *button;
        uint8_t lo;
    } rows[] = {
        {"Button1", 0x01},
        {"Button2", 0x02},
        {"Button3", 0x04},
        {"Button4", 0x08},
        {"Button5", 0x10}
    };
    for (const auto &r : rows) {
        for (bool ticked : {true, false}) {
            SCOPED_TRACE(std::string(r.button) + (ticked ? " ticked" : " unticked"));
            const auto d = tc::DecideProgramPress(*tc::FindProgramCommand(r.button), ticked);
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
    tc::ApplyWrite(tc::DecideSetPress(Target("BitBtn5"), Press("ENTER", "1.2.3"), kC).write, state, 0);
    EXPECT_EQ(state.WritePending, 1);
    EXPECT_EQ(state.WriteCommand.Register, 7);
    EXPECT_EQ(state.WriteCommand.ValueHi, 0x12);
    EXPECT_EQ(state.WriteCommand.ValueLo, 0x34);

    // No register: nothing at all changes.
    state.WritePending = 0;
    tc::ApplyWrite(
        tc::DecideSetPress(Target("BitBtn2"), Press("ENTER", "5", 1, true, "LOCK"), kC).write,
        state, 0);
    EXPECT_EQ(state.WritePending, 0);
    EXPECT_EQ(state.WriteCommand.Register, 7);

    // A write overwrites the whole command.
    tc::ApplyWrite(tc::DecideProgramPress(*tc::FindProgramCommand("Button5"), false), state, 0);
    EXPECT_EQ(state.WritePending, 1);
    EXPECT_EQ(state.WriteCommand.Register, 48);
    EXPECT_EQ(state.WriteCommand.ValueHi, 0x00);
    EXPECT_EQ(state.WriteCommand.ValueLo, 0x10);
}

} // namespace
