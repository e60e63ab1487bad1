// The SET/ENTER edit and the program buttons through the window's widgets: what each press
// shows, what goes to the line and how a pending write holds and releases the poll cycle.
#include "panel_window.h"

#include <QCheckBox>
#include <QLocale>
#include <QThread>

namespace {

using namespace window_test;

// The operator clears the Editor and types text into it, key by key through its filter.
void TypeInto(QLineEdit *editor, const QString &text) {
    // Backspace removes the whole selection, so the text is then typed into an empty Editor.
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_Backspace);
    QTest::keyClicks(editor, text);
    // A failure here leaves only this helper; the calling test goes on.
    ASSERT_EQ(editor->text(), text);
}

class SetEnterWindow : public PanelWindow {
  protected:
    // Communication is on and one decimal is in force, so that a typed 25.5 stands for the
    // register value 255. Tests that need communication off click the box once more.
    void SetUp() override {
        form.CheckBox2->click();
        form.Core->state().RegisterImage.DecimalPoint = 1;
        form.Core->state().RegisterImage.ScaledDecimalPoint = 1;
        form.Memo7->setText("25.0"); // as the decoder shows a set value of 250
    }
    const tc::WriteCommandRecord &command() const { return form.Core->state().WriteCommand; }
    // The controller's echo of the write sent last: one write is on the line at a time, so
    // the next one goes out at its press only after it.
    void echo() { panel.receive(panel.sent().back()); }
};

// The first press is local: it copies the Display into the Editor and neither sends nor marks a
// write as pending. The second converts the text, 25.5 to 255 or 0x00FF, fills WriteCommand and
// sends it, then hides the Editor and turns the caption back to SET.
TEST_F(SetEnterWindow, FirstPressOpensTheEditorSecondPressWritesWhatWasTyped) {
    form.BitBtn5->click();
    EXPECT_EQ(form.BitBtn5->text(), "ENTER");
    EXPECT_FALSE(form.Memo1->isHidden());
    EXPECT_EQ(form.Memo1->text(), "25.0");
    EXPECT_TRUE(panel.sent().empty());
    EXPECT_EQ(form.Core->state().WritePending, 0);

    TypeInto(form.Memo1, "25.5");
    form.BitBtn5->click();
    EXPECT_EQ(panel.sent(),
              std::vector<Bytes>{WithReferenceCrc({0x01, 0x06, 0x00, 0x01, 0x00, 0xFF})});
    EXPECT_EQ(form.BitBtn5->text(), "SET");
    EXPECT_TRUE(form.Memo1->isHidden());
    EXPECT_EQ(form.Core->state().WritePending, 1);
    EXPECT_EQ(command().Register, 1);
    EXPECT_EQ(command().ValueHi, 0x00);
    EXPECT_EQ(command().ValueLo, 0xFF);
}

// Three edits are open at once and are completed in another order than they were opened. Each
// second press has to take its own Editor and register, and leave the other edits open.
TEST_F(SetEnterWindow, OpenEditorsAreIndependentAndEachSecondPressSendsItsOwnTarget) {
    form.Memo16->setText("0.00");
    Panel::pick(form.ComboBox3, "HYS2");
    form.BitBtn5->click();
    form.BitBtn8->click(); // T1
    form.BitBtn2->click(); // second menu
    for (QPushButton *b : {form.BitBtn5, form.BitBtn8, form.BitBtn2})
        EXPECT_EQ(b->text(), "ENTER");
    TypeInto(form.Memo1, "-500");
    TypeInto(form.Memo17, "1.30");
    TypeInto(form.Memo5, "1.5");

    // T1 goes out with two decimals, 1.30 as 130, although the decimal point in force is 1.
    form.BitBtn8->click();
    EXPECT_EQ(panel.sent().back(), WriteFrame(15, 130));
    echo();
    EXPECT_EQ(form.BitBtn5->text(), "ENTER");
    EXPECT_FALSE(form.Memo1->isHidden());
    EXPECT_EQ(form.BitBtn2->text(), "ENTER");

    // -1999 travels as two's complement: 65536 - 1999 = 63537 = 0xF831.
    form.BitBtn5->click(); // -5000 is held to -1999
    EXPECT_EQ(panel.sent().back(), WriteFrame(1, 0xF831));
    echo();
    EXPECT_EQ(command().Register, 1);
    EXPECT_EQ(command().ValueHi, 0xF8);
    EXPECT_EQ(command().ValueLo, 0x31);

    // The menu's register follows the picked item: "HYS2" is register 18, and 1.5 with one decimal
    // is 15.
    form.BitBtn2->click();
    EXPECT_EQ(panel.sent().back(), WriteFrame(18, 15));
    EXPECT_EQ(panel.sent().size(), 3u);
}

TEST_F(SetEnterWindow, ARejectedTextShowsTheMessageAndSendsNothing) {
    for (const char *text : {"1.2.3", "", "-", "1-2", "1..2", "+-1", "12a"}) {
        SCOPED_TRACE(text);
        // A new panel for each text, because a refused edit leaves its Editor open and the write
        // marked as pending.
        Panel p;
        TForm1 &f = p.f();
        f.CheckBox2->click();
        f.Memo7->setText("25.0");
        // Recognisable values, to show below that a refused text leaves the previous command
        // untouched.
        f.Core->state().WriteCommand = {7, 1, 2};
        f.BitBtn5->click();
        f.Memo1->setText(QString::fromLatin1(text)); // pasted: no key filter
        f.BitBtn5->click();

        EXPECT_EQ(p.messages.texts,
                  QStringList{QStringLiteral("'%1' is not a valid floating point value.")
                                  .arg(QString::fromLatin1(text))});
        // The caption goes back to SET while the Editor stays visible with the refused text, so
        // the operator can still see what was wrong. The caption decides what the next press does:
        // it counts as a first press and loads the Display again.
        EXPECT_EQ(f.BitBtn5->text(), "SET");
        EXPECT_FALSE(f.Memo1->isHidden());
        EXPECT_EQ(f.Memo1->text(), text);
        EXPECT_TRUE(p.sent().empty());
        // The write counts as pending although no frame was made from the text.
        EXPECT_EQ(f.Core->state().WritePending, 1);
        EXPECT_EQ(f.Core->state().WriteCommand.Register, 7);
        EXPECT_EQ(f.Core->state().WriteCommand.ValueLo, 2);

        f.BitBtn5->click(); // a first press again: reloaded from the Display
        EXPECT_EQ(f.BitBtn5->text(), "ENTER");
        EXPECT_EQ(f.Memo1->text(), "25.0");
        EXPECT_TRUE(p.sent().empty());
    }
}

TEST_F(SetEnterWindow, TheExactMessageForATextWithTwoPoints) {
    form.BitBtn5->click();
    form.Memo1->setText("1.2.3");
    form.BitBtn5->click();
    EXPECT_EQ(panel.messages.texts, QStringList{"'1.2.3' is not a valid floating point value."});
}

// The second press does all its work except the sending: 30 with one decimal is 300, high byte 1
// and low byte 44, and the write counts as pending. Turning communication on again does not send
// it late, and the tick that follows sends no read either, because a pending write suspends
// polling.
TEST_F(SetEnterWindow, WithCommunicationOffTheWriteIsMadeButNotSentNorSentLater) {
    form.CheckBox2->click();
    ASSERT_FALSE(form.CheckBox2->isChecked());
    form.BitBtn5->click();
    TypeInto(form.Memo1, "30");
    form.BitBtn5->click();
    EXPECT_TRUE(panel.sent().empty());
    EXPECT_EQ(form.Core->state().WritePending, 1);
    EXPECT_TRUE(form.Memo1->isHidden());
    EXPECT_EQ(form.BitBtn5->text(), "SET");
    EXPECT_EQ(command().Register, 1);
    EXPECT_EQ(command().ValueLo, 44); // 300
    EXPECT_EQ(command().ValueHi, 1);

    form.CheckBox2->click();
    form.Timer1Timer();
    EXPECT_TRUE(panel.sent().empty()); // still waiting for an echo that cannot come
}

// A write nothing answers is given up after 1.5 s; polling goes on with the block it had reached.
TEST_F(SetEnterWindow, AnUnansweredWriteIsReleasedAndPollingResumesWhereItWas) {
    const AllRegisters regs{};
    ASSERT_EQ(panel.tickAndAnswer(regs), 0);
    form.Button1->click(); // the line is free: it goes out at once
    const size_t afterWrite = panel.sent().size();
    ASSERT_EQ(panel.sent().back(), WriteFrame(48, 1));

    // Moving the start of the wait back ages the write without sleeping. At about 1.0 s it is
    // still within its time, so the tick sends nothing and the lamp is dark.
    form.Core->state().WritePendingSinceUs -= 1'000'000;
    form.Timer1Timer();
    EXPECT_EQ(panel.sent().size(), afterWrite);
    EXPECT_EQ(form.Core->state().WritePending, 1);
    EXPECT_FALSE(panel.linkLit());

    // Now about 1.6 s old, it is past the limit. The same tick that releases it also sends the
    // next read: block 1, since block 0 was answered before the write.
    form.Core->state().WritePendingSinceUs -= 600'000;
    form.Timer1Timer();
    EXPECT_EQ(form.Core->state().WritePending, 0);
    ASSERT_EQ(panel.sent().size(), afterWrite + 1);
    EXPECT_EQ(panel.sent().back(), monitor_test::kReadBlock1);
}

// The time runs from the press even when nothing was sent, so a write made with communication off
// cannot hold polling for good. Nothing had been polled before it, hence block 0.
TEST_F(SetEnterWindow, AWriteMadeWithCommunicationOffIsReleasedInTime) {
    form.CheckBox2->click();
    form.Button4->click(); // STOP, not sent
    form.CheckBox2->click();
    form.Timer1Timer();
    EXPECT_TRUE(panel.sent().empty());
    // Sleeping runs no events, so Timer1 cannot tick by itself; the release is seen at the
    // explicit call that follows.
    QThread::msleep(1600);
    form.Timer1Timer();
    EXPECT_EQ(panel.sent(), std::vector<Bytes>{monitor_test::kReadBlock0});
}

// The values are single bits, 1 to 16. A second press of the same button sends the same value
// again; it does not clear the bit.
TEST_F(SetEnterWindow, ProgramButtonsWriteTheirBitToRegister48AtEachPress) {
    const struct {
        QPushButton *button;
        const char *caption;
        uint16_t value;
    } buttons[] = {
        {form.Button1, "RUN",  1 },
        {form.Button2, "UP",   2 },
        {form.Button3, "DOWN", 4 },
        {form.Button4, "STOP", 8 },
        {form.Button5, "TURN", 16}
    };
    std::vector<Bytes> expected;
    for (const auto &b : buttons) {
        ASSERT_EQ(b.button->text(), b.caption);
        b.button->click();
        // Without the echo the second press would find the first write still on the line and its
        // frame would have to wait.
        echo();
        b.button->click();
        echo();
        expected.push_back(WriteFrame(48, b.value));
        expected.push_back(WriteFrame(48, b.value));
        EXPECT_EQ(command().Register, 48);
        EXPECT_EQ(command().ValueLo, b.value);
    }
    EXPECT_EQ(panel.sent(), expected);

    form.CheckBox2->click(); // off: made, not sent
    // Starts from a known state, so that the flag found set below can only come from this press.
    form.Core->state().WritePending = 0;
    form.Button5->click();
    EXPECT_EQ(panel.sent().size(), expected.size());
    EXPECT_EQ(form.Core->state().WritePending, 1);
    EXPECT_EQ(command().ValueLo, 16);
}

// Items without a register: the second press closes the edit and does nothing else.
TEST(SetEnterNoRegister, TheSecondPressSendsNothingAndLeavesTheWriteState) {
    // Members are named by pointer because each row gets a panel of its own, built inside the
    // loop.
    struct Row {
        QComboBox *TForm1::*selector;
        const char *item;
        bool typed;
        void (TForm1::*press)();
        QPushButton *TForm1::*button;
        QLineEdit *TForm1::*editor;
    } rows[] = {
        {&TForm1::ComboBox2, "OUTL",  false, &TForm1::BitBtn1Click, &TForm1::BitBtn1,
         &TForm1::Memo4                                                                             },
        {&TForm1::ComboBox2, "AT",    false, &TForm1::BitBtn1Click, &TForm1::BitBtn1, &TForm1::Memo4},
        {&TForm1::ComboBox3, "LOCK",  false, &TForm1::BitBtn2Click, &TForm1::BitBtn2,
         &TForm1::Memo5                                                                             },
        {&TForm1::ComboBox3, "",      false, &TForm1::BitBtn2Click, &TForm1::BitBtn2, &TForm1::Memo5},
        {&TForm1::ComboBox3, "p1",    true,  &TForm1::BitBtn2Click, &TForm1::BitBtn2, &TForm1::Memo5},
        {&TForm1::ComboBox7, "OUT.A", false, &TForm1::BitBtn3Click, &TForm1::BitBtn3,
         &TForm1::Memo8                                                                             },
        {&TForm1::ComboBox7, "",      false, &TForm1::BitBtn3Click, &TForm1::BitBtn3, &TForm1::Memo8},
        {&TForm1::ComboBox7, "INP1",  false, &TForm1::BitBtn3Click, &TForm1::BitBtn3,
         &TForm1::Memo8                                                                             },
        {&TForm1::ComboBox8, "SOFT ", true,  &TForm1::BitBtn4Click, &TForm1::BitBtn4,
         &TForm1::Memo10                                                                            },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE("'" + std::string(row.item) + "'");
        Panel p;
        TForm1 &f = p.f();
        f.CheckBox2->click();
        QComboBox *selector = f.*row.selector;
        // The typed rows come close to items that do have a register: "p1" differs from "P1" in
        // case and "SOFT " from "SOFT" by a trailing space. The text has to match exactly to
        // select a register.
        if (row.typed)
            Panel::type(selector, row.item);
        else
            Panel::pick(selector, row.item);
        // Marks the command, so that any change to it would show. The edit is later completed with
        // 12, a valid number, which leaves the missing register as the only reason for not
        // writing.
        f.Core->state().WriteCommand = {7, 1, 2};

        (f.*row.press)();
        ASSERT_EQ((f.*row.button)->text(), "ENTER");
        (f.*row.editor)->setText("12");
        (f.*row.press)();

        EXPECT_TRUE(p.sent().empty());
        // Unlike a refused text, an item without a register does not mark a write as pending, so
        // polling is not held up.
        EXPECT_EQ(f.Core->state().WritePending, 0);
        EXPECT_EQ(f.Core->state().WriteCommand.Register, 7);
        EXPECT_EQ(f.Core->state().WriteCommand.ValueHi, 1);
        EXPECT_EQ(f.Core->state().WriteCommand.ValueLo, 2);
        EXPECT_EQ((f.*row.button)->text(), "SET");
        EXPECT_TRUE((f.*row.editor)->isHidden());
        EXPECT_TRUE(p.messages.texts.isEmpty());
    }
}

// Communication is on here, so the station text alone keeps the frames back, both for a program
// button and for a completed edit.
TEST_F(SetEnterWindow, AStationTextNamingNoControllerSendsNothing) {
    for (const char *station : {"0", "248", "x"}) {
        SCOPED_TRACE(station);
        Panel::type(form.ComboBox1, station);
        form.Button1->click();
        form.BitBtn5->click();
        form.BitBtn5->click();
        EXPECT_TRUE(panel.sent().empty());
    }
    Panel::type(form.ComboBox1, "247");
    form.Button1->click();
    // Exactly one frame: the presses made under the unusable station texts were not kept for
    // later, and they do not hold back this one.
    ASSERT_EQ(panel.sent().size(), 1u);
    EXPECT_EQ(panel.sent()[0][0], 247);
}

// Under a decimal comma the Displays show it, the Editors take it typed or set, and a point
// is refused when the edit completes.
TEST_F(SetEnterWindow, UnderADecimalCommaTheCommaIsTheSeparator) {
    // A default-constructed QLocale is the current default, so it has to be taken before the
    // default is changed.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German));
    // The destructor puts the locale back even when an ASSERT leaves the test early; otherwise the
    // tests that follow would run with a decimal comma.
    struct Restore {
        QLocale locale;
        ~Restore() { QLocale::setDefault(locale); }
    } restore{saved};

    // The set value 250 under decimal point 1, shown when block 1 is decoded.
    AllRegisters regs{};
    // Only blocks 0 and 1 are answered. The decimal point is in block 2, so the zero that regs
    // holds for it is not read and the 1 from SetUp stays in force.
    regs[1] = 250;
    ASSERT_EQ(panel.tickAndAnswer(regs), 0);
    ASSERT_EQ(panel.tickAndAnswer(regs), 1);
    ASSERT_EQ(form.Memo7->text(), "25,0");
    const size_t reads = panel.sent().size();

    // Nothing is typed in this round: the text loaded from the Display has to convert back to the
    // 250 it came from.
    form.BitBtn5->click();
    EXPECT_EQ(form.Memo1->text(), "25,0");
    form.BitBtn5->click();
    EXPECT_EQ(panel.sent().back(), WriteFrame(1, 250));
    echo();

    // Typed key by key: the key filter lets the comma through.
    form.BitBtn5->click();
    TypeInto(form.Memo1, "30,5");
    form.BitBtn5->click();
    EXPECT_EQ(panel.sent().back(), WriteFrame(1, 305));
    echo();

    // The point gets through the key filter, as TypeInto confirms, and is refused only by the
    // second press.
    form.BitBtn5->click();
    TypeInto(form.Memo1, "25.5");
    form.BitBtn5->click();
    EXPECT_EQ(panel.messages.texts, QStringList{"'25.5' is not a valid floating point value."});
    // Two writes beyond the reads, 25,0 and 30,5; the refused text added none.
    EXPECT_EQ(panel.sent().size(), reads + 2);
}

// "L.LIN" and "H.LIN": the Display still shows what "DP" left there, and none of it goes out.
TEST_F(SetEnterWindow, AnItemNoReplyRefreshesSendsOnlyATypedNumber) {
    // "DP" leaves the decimal point, 1, in the menu's Display. The ticks after picking the other
    // items do not replace it.
    Panel::pick(form.ComboBox7, "DP");
    form.Timer2Timer();
    ASSERT_EQ(form.Memo9->text(), "1");
    for (const char *item : {"L.LIN", "H.LIN"}) {
        SCOPED_TRACE(item);
        Panel::pick(form.ComboBox7, item);
        form.Timer2Timer();
        ASSERT_EQ(form.Memo9->text(), "1");
        const size_t before = panel.sent().size();

        form.BitBtn3->click();
        EXPECT_EQ(form.BitBtn3->text(), "ENTER");
        // The Editor opens empty instead of taking over the Display, which still belongs to
        // another item. Completing it empty closes the edit without a message or a write, whereas
        // an empty set value is refused with a message.
        EXPECT_EQ(form.Memo8->text(), "");
        form.BitBtn3->click();
        EXPECT_EQ(form.BitBtn3->text(), "SET");
        EXPECT_TRUE(form.Memo8->isHidden());
        EXPECT_EQ(panel.sent().size(), before);
        EXPECT_EQ(form.Core->state().WritePending, 0);
        EXPECT_TRUE(panel.messages.texts.isEmpty());

        form.BitBtn3->click();
        TypeInto(form.Memo8, "2.5");
        form.BitBtn3->click();
        ASSERT_EQ(panel.sent().size(), before + 1);
        // Comparing with a QString compares the characters; two plain literals would be compared
        // by address. The typed 2.5 goes out as 25, to register 30 for "L.LIN" and 31 for "H.LIN".
        EXPECT_EQ(panel.sent().back(), WriteFrame(item == QStringLiteral("L.LIN") ? 30 : 31, 25));
        // The echo frees the line and clears the pending write, which the next item expects to
        // find at 0.
        panel.receive(panel.sent().back());
    }
}

} // namespace
