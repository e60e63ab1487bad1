#include "app/tform1.h"
#include "support/fake_link.h"
#include "support/qt_print.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class KeyFilter : public ::testing::Test {
  protected:
    void SetUp() override {
        for (QLineEdit *editor : {form.Memo1, form.Memo4, form.Memo15, form.Memo61})
            editor->show();
        form.show();
        QApplication::setActiveWindow(&form);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    }
    // Types into an emptied field and returns what it then holds.
    QString type(QLineEdit *field, const char *keys) {
        field->setFocus();
        field->clear();
        QTest::keyClicks(field, keys);
        return field->text();
    }

    TForm1 form{new FakeLink};
};

TEST_F(KeyFilter, FilteredFieldsTakeDigitsSignAndPointOnly) {
    // Editors, Displays with the filter, the raw displays, each with its own handler.
    for (QLineEdit *field :
         {form.Memo1, form.Memo4, form.Memo2, form.Memo6, form.Memo12, form.Memo15, form.Memo61}) {
        SCOPED_TRACE(field->objectName().toStdString());
        EXPECT_EQ(type(field, "1-.2-"), "1-.2-");
        EXPECT_EQ(type(field, "a 1x\r2"), "12");
    }
}

TEST_F(KeyFilter, SixCharactersAreTheLimitButBackspaceAndDeleteStillEdit) {
    QLineEdit *field = form.Memo1;
    EXPECT_EQ(type(field, "-12.503"), "-12.50");
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(field->text(), "-12.5");
    QTest::keyClick(field, Qt::Key_3);
    EXPECT_EQ(field->text(), "-12.53");

    // All six selected: a digit is refused, Delete (no character) removes them.
    field->selectAll();
    QTest::keyClick(field, Qt::Key_7);
    EXPECT_EQ(field->text(), "-12.53");
    QTest::keyClick(field, Qt::Key_Delete);
    EXPECT_EQ(field->text(), "");
}

TEST_F(KeyFilter, EachFieldCountsItsOwnText) {
    type(form.Memo1, "123456");
    EXPECT_EQ(type(form.Memo15, "12"), "12");
    QTest::keyClicks(form.Memo15, "3");
    EXPECT_EQ(form.Memo15->text(), "123");
    QTest::keyClicks(form.Memo1, "7");
    EXPECT_EQ(form.Memo1->text(), "123456");
}

TEST_F(KeyFilter, UnfilteredFieldsAndProgramTextsAreNotLimited) {
    // A segment Display has no filter.
    EXPECT_EQ(type(form.Memo14, "ab 1234567"), "ab 1234567");
    // Text set by the program is not filtered.
    form.Memo1->setText("abcdefgh");
    EXPECT_EQ(form.Memo1->text(), "abcdefgh");
    // Cursor keys still move in a full field.
    form.Memo1->setText("123456");
    form.Memo1->setFocus();
    form.Memo1->end(false);
    QTest::keyClick(form.Memo1, Qt::Key_Left);
    EXPECT_EQ(form.Memo1->cursorPosition(), 5);
}

TEST_F(KeyFilter, HandlersClearRefusedKeysAndLeaveOthers) {
    struct Case {
        QChar key;
        const char *text;
        bool allowed;
    };
    const Case cases[] = {
        {QChar('5'),  "",       true },
        {QChar('-'),  "12",     true },
        {QChar('.'),  "12345",  true },
        {QChar(8),    "123456", true },
        {QChar('9'),  "123456", false},
        {QChar('a'),  "",       false},
        {QChar(' '),  "",       false},
        {QChar('\r'), "",       false},
        {QChar(0x7F), "",       false},
    };
    for (const Case &c : cases) {
        form.Memo4->setText(QString::fromLatin1(c.text));
        QChar key = c.key;
        form.Memo4KeyPress(form.Memo4, key);
        EXPECT_EQ(key, c.allowed ? c.key : QChar(0)) << int(c.key.unicode()) << " after " << c.text;
    }
}

// Text that reaches a filtered field other than by one plain key: each character is held to
// the rule as if typed on its own. Pasting is not filtered.
TEST_F(KeyFilter, EveryTextTheKeyboardPutsInPassesTheSameRule) {
    QLineEdit *field = form.Memo1;
    field->setFocus();
    const auto start = [field](const char *text) {
        field->setText(QString::fromUtf8(text));
        field->end(false);
    };

    // A letter with Alt, Meta or Ctrl and Alt, as some keyboards deliver it, carries its text.
    const struct {
        Qt::Key key;
        const char *text;
        Qt::KeyboardModifiers modifiers;
        const char *expected;
    } keys[] = {
        {Qt::Key_A,       "a",           Qt::AltModifier,                       "12"    },
        {Qt::Key_X,       "x",           Qt::MetaModifier,                      "12"    },
        {Qt::Key_Q,       "@",           Qt::ControlModifier | Qt::AltModifier, "12"    },
        {Qt::Key_5,       "5",           Qt::AltModifier,                       "125"   },
        {Qt::Key_unknown, "a7b",         Qt::NoModifier,                        "127"   },
        {Qt::Key_unknown, "abc12345678", Qt::NoModifier,                        "121234"},
    };
    for (const auto &k : keys) {
        SCOPED_TRACE(k.text);
        start("12");
        QKeyEvent press(QEvent::KeyPress, k.key, k.modifiers, QString::fromUtf8(k.text));
        QApplication::sendEvent(field, &press);
        EXPECT_EQ(field->text(), QString::fromUtf8(k.expected));
    }

    // An input method's commit; what it is still composing is shown as before.
    const struct {
        const char *commit;
        const char *before;
        const char *expected;
    } commits[] = {
        {"abc12345678", "",      "123456"},
        {"。",         "25",    "25"    },
        {"．5",        "25",    "255"   },
        {"-1.5",        "",      "-1.5"  },
        {"99",          "12345", "123459"},
    };
    for (const auto &c : commits) {
        SCOPED_TRACE(c.commit);
        start(c.before);
        QInputMethodEvent commit;
        commit.setCommitString(QString::fromUtf8(c.commit));
        QApplication::sendEvent(field, &commit);
        EXPECT_EQ(field->text(), QString::fromUtf8(c.expected));
    }
    start("1");
    QInputMethodEvent composing(QStringLiteral("zh"), {});
    QApplication::sendEvent(field, &composing);
    EXPECT_EQ(field->text(), "1");

    // The editing shortcuts still work, and pasted text goes in as it stands.
    start("12");
    QApplication::clipboard()->setText(QStringLiteral("ab 1,5"));
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(field->selectedText(), "12");
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(field->text(), "ab 1,5");
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(field->text(), "12");
}

} // namespace
