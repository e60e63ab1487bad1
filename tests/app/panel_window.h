#pragma once
// The window on a recording fake link, for tests that drive its handlers by hand: the two
// timers keep running (so their state can be checked) but their ticks reach no handler, and
// message boxes are recorded instead of shown.
#include "app/tform1.h"
#include "controller/reply_frames.h"
#include "serial/line_clock.h"
#include "support/fake_link.h"
#include "support/message_recorder.h"
#include "support/qt_print.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <array>
#include <gtest/gtest.h>
#include <memory>

namespace window_test {

using monitor_test::Bytes;
using AllRegisters = std::array<uint16_t, 60>; // registers 0..59 as the controller holds them

// The 45-byte reply to a read of `block` (0, 1, 2), carrying its 20 of the 60 registers.
inline Bytes BlockReply(const AllRegisters &regs, int block, uint8_t station = 1) {
    monitor_test::Registers part{};
    for (int k = 0; k < 20; ++k)
        part[static_cast<size_t>(k)] = regs[static_cast<size_t>(block * 20 + k)];
    return monitor_test::ReadReply(part, station);
}

// Write Single Register of station 1, closed with the test's own CRC.
inline Bytes WriteFrame(uint8_t reg, uint16_t value) {
    return WithReferenceCrc({0x01, 0x06, 0x00, reg, static_cast<uint8_t>(value >> 8),
                             static_cast<uint8_t>(value & 0xFF)});
}

// One window with its link and a record of the messages it showed.
class Panel {
  public:
    Panel() {
        form = std::make_unique<TForm1>(link);
        form->Timer1->blockSignals(true);
        form->Timer2->blockSignals(true);
    }
    Panel(const Panel &) = delete;
    Panel &operator=(const Panel &) = delete;

    TForm1 &f() { return *form; }
    std::vector<Bytes> &sent() { return link->sent; }

    // One received chunk, its first byte stamped now: after every request handed over so far.
    void receive(const Bytes &chunk) {
        // A request handed over within this microsecond still comes first.
        const int64_t now = std::max(tc::LineClockUs(), form->Core->line().lastSentUs() + 1);
        form->Comm1ReceiveData(form->Comm1, chunk.data(), static_cast<uint16_t>(chunk.size()), now);
    }

    // One Timer1 tick; when it sends a read, the controller answers it from regs. Returns the
    // block answered, or -1 when the tick sent nothing.
    int tickAndAnswer(const AllRegisters &regs) {
        const size_t before = sent().size();
        form->Timer1Timer();
        if (sent().size() == before)
            return -1;
        const Bytes &request = sent().back();
        const int block = request[3] / 20;
        receive(BlockReply(regs, block));
        return block;
    }

    bool linkLit() const { return !form->Image14->isHidden(); }

    // The operator picks an item from the open list of a drop-down, as the list reports it.
    static void pick(QComboBox *box, const QString &item) {
        const int index = box->findText(item, Qt::MatchExactly);
        ASSERT_GE(index, 0) << item.toStdString();
        box->setCurrentIndex(index);
        emit box->textActivated(box->itemText(index));
    }

    // The operator selects the drop-down's whole text, deletes it and types text, key by key.
    static void type(QComboBox *box, const QString &text) {
        QLineEdit *edit = box->lineEdit();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
    }

    MessageRecorder messages;

  private:
    FakeLink *link = new FakeLink; // owned by the form
    std::unique_ptr<TForm1> form;
};

// A test with one fresh window.
class PanelWindow : public ::testing::Test {
  protected:
    Panel panel;
    TForm1 &form = panel.f();
};

} // namespace window_test
