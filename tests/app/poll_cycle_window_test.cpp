// The poll cycle as the window runs it: Timer1 ticks, "通讯" and the replies decoded between.
#include "panel_window.h"

#include "core/panel_core.h"

#include <QCheckBox>
#include <QThread>

namespace {

using namespace window_test;
using monitor_test::kReadBlock0;
using monitor_test::kReadBlock1;
using monitor_test::kReadBlock2;

const AllRegisters kRegs{}; // any sound reply will do here

class PollCycleWindow : public PanelWindow {
  protected:
    void tickBox() { form.CheckBox2->click(); }
};

TEST_F(PollCycleWindow, OffDarkensTheLampSendsNothingAndStaysOnBlockZero) {
    ASSERT_FALSE(form.CheckBox2->isChecked());
    form.Image14->show(); // as if lit by an earlier reply
    form.Image7->hide();
    for (int i = 0; i < 3; ++i)
        form.Timer1Timer();
    EXPECT_FALSE(panel.linkLit());
    EXPECT_TRUE(panel.sent().empty());
    EXPECT_EQ(form.Core->state().PollWindow, 0);

    tickBox();
    form.Timer1Timer();
    EXPECT_EQ(panel.sent(), std::vector<Bytes>{kReadBlock0});
}

TEST_F(PollCycleWindow, AsksTheBlocksInTurnAndStartsOverAfterBlockTwo) {
    tickBox();
    for (int i = 0; i < 4; ++i)
        panel.tickAndAnswer(kRegs);
    form.Timer1Timer();
    EXPECT_EQ(panel.sent(), (std::vector<Bytes>{kReadBlock0, kReadBlock1, kReadBlock2, kReadBlock0,
                                                kReadBlock1}));
    EXPECT_TRUE(panel.linkLit());
}

// An unanswered read stays alone on the line: the ticks within its response timeout send
// nothing, the one after it sends the same read again and reports the one given up; the lamp
// stays as it was throughout.
TEST_F(PollCycleWindow, AnUnansweredReadGoesOutAgainAfterItsTimeoutAndLeavesTheLampAsItWas) {
    std::vector<tc::ReadUnansweredEvent> missed;
    QObject::connect(form.Core, &tc::PanelCore::readUnanswered,
                     [&](const tc::ReadUnansweredEvent &e) { missed.push_back(e); });
    tickBox();
    panel.tickAndAnswer(kRegs); // block 0 decoded: lamp lit
    const int64_t beforeRead = tc::LineClockUs();
    form.Timer1Timer();
    const int64_t afterRead = tc::LineClockUs();
    for (int i = 0; i < 2; ++i)
        form.Timer1Timer();
    EXPECT_EQ(panel.sent(), (std::vector<Bytes>{kReadBlock0, kReadBlock1}));
    EXPECT_TRUE(missed.empty());

    // The response timeout and the time an answer that began in time takes to be delivered.
    QThread::msleep(tc::kResponseTimeoutUs / 1000 + 150);
    form.Timer1Timer();
    EXPECT_EQ(panel.sent(), (std::vector<Bytes>{kReadBlock0, kReadBlock1, kReadBlock1}));
    EXPECT_TRUE(panel.linkLit());
    ASSERT_EQ(missed.size(), 1u);
    EXPECT_EQ(missed[0].block, 1);
    EXPECT_GE(missed[0].requestLineUs, beforeRead);
    EXPECT_LE(missed[0].requestLineUs, afterRead);
    EXPECT_GE(missed[0].lineUs - missed[0].requestLineUs, tc::kResponseTimeoutUs);
    EXPECT_EQ(missed[0].missedInARow, 1);

    // Answered now: the next tick moves on at once and the count starts over.
    panel.receive(BlockReply(kRegs, 1));
    form.Timer1Timer();
    EXPECT_EQ(panel.sent().back(), kReadBlock2);
    EXPECT_EQ(form.Core->state().ReadsMissed, 0);
}

TEST_F(PollCycleWindow, UntickingAfterAReplyStillMovesOnAndTickingAgainAsksThatBlock) {
    tickBox();
    panel.tickAndAnswer(kRegs);
    ASSERT_EQ(panel.tickAndAnswer(kRegs), 1);
    ASSERT_TRUE(panel.linkLit());

    tickBox(); // off
    form.Timer1Timer();
    EXPECT_EQ(form.Core->state().PollWindow, 2);
    EXPECT_FALSE(panel.linkLit());
    form.Timer1Timer();
    EXPECT_EQ(form.Core->state().PollWindow, 2);
    EXPECT_EQ(panel.sent().size(), 2u);

    tickBox(); // on
    form.Timer1Timer();
    EXPECT_EQ(panel.sent().back(), kReadBlock2);
}

TEST_F(PollCycleWindow, TogglingNeverRestartsTheCycleNorTheTimer) {
    tickBox();
    panel.tickAndAnswer(kRegs);
    form.Timer1Timer(); // asks block 1, no answer

    ASSERT_TRUE(form.Timer1->isActive());
    QThread::msleep(150); // no events run: the timer's time goes on without a tick
    const int remainingBefore = form.Timer1->remainingTime();
    ASSERT_LT(remainingBefore, 450);
    for (int i = 0; i < 4; ++i)
        tickBox();
    ASSERT_TRUE(form.CheckBox2->isChecked());
    EXPECT_TRUE(form.Timer1->isActive());
    EXPECT_EQ(form.Timer1->interval(), 500);
    EXPECT_LE(form.Timer1->remainingTime(), remainingBefore);

    EXPECT_EQ(form.Core->state().PollWindow, 1);
    form.Timer1Timer();
    EXPECT_EQ(panel.sent().back(), kReadBlock1);
}

TEST_F(PollCycleWindow, TheCheckBoxEnablesAStoppedTimer) {
    form.Timer1->stop();
    tickBox();
    EXPECT_TRUE(form.Timer1->isActive());
    EXPECT_EQ(form.Timer1->interval(), 500);
    tickBox();
    EXPECT_TRUE(form.Timer1->isActive());
}

// A write suspends polling; the echo resumes it with the block the cycle had reached, which a
// reply decoded before the write has already moved on. A write pressed while the read of block
// 1 is on the line waits for that read's answer, which is stored, and then goes out.
TEST(PollCycleWindowWrite, SuspendsPollingUntilItsEchoThenTheDueBlockFollows) {
    struct Case {
        const char *name;
        bool block1AnsweredBeforeWrite;
        Bytes resumesWith;
    } cases[] = {
        {"block 1 on the line", false, kReadBlock2},
        {"block 1 decoded",     true,  kReadBlock2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Panel p;
        TForm1 &f = p.f();
        f.CheckBox2->click();
        p.tickAndAnswer(kRegs);
        if (c.block1AnsweredBeforeWrite)
            p.tickAndAnswer(kRegs);
        else
            f.Timer1Timer();
        const size_t before = p.sent().size();

        f.Button1->click(); // RUN
        if (!c.block1AnsweredBeforeWrite) {
            EXPECT_EQ(p.sent().size(), before); // the read of block 1 has the line
            p.receive(BlockReply(kRegs, 1));
            EXPECT_EQ(f.Core->state().WindowServed, 1); // its answer is stored
        }
        ASSERT_EQ(p.sent().size(), before + 1);
        EXPECT_EQ(p.sent().back(), WriteFrame(48, 1));
        for (int i = 0; i < 3; ++i)
            f.Timer1Timer();
        EXPECT_EQ(p.sent().size(), before + 1);
        EXPECT_FALSE(p.linkLit());

        p.receive(WriteFrame(48, 1)); // the controller's echo
        EXPECT_EQ(f.Core->state().WritePending, 0);
        f.Timer1Timer();
        ASSERT_EQ(p.sent().size(), before + 2);
        EXPECT_EQ(p.sent().back(), c.resumesWith);
    }
}

} // namespace
