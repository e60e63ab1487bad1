// Presses that come while the line pauses (here: the 200 ms hold of a received reply) take
// effect after it, in the order pressed, and the window thread is never held meanwhile.
#include "serial/serial_adapter.h"
#include "sim/registers.h"
#include "support/panel_rig.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <vector>

namespace {

class LineTurn : public ::testing::Test {
  protected:
    void SetUp() override {
        rig.openPort();
        rig.setCommunication(true);
        ASSERT_TRUE(rig.pollFullCycle());
        rig.sim().clearWireLog();
    }

    // One tick; runs press() as soon as the reply to its read has arrived, while the reply is
    // held, and returns how long the press took on the window thread.
    qint64 pressDuringTheHold(const std::function<void()> &press) {
        bool arrived = false;
        const auto c = QObject::connect(&rig.adapter(), &tc::SerialLink::receiveData,
                                        [&arrived] { arrived = true; });
        QSignalSpy stored(rig.form().Core, &tc::PanelCore::blockStored);
        rig.form().Timer1Timer();
        EXPECT_TRUE(PanelRig::waitFor([&] { return arrived; }, 1000));
        QObject::disconnect(c);
        EXPECT_TRUE(rig.form().Core->line().pausing()); // the hold has begun
        QElapsedTimer t;
        t.start();
        press();
        const qint64 took = t.elapsed();
        EXPECT_EQ(stored.count(), 0); // nothing of the reply is decoded yet
        return took;
    }

    PanelRig rig;
};

TEST_F(LineTurn, ProgramButtonsPressedDuringAHoldGoOutAfterItInTheOrderPressed) {
    TForm1 &f = rig.form();
    QSignalSpy stored(f.Core, &tc::PanelCore::blockStored);
    std::vector<int64_t> writesSentUs;
    QObject::connect(f.Core, &tc::PanelCore::frameSent, [&](const tc::FrameSentEvent &e) {
        if (e.kind == tc::RequestKind::Write)
            writesSentUs.push_back(e.lineUs);
    });
    const qint64 took = pressDuringTheHold([&] {
        f.Button4->click(); // STOP
        f.Button2->click(); // UP
    });
    EXPECT_LT(took, 50); // the presses return at once
    ASSERT_TRUE(PanelRig::waitFor([&] { return writesSentUs.size() == 2; }, 3000));
    EXPECT_EQ(stored.count(), 1); // the held reply was decoded first
    // The simulator logs a frame once it has taken it in, a little after it went out.
    ASSERT_TRUE(PanelRig::waitFor([&] { return rig.framesReceived().size() >= 3; }, 1000));
    const auto frames = rig.framesReceived();
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0][1], 0x03);
    EXPECT_EQ(frames[1][5], 8); // STOP
    EXPECT_EQ(frames[2][5], 2); // UP, after STOP's echo
}

// A station chosen during the hold is taken after it: the held reply is still the one from the
// station asked, and a write pressed after the change goes to the new station.
TEST_F(LineTurn, AStationChangeDuringAHoldTakesEffectAfterItInTurn) {
    TForm1 &f = rig.form();
    QSignalSpy stored(f.Core, &tc::PanelCore::blockStored);
    std::vector<tc::FrameSentEvent> sent;
    QObject::connect(f.Core, &tc::PanelCore::frameSent,
                     [&](const tc::FrameSentEvent &e) { sent.push_back(e); });
    pressDuringTheHold([&] {
        f.ComboBox1->setCurrentText(QStringLiteral("2"));
        f.Button4->click(); // STOP, for station 2
    });
    // The tick's own read, then the write.
    ASSERT_TRUE(PanelRig::waitFor([&] { return sent.size() == 2; }, 2000));
    EXPECT_EQ(stored.count(), 1);
    EXPECT_EQ(sent[0].kind, tc::RequestKind::Read);
    EXPECT_EQ(sent[0].station, 1);
    EXPECT_EQ(sent[1].kind, tc::RequestKind::Write);
    EXPECT_EQ(sent[1].station, 2);
}

// Closing the port during a hold: the held reply is decoded, then the port closes.
TEST_F(LineTurn, ClosingDuringAHoldDecodesTheHeldReplyFirst) {
    TForm1 &f = rig.form();
    QSignalSpy stored(f.Core, &tc::PanelCore::blockStored);
    QSignalSpy port(f.Core, &tc::PanelCore::portChanged);
    pressDuringTheHold([&] { f.BitBtn7->click(); });
    ASSERT_TRUE(PanelRig::waitFor([&] { return port.count() == 1; }, 2000));
    EXPECT_EQ(stored.count(), 1);
    EXPECT_EQ(f.BitBtn7->text(), QStringLiteral("打开串口"));
    EXPECT_FALSE(f.Comm1->isOpen());
}

} // namespace
