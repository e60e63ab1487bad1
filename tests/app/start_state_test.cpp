/*
 * Checks the main window as its construction leaves it: which widgets exist, where they stand,
 * what they show or hide, and what the link, the timers and the shared state hold. The fixture
 * builds a new form over a fake link for each test, and the tests read the form's widget members
 * directly. No test here runs an event loop, so what they read is the state right after
 * construction. Only the lamp switching test changes the window before it looks again.
 */
#include "app/control_bindings.h"
#include "app/lamp.h"
#include "app/panel_layout.h"
#include "app/tform1.h"
#include "support/fake_link.h"
#include "support/qt_print.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

class StartState : public ::testing::Test {
  protected:
    // The form becomes this object's parent, as a test below checks, so the form deletes it and
    // the fixture must not. It is declared before the form because members are initialised in
    // declaration order and the form's constructor takes the pointer.
    FakeLink *link = new FakeLink;
    TForm1 form{link};
};

TEST_F(StartState, EveryControlIsFoundByItsNameAndIsItsMember) {
    struct Entry {
        const char *name;
        QWidget *member;
    };
// One token gives both the string and the member, so the two cannot drift apart: M(Label1) would
// become { "Label1", form.Label1 }. The macro has to exist before the list is included and is
// undefined straight after it.
#define M(x)                                                                                       \
    Entry { #x, form.x }
    const Entry entries[] = {
#include "member_list.inc"
    };
#undef M
    // The loop below would also pass over a shortened list, so the count is fixed. Adding or
    // removing a control in the list means changing this number.
    EXPECT_EQ(std::size(entries), 192u);
    for (const Entry &e : entries) {
        SCOPED_TRACE(e.name);
        ASSERT_NE(e.member, nullptr);
        // The search goes through all descendants, not just direct children, so a second widget of
        // the same name anywhere in the form makes the size 2. The ASSERT on the size also keeps
        // front() from being called on an empty list.
        const auto found = form.findChildren<QWidget *>(QString::fromLatin1(e.name));
        ASSERT_EQ(found.size(), 1);
        EXPECT_EQ(found.front(), e.member);
    }
    EXPECT_EQ(form.objectName(), "TForm1");
    EXPECT_EQ(form.Comm1, link);
    EXPECT_EQ(link->parent(), &form);
}

TEST_F(StartState, WindowHasItsTitleSizeAndPlace) {
    EXPECT_EQ(form.windowTitle(), "ZQ_Modbus RTU");
    EXPECT_EQ(form.pos(), QPoint(325, 72));
    EXPECT_EQ(form.size(), QSize(kFormClientWidth, kFormClientHeight));
    EXPECT_EQ(form.Label1->geometry(), QRect(0, 0, form.width(), 24));
    // The panel begins at y 24, just where the 24 pixel high label ends, so the two neither
    // overlap nor leave a gap.
    EXPECT_EQ(form.Panel2->geometry(), QRect(0, 24, 1009, 721));
}

TEST_F(StartState, EveryLampIsDarkAndEachPictureIsInItsFrame) {
    for (const LampPair &pair : kLampPairs) {
        SCOPED_TRACE(std::string(pair.name));
        // The table holds pointers to members, not widgets, so one constant table serves every
        // form instance.
        QLabel *lit = form.*pair.lit;
        QLabel *dark = form.*pair.dark;
        ASSERT_TRUE(lit && dark);
        EXPECT_FALSE(LampShowsLit(lit, dark));
        // The form is not shown in these tests, so isVisible() would be false for every child.
        // isHidden() tells whether the widget itself was hidden.
        EXPECT_FALSE(dark->isHidden());
        EXPECT_EQ(lit->parent(), dark->parent());
        EXPECT_EQ(lit->geometry(), dark->geometry());
        EXPECT_FALSE(lit->pixmap().isNull());
        // QPixmap has no equality operator, hence the images. Two equal pictures would make a lamp
        // that never seems to change.
        EXPECT_NE(lit->pixmap().toImage(), dark->pixmap().toImage());
    }
}

TEST_F(StartState, LampSwitchingFollowsWhichPictureLiesOnTop) {
    // Port lamp: lit above dark. Status lamp AT: dark above lit.
    SetLamp(form.Image20, form.Image9, true);
    EXPECT_TRUE(LampShowsLit(form.Image20, form.Image9));
    EXPECT_TRUE(form.Image9->isHidden());
    SetLamp(form.Image20, form.Image9, false);
    EXPECT_FALSE(LampShowsLit(form.Image20, form.Image9));
    // Both pictures shown: the one on top counts.
    form.Image20->show();
    // SetLamp(…, false) has just hidden the lit picture, and both are shown again here. Image20
    // lies above Image9, so the lamp counts as lit. Image13 lies under Image4, so its untouched
    // pair counts as dark.
    form.Image9->show();
    EXPECT_TRUE(LampShowsLit(form.Image20, form.Image9));
    EXPECT_FALSE(LampShowsLit(form.Image13, form.Image4));
    SetLamp(form.Image13, form.Image4, true);
    EXPECT_TRUE(LampShowsLit(form.Image13, form.Image4));

    const LampPair *at = FindLamp("AT");
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(at->lit, &TForm1::Image13);
    EXPECT_EQ(at->dark, &TForm1::Image4);
    // The lookup distinguishes upper and lower case and answers an unknown name with null.
    EXPECT_EQ(FindLamp("at"), nullptr);
}

TEST_F(StartState, ControlsStandAsAfterCreation) {
    // Displays that only show.
    for (QLineEdit *display : {form.Memo3, form.Memo7}) {
        EXPECT_EQ(display->text(), "0");
        EXPECT_TRUE(display->isReadOnly());
        EXPECT_FALSE(display->isHidden());
    }
    // No Editor anywhere.
    for (QLineEdit *editor :
         {form.Memo1,  form.Memo4,  form.Memo5,  form.Memo8,  form.Memo10, form.Memo15,
          form.Memo17, form.Memo18, form.Memo21, form.Memo23, form.Memo24, form.Memo27,
          form.Memo29, form.Memo30, form.Memo33, form.Memo36, form.Memo37, form.Memo39,
          form.Memo42, form.Memo43, form.Memo45, form.Memo48, form.Memo49, form.Memo51,
          form.Memo54, form.Memo55, form.Memo57, form.Memo60, form.Memo61}) {
        SCOPED_TRACE(editor->objectName().toStdString());
        EXPECT_TRUE(editor->isHidden());
        EXPECT_EQ(editor->text(), "0");
        EXPECT_FALSE(editor->isReadOnly());
    }
    // Segment Displays and their SET buttons, the run and raw displays.
    for (QLineEdit *display :
         {form.Memo14, form.Memo16, form.Memo19, form.Memo20, form.Memo22, form.Memo25,
          form.Memo26, form.Memo28, form.Memo31, form.Memo32, form.Memo34, form.Memo35,
          form.Memo38, form.Memo40, form.Memo41, form.Memo44, form.Memo46, form.Memo47,
          form.Memo50, form.Memo52, form.Memo53, form.Memo56, form.Memo58, form.Memo59,
          form.Memo62, form.Memo63, form.Memo12, form.Memo13}) {
        SCOPED_TRACE(display->objectName().toStdString());
        EXPECT_FALSE(display->isHidden());
        EXPECT_EQ(display->text(), "0");
    }
    for (QPushButton *set :
         {form.BitBtn2, form.BitBtn4, form.BitBtn5, form.BitBtn6, form.BitBtn18, form.BitBtn30}) {
        EXPECT_FALSE(set->isHidden());
        EXPECT_EQ(set->text(), "SET");
    }

    // First menu at "AT": the "NO" list, neither Display nor SET.
    EXPECT_EQ(form.ComboBox2->currentText(), "AT");
    EXPECT_FALSE(form.ComboBox9->isHidden());
    EXPECT_EQ(form.ComboBox9->currentText(), "NO");
    EXPECT_TRUE(form.Memo2->isHidden());
    EXPECT_TRUE(form.BitBtn1->isHidden());
    // Second and fourth menus: Display and SET.
    EXPECT_EQ(form.ComboBox3->currentText(), "P1");
    EXPECT_EQ(form.ComboBox8->currentText(), "SOFT");
    for (QWidget *shown : {static_cast<QWidget *>(form.Memo6), static_cast<QWidget *>(form.Memo11)})
        EXPECT_FALSE(shown->isHidden());
    // Third menu at "INP1": only the input-type list.
    EXPECT_EQ(form.ComboBox7->currentText(), "INP1");
    EXPECT_FALSE(form.ComboBox10->isHidden());
    EXPECT_EQ(form.ComboBox10->currentText(), "K1");
    // The element type is spelled out because combo boxes, a line edit and a button have different
    // pointer types, from which a bare braced list could not be deduced.
    for (QWidget *hidden : std::initializer_list<QWidget *>{
             form.ComboBox11, form.ComboBox12, form.ComboBox16, form.Memo9, form.BitBtn3})
        EXPECT_TRUE(hidden->isHidden()) << hidden->objectName().toStdString();

    // Port and communication boxes.
    EXPECT_EQ(form.ComboBox4->currentText(), "COM4");
    EXPECT_EQ(form.ComboBox5->currentText(), "9600");
    EXPECT_EQ(form.ComboBox6->currentText(), "8_N_2");
    EXPECT_EQ(form.ComboBox1->currentText(), "1");
    EXPECT_EQ(form.BitBtn7->text(), "打开串口");
    EXPECT_FALSE(form.CheckBox2->isChecked());
}

TEST_F(StartState, PortNameComesFromThePortListAndNothingIsSent) {
    EXPECT_EQ(form.Comm1->commName(), "COM4");
    // The order counts: COM5 is set first and COM4 last, and the last one is the name in force,
    // the same as ComboBox4 shows.
    EXPECT_EQ(link->commNames, (std::vector<QString>{"COM5", "COM4"}));
    EXPECT_TRUE(link->sent.empty());
}

// The link starts with the line the boxes show: 9600 baud, "8_N_2" (no parity, two stop bits).
TEST_F(StartState, TheLinkStartsWithTheLineTheBoxesShow) {
    EXPECT_EQ(link->baudRate(), 9600u);
    EXPECT_EQ(link->parity(), tc::Parity::None);
    EXPECT_EQ(link->stopBits(), tc::StopBits::Two);
}

TEST_F(StartState, TimersTickEveryHalfSecondPrecisely) {
    for (QTimer *timer : {form.Timer1, form.Timer2}) {
        EXPECT_TRUE(timer->isActive());
        EXPECT_EQ(timer->interval(), 500);
        // Qt's default coarse timer may be off by 5 percent, 25 ms at this interval.
        EXPECT_EQ(timer->timerType(), Qt::PreciseTimer);
        EXPECT_FALSE(timer->isSingleShot());
    }
}

// The window's creation leaves the shared state as its core began it: every byte zero.
TEST(SharedStateAtStart, CreatingTheWindowSetsNothingOfIt) {
    TForm1 form{new FakeLink};
    // Any object may be read as unsigned char. Going over raw bytes covers fields added to the
    // struct later without a change here, and padding bytes are compared too.
    const auto *bytes = reinterpret_cast<const unsigned char *>(&form.Core->state());
    for (size_t i = 0; i < sizeof(tc::SharedState); ++i)
        ASSERT_EQ(bytes[i], 0) << "byte " << i;
}

} // namespace
