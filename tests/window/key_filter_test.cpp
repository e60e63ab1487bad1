/*
 * Drives a real TForm1 with simulated keystrokes to pin which characters its fields accept and how
 * long a typed text may grow. The fixture shows and activates the form before each test, and
 * type() sends keys to one field and hands back the text that results. The last test bypasses Qt's
 * events, calls a key handler directly and reads its verdict from the key it leaves behind.
 */
#include "app/tform1.h"
#include "fake_link.h"
#include "qt_print.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class KeyFilter : public ::testing::Test {
protected:
    void SetUp() override {
        // A hidden widget cannot take the keyboard focus that type() asks for.
        for (QLineEdit *editor : {form.Memo1, form.Memo4, form.Memo15, form.Memo61})
            editor->show();
        form.show();
        QApplication::setActiveWindow(&form);
        // Focus takes effect only in an active window. A failed ASSERT in SetUp keeps the test
        // body from running.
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
    for (QLineEdit *field : {form.Memo1, form.Memo4, form.Memo2, form.Memo6, form.Memo12,
                             form.Memo15, form.Memo61}) {
        SCOPED_TRACE(field->objectName().toStdString());
        // Characters are judged singly, not as number syntax, so a second sign at the end passes.
        EXPECT_EQ(type(field, "1-.2-"), "1-.2-");
        EXPECT_EQ(type(field, "a 1x\r2"), "12");
    }
}

TEST_F(KeyFilter, SixCharactersAreTheLimitButBackspaceAndDeleteStillEdit) {
    QLineEdit *field = form.Memo1;
    // Seven keys are sent; the seventh, the 3, finds six characters and is dropped.
    EXPECT_EQ(type(field, "-12.503"), "-12.50");
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(field->text(), "-12.5");
    QTest::keyClick(field, Qt::Key_3);
    EXPECT_EQ(field->text(), "-12.53");

    // All six selected: a digit is refused, Delete (no character) removes them.
    field->selectAll();
    // The limit counts the text present, not what would remain once the selection was replaced.
    QTest::keyClick(field, Qt::Key_7);
    EXPECT_EQ(field->text(), "-12.53");
    QTest::keyClick(field, Qt::Key_Delete);
    EXPECT_EQ(field->text(), "");
}

TEST_F(KeyFilter, EachFieldCountsItsOwnText) {
    type(form.Memo1, "123456");
    EXPECT_EQ(type(form.Memo15, "12"), "12");
    // Unlike type(), this does not clear first, so the 3 is appended to 12.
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
        {QChar('5'), "", true},        {QChar('-'), "12", true},     {QChar('.'), "12345", true},
        {QChar(8), "123456", true},    {QChar('9'), "123456", false}, {QChar('a'), "", false},
        {QChar(' '), "", false},       {QChar('\r'), "", false},      {QChar(0x7F), "", false},
    };
    for (const Case &c : cases) {
        form.Memo4->setText(QString::fromLatin1(c.text));
        // The handler takes the key by reference and refuses it by setting it to 0, so a copy goes
        // in and c.key stays available for the comparison.
        QChar key = c.key;
        form.Memo4KeyPress(form.Memo4, key);
        EXPECT_EQ(key, c.allowed ? c.key : QChar(0)) << int(c.key.unicode()) << " after " << c.text;
    }
}

} // namespace
