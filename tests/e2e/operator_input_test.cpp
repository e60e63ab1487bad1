// What reaches the line from texts an operator types or pastes into an Editor: numbers the
// rule rejects send nothing and show the message, numbers out of range go out clamped.
#include "expected_write.h"
#include "sim/registers.h"
#include "support/message_recorder.h"
#include "support/panel_rig.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// One SET target of each kind, at decimal point 1: the set value (x10), T1 (x100), O1 (x10)
// and the second menu's "P1" (plain, x1).
struct InputTarget {
    const char *name;
    QPushButton *TForm1::*button;
    QLineEdit *TForm1::*editor;
    const char *menuItem; // picked in the second menu first; nullptr for fixed targets
    uint8_t reg;
};
constexpr int kTargets = 4;
const InputTarget kInputTargets[kTargets] = {
    {"SetValue", &TForm1::BitBtn5, &TForm1::Memo1,  nullptr, 1 },
    {"T1",       &TForm1::BitBtn8, &TForm1::Memo17, nullptr, 15},
    {"O1",       &TForm1::BitBtn9, &TForm1::Memo18, nullptr, 16},
    {"MenuP1",   &TForm1::BitBtn2, &TForm1::Memo5,  "P1",    8 },
};

enum class Entry { Typed, Pasted };
constexpr int kRejected = -1;

// input: the keys typed or the text pasted; entered: the Editor's text at the second press
// (the key filter drops letters); values: the register value written for each target in the
// order above, or kRejected for a text that is not a number.
struct InputCase {
    const char *name;
    Entry entry;
    QString input;
    QString entered;
    int values[kTargets];
};

const InputCase kInputCases[] = {
    {"TypedNothing",           Entry::Typed,  "",       "",       {kRejected, kRejected, kRejected, kRejected}},
    {"TypedLoneMinus",         Entry::Typed,  "-",      "-",      {kRejected, kRejected, kRejected, kRejected}},
    {"TypedTwoPoints",
     Entry::Typed,
     "1.2.3",                                           "1.2.3",
     {kRejected, kRejected, kRejected, kRejected}                                                             },
    {"TypedInnerMinus",        Entry::Typed,  "1-2",    "1-2",    {kRejected, kRejected, kRejected, kRejected}},
    {"TypedLetters",           Entry::Typed,  "abc",    "",       {kRejected, kRejected, kRejected, kRejected}},
 // The filter drops the "e": 19 is written.
    {"TypedExponent",          Entry::Typed,  "1e9",    "19",     {190, 1900, 190, 19}                        },
    {"TypedLarge",             Entry::Typed,  "65536",  "65536",  {9999, 9999, 9999, 9999}                    },
    {"PastedLetters",          Entry::Pasted, "abc",    "abc",    {kRejected, kRejected, kRejected, kRejected}},
    {"PastedExponent",         Entry::Pasted, "1e9",    "1e9",    {9999, 9999, 9999, 9999}                    },
    {"PastedLarge",            Entry::Pasted, "65536",  "65536",  {9999, 9999, 9999, 9999}                    },
 // -1999 is 0xF831.
    {"PastedNegativeExponent", Entry::Pasted, "-1e9",   "-1e9",   {0xF831, 0xF831, 0xF831, 0xF831}            },
    {"PastedTab",              Entry::Pasted, "12\t",   "12\t",   {kRejected, kRejected, kRejected, kRejected}},
    {"PastedLineBreak",
     Entry::Pasted,
     "1\n2",                                            "1\n2",
     {kRejected, kRejected, kRejected, kRejected}                                                             },
    {"PastedComma",            Entry::Pasted, "1,5",    "1,5",    {kRejected, kRejected, kRejected, kRejected}},
 // Spaces around a number are allowed; 12.5 x 1 ties and goes to the even 12.
    {"PastedSpacesAndTie",     Entry::Pasted, " 12.5 ", " 12.5 ", {125, 1250, 125, 12}                        },
};

std::vector<expected::Bytes> WritesReceived(const PanelRig &rig) {
    std::vector<expected::Bytes> writes;
    for (const expected::Bytes &f : rig.framesReceived())
        if (f.size() >= 2 && f[1] == 0x06)
            writes.push_back(f);
    return writes;
}

class OperatorInput : public ::testing::TestWithParam<int> {
  protected:
    void SetUp() override {
        QLocale::setDefault(QLocale::c());
        rig.sim().setRegister(sim::reg::kDecimalPoint, 1);
        rig.openPort();
        ASSERT_EQ(rig.form().BitBtn7->text(), QStringLiteral("关闭串口"));
        rig.setCommunication(true);
        // Twice round: the decimal point (1) is known and the Displays show it.
        ASSERT_TRUE(rig.pollFullCycle());
        ASSERT_TRUE(rig.pollFullCycle());
        ASSERT_EQ(rig.form().Core->state().RegisterImage.ScaledDecimalPoint, 1);
    }
    void TearDown() override { QLocale::setDefault(previousLocale); }

    // Opens the Editor, puts the input in as the operator would and presses again.
    void enter(QPushButton *button, QLineEdit *editor, const InputCase &c) {
        // The echo of the write before has been held and handled: the press opens the Editor
        // at once.
        ASSERT_TRUE(rig.waitForTurn());
        button->click();
        ASSERT_EQ(button->text(), "ENTER");
        editor->selectAll();
        QTest::keyClick(editor, Qt::Key_Backspace);
        if (c.entry == Entry::Typed) {
            QTest::keyClicks(editor, c.input);
        } else {
            QApplication::clipboard()->setText(c.input);
            QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
        }
        ASSERT_EQ(editor->text(), c.entered);
        button->click();
    }

    QLocale previousLocale;
    PanelRig rig;
    MessageRecorder recorder;
    QStringList &messages = recorder.texts;
};

TEST_P(OperatorInput, OnlyNumbersAreWrittenAndOnlyRejectedTextsShowTheMessage) {
    const int column = GetParam();
    const InputTarget &t = kInputTargets[column];
    TForm1 &f = rig.form();
    QPushButton *button = f.*t.button;
    QLineEdit *editor = f.*t.editor;
    if (t.menuItem) {
        const int index = f.ComboBox3->findText(QString::fromLatin1(t.menuItem));
        f.ComboBox3->setCurrentIndex(index);
        emit f.ComboBox3->textActivated(f.ComboBox3->itemText(index));
    }

    std::vector<expected::Bytes> wanted;
    for (const InputCase &c : kInputCases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        enter(button, editor, c);
        EXPECT_EQ(button->text(), "SET");
        const int value = c.values[column];
        if (value == kRejected) {
            EXPECT_EQ(messages,
                      QStringList{QStringLiteral("'") + c.entered +
                                  QStringLiteral("' is not a valid floating point value.")});
            EXPECT_TRUE(editor->isVisibleTo(&f));
            EXPECT_EQ(editor->text(), c.entered);
            continue;
        }
        EXPECT_TRUE(messages.isEmpty()) << messages.join(" | ").toStdString();
        EXPECT_FALSE(editor->isVisibleTo(&f));
        wanted.push_back(expected::WriteFrame(1, t.reg, static_cast<uint16_t>(value)));
        EXPECT_TRUE(
            PanelRig::waitFor([&] { return WritesReceived(rig).size() >= wanted.size(); }, 4000));
    }
    // A last write of "1": once it is on the line, any write a rejected text had sent is there
    // before it.
    enter(button, editor, {"Closing", Entry::Pasted, "1", "1", {}});
    const int factors[kTargets] = {10, 100, 10, 1};
    wanted.push_back(expected::WriteFrame(1, t.reg, static_cast<uint16_t>(factors[column])));
    ASSERT_TRUE(
        PanelRig::waitFor([&] { return WritesReceived(rig).size() >= wanted.size(); }, 4000));
    EXPECT_EQ(WritesReceived(rig), wanted);
}

INSTANTIATE_TEST_SUITE_P(Targets, OperatorInput, ::testing::Range(0, kTargets),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return std::string(kInputTargets[info.param].name);
                         });

} // namespace
