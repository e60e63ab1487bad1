#include "app/drop_down.h"
#include "app/tform1.h"
#include "support/fake_link.h"
#include "support/qt_print.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace {

// The window shown and active, so that a combo would complete inline if it were allowed to;
// a counting hook on ComboBox5 records the text at each operator change, through the same
// connection the window's handler has.
class OperatorChange : public ::testing::Test {
  protected:
    void SetUp() override {
        form.show();
        QApplication::setActiveWindow(&form);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        ConnectOperatorChange(form.ComboBox5, &form,
                              [this] { seen << form.ComboBox5->currentText(); });
        edit = form.ComboBox5->lineEdit();
        edit->setFocus();
        edit->selectAll();
    }

    TForm1 form{new FakeLink};
    QLineEdit *edit = nullptr;
    QStringList seen;
};

TEST_F(OperatorChange, EachKeystrokeReachesTheHandlerOnceWithTheTextAsTyped) {
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, "19200");
    EXPECT_EQ(seen, QStringList({"", "1", "19", "192", "1920", "19200"}));

    // "19" would complete to "19200" with a completer; here it stays as typed.
    seen.clear();
    edit->selectAll();
    QTest::keyClicks(edit, "19");
    EXPECT_EQ(seen, QStringList({"1", "19"}));
    EXPECT_EQ(form.ComboBox5->currentText(), "19");
}

TEST_F(OperatorChange, ReturnAndLeavingTheFieldAddNothingAndRunNothing) {
    QTest::keyClicks(edit, "19200");
    seen.clear();
    QTest::keyClick(edit, Qt::Key_Return);
    form.Memo6->setFocus();
    QCoreApplication::processEvents();
    EXPECT_TRUE(seen.isEmpty()) << seen.join(',').toStdString();
    EXPECT_EQ(form.ComboBox5->count(), 4);
    EXPECT_EQ(form.ComboBox5->currentText(), "19200");

    // A text that is no item is not added either.
    form.ComboBox5->lineEdit()->setFocus();
    form.ComboBox5->lineEdit()->selectAll();
    QTest::keyClicks(edit, "123");
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(form.ComboBox5->count(), 4);
    EXPECT_EQ(seen, QStringList({"1", "12", "123"}));
}

TEST_F(OperatorChange, PickingAnItemRunsItOnceProgramChangesNever) {
    form.ComboBox5->setCurrentText("4800");
    form.ComboBox5->setEditText("38400");
    form.ComboBox5->lineEdit()->setText("19200");
    EXPECT_TRUE(seen.isEmpty());

    // A pick from the open list.
    form.ComboBox5->showPopup();
    QAbstractItemView *view = form.ComboBox5->view();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view->window()));
    const QRect item = view->visualRect(form.ComboBox5->model()->index(0, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, item.center());
    EXPECT_EQ(seen, QStringList({"4800"}));

    // A pick with the cursor key.
    QTest::keyClick(edit, Qt::Key_Down);
    EXPECT_EQ(seen, QStringList({"4800", "9600"}));
}

// At start every drop-down stands on the item it shows, so that the cursor keys and the wheel
// move on from the text the operator sees, and the change that runs is that of the new item.
TEST(DropDownsAtStart, StandOnTheItemTheyShow) {
    auto *link = new FakeLink;
    TForm1 form{link};
    form.show();
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    for (QComboBox *box : form.findChildren<QComboBox *>()) {
        SCOPED_TRACE(box->objectName().toStdString());
        ASSERT_GE(box->currentIndex(), 0);
        EXPECT_EQ(box->itemText(box->currentIndex()), box->currentText());
    }

    // The wheel turned one notch down on the port box.
    const QPointF at = form.ComboBox4->rect().center();
    QWheelEvent notch(at, form.ComboBox4->mapToGlobal(at), {}, {0, -120}, Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(form.ComboBox4, &notch);
    EXPECT_EQ(form.ComboBox4->currentText(), "COM5");
    EXPECT_EQ(link->commNames, (std::vector<QString>{"COM5", "COM4", "COM5"}));

    QTest::keyClick(form.ComboBox5->lineEdit(), Qt::Key_Down);
    EXPECT_EQ(form.ComboBox5->currentText(), "19200");
    EXPECT_EQ(link->baudRate(), 19200u);

    // The first menu leaves "AT" for "AL1": its Display and SET button appear.
    QTest::keyClick(form.ComboBox2->lineEdit(), Qt::Key_Down);
    EXPECT_EQ(form.ComboBox2->currentText(), "AL1");
    EXPECT_FALSE(form.Memo2->isHidden());
    EXPECT_FALSE(form.BitBtn1->isHidden());
}

} // namespace
