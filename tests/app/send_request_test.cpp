/*
 * Calls the form's two request methods directly and compares the bytes that reach a fake link. A
 * read gets its start register and count as arguments, while a write takes everything from
 * WriteCommand, which therefore has to be filled in first. Both take the station from the text of
 * ComboBox1 at the moment of sending; a text that names no station sends nothing but still starts
 * the line's pause.
 */
#include "app/tform1.h"
#include "support/fake_link.h"
#include "support/qt_print.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<uint8_t>;

class SendRequest : public ::testing::Test {
  protected:
    // Declared before the form, whose initialiser uses it: members are initialised in the order of
    // their declaration.
    FakeLink *link = new FakeLink;
    TForm1 form{link};
};

// Station 1 as the Modbus standard's CRC closes them.
TEST_F(SendRequest, HandsTheReferenceFramesToTheLineWhole) {
    form.SendReadRequest(0, 20);
    form.SendReadRequest(20, 20);
    form.SendReadRequest(40, 20);
    // Register, high byte, low byte: 0x00FA is 250.
    form.Core->state().WriteCommand = {1, 0x00, 0xFA};
    form.SendWriteRequest();
    form.Core->state().WriteCommand = {48, 0x00, 0x01};
    form.SendWriteRequest();

    const std::vector<Bytes> expected = {
        {0x01, 0x03, 0x00, 0x00, 0x00, 0x14, 0x45, 0xC5},
        {0x01, 0x03, 0x00, 0x14, 0x00, 0x14, 0x05, 0xC1},
        {0x01, 0x03, 0x00, 0x28, 0x00, 0x14, 0xC5, 0xCD},
        {0x01, 0x06, 0x00, 0x01, 0x00, 0xFA, 0x58, 0x49},
        {0x01, 0x06, 0x00, 0x30, 0x00, 0x01, 0x48, 0x05},
    };
    EXPECT_EQ(link->sent, expected);
    // The write command is read, not changed.
    EXPECT_EQ(form.Core->state().WriteCommand.Register, 48);
    EXPECT_EQ(form.Core->state().WriteCommand.ValueLo, 1);
}

// 248 is one above the highest station. 300 does not fit the station byte and, merely cut down to
// it, would address station 44.
TEST_F(SendRequest, StationTextsThatNameNoControllerSendNothing) {
    for (const char *text : {"0", "abc", "300", "248", "", "-1"}) {
        SCOPED_TRACE(text);
        form.ComboBox1->setCurrentText(QString::fromLatin1(text));
        // The pauses are kept, as timers of the line: the poll rhythm does not depend on the
        // station text, and the window thread is not held.
        form.Core->line().setPauses(tc::LineMaster::Pauses{});
        QElapsedTimer clock;
        clock.start();
        form.SendReadRequest(0, 20);
        EXPECT_TRUE(form.Core->line().pausing());
        // The wait runs the event loop, without which the timer that ends the pause could not
        // fire.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !form.Core->line().pausing(); }, 1000));
        EXPECT_GE(clock.elapsed(), 5);
        clock.restart();
        form.SendWriteRequest();
        EXPECT_TRUE(form.Core->line().pausing());
        EXPECT_TRUE(QTest::qWaitFor([&] { return !form.Core->line().pausing(); }, 1000));
        EXPECT_GE(clock.elapsed(), 40);
        EXPECT_TRUE(link->sent.empty());
    }
}

TEST_F(SendRequest, StationIsReadAgainForEveryRequest) {
    form.ComboBox1->setCurrentText("247");
    form.SendReadRequest(0, 20);
    form.ComboBox1->setCurrentText("120");
    form.Core->state().WriteCommand = {1, 0x00, 0xFA};
    form.SendWriteRequest();
    ASSERT_EQ(link->sent.size(), 2u);
    EXPECT_EQ(link->sent[0].size(), 8u);
    EXPECT_EQ(link->sent[0][0], 247);
    EXPECT_EQ(link->sent[1][0], 120);
}

} // namespace
