// Writes from the window's SET buttons and program buttons, over the pseudo-terminal to the
// simulated controller and back through the next poll.
#include "controller/reply_frames.h"
#include "sim/registers.h"
#include "support/panel_rig.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using monitor_test::Bytes;

Bytes WriteFrame(uint8_t reg, uint16_t value) {
    return WithReferenceCrc({0x01, 0x06, 0x00, reg, static_cast<uint8_t>(value >> 8),
                             static_cast<uint8_t>(value & 0xFF)});
}

const Bytes kReads[3] = {monitor_test::kReadBlock0, monitor_test::kReadBlock1,
                         monitor_test::kReadBlock2};

void Pick(QComboBox *box, const char *item) {
    const int index = box->findText(QString::fromLatin1(item), Qt::MatchExactly);
    ASSERT_GE(index, 0) << item;
    box->setCurrentIndex(index);
    emit box->textActivated(box->itemText(index));
}

// The rig polled twice round, so that the decimal point (1) is known and the Displays show it.
class WritingEndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        rig.sim().setRegister(sim::reg::kDecimalPoint, 1);
        rig.openPort();
        ASSERT_EQ(rig.form().BitBtn7->text(), QStringLiteral("关闭串口"));
        rig.setCommunication(true);
        ASSERT_TRUE(rig.pollFullCycle());
        ASSERT_TRUE(rig.pollFullCycle());
        ASSERT_EQ(rig.form().Core->state().RegisterImage.ScaledDecimalPoint, 1);
    }

    // Runs press() (which sends one write) and checks the line around it: the write goes out,
    // no read follows it until its echo has been taken, and then the block that was due.
    void writeAndResume(const std::function<void()> &press, const Bytes &frame) {
        const int due =
            (rig.form().Core->state().PollWindow + rig.form().Core->state().WindowServed) % 3;
        const size_t before = rig.framesReceived().size();
        press();
        ASSERT_EQ(rig.form().Core->state().WritePending, 1);
        rig.tick(); // suspended: sends nothing, takes the echo when it comes
        const tc::SharedState &state = rig.form().Core->state();
        ASSERT_TRUE(PanelRig::waitFor([&state] { return state.WritePending == 0; }, 3000));
        std::vector<Bytes> frames = rig.framesReceived();
        ASSERT_EQ(frames.size(), before + 1);
        EXPECT_EQ(frames.back(), frame);

        // The controller answered the write with its echo before anything else reached it.
        const std::vector<sim::WireEntry> wire = rig.sim().wireLog();
        auto at = std::find_if(wire.rbegin(), wire.rend(), [&](const sim::WireEntry &e) {
            return e.direction == sim::Direction::Received && e.bytes == frame;
        });
        ASSERT_NE(at, wire.rbegin());
        EXPECT_EQ(std::prev(at)->direction, sim::Direction::Sent);
        EXPECT_EQ(std::prev(at)->bytes, frame);

        EXPECT_TRUE(rig.tick());
        frames = rig.framesReceived();
        ASSERT_EQ(frames.size(), before + 2);
        EXPECT_EQ(frames.back(), kReads[due]);
    }

    PanelRig rig;
};

struct SetCase {
    const char *name;
    QComboBox *TForm1::*selector; // menu targets: the selector, and the item picked
    const char *item;
    QPushButton *TForm1::*button;
    QLineEdit *TForm1::*editor;
    const char *typed;
    uint8_t reg;
    uint16_t value;
    QLineEdit *TForm1::*display; // nullptr: its Display shows a value no reply carries
};

void PrintTo(const SetCase &c, std::ostream *os) { *os << c.name; }

class WritingSetTarget : public WritingEndToEnd, public ::testing::WithParamInterface<SetCase> {};

TEST_P(WritingSetTarget, ArrivesIsStoredAndIsShownBackUnchanged) {
    const SetCase &c = GetParam();
    TForm1 &f = rig.form();
    if (c.selector)
        Pick(f.*c.selector, c.item);
    QPushButton *button = f.*c.button;
    QLineEdit *editor = f.*c.editor;
    writeAndResume(
        [&] {
            button->click();
            editor->selectAll();
            QTest::keyClick(editor, Qt::Key_Backspace);
            QTest::keyClicks(editor, QString::fromLatin1(c.typed));
            button->click();
        },
        WriteFrame(c.reg, c.value));
    EXPECT_EQ(rig.sim().registerValue(c.reg), c.value);

    ASSERT_TRUE(rig.pollFullCycle());
    rig.refreshMenus();
    if (c.display) {
        EXPECT_EQ((f.*c.display)->text(), c.typed);
    }
    EXPECT_EQ(rig.sim().registerValue(c.reg), c.value);
}

INSTANTIATE_TEST_SUITE_P(
    Targets, WritingSetTarget,
    ::testing::Values(
        // The set value at decimal point 1: 25.5 -> 255.
        SetCase{"SetValue", nullptr, nullptr, &TForm1::BitBtn5, &TForm1::Memo1, "25.5", 1, 255,
                &TForm1::Memo7},
        SetCase{"S3", nullptr, nullptr, &TForm1::BitBtn13, &TForm1::Memo27, "30.5", 20, 305,
                &TForm1::Memo26},
        SetCase{"T5", nullptr, nullptr, &TForm1::BitBtn20, &TForm1::Memo42, "2.25", 27, 225,
                &TForm1::Memo40},
        SetCase{"O8", nullptr, nullptr, &TForm1::BitBtn30, &TForm1::Memo61, "75.5", 37, 755,
                &TForm1::Memo59},
        SetCase{"FirstMenuAL1", &TForm1::ComboBox2, "AL1", &TForm1::BitBtn1, &TForm1::Memo4, "40.0",
                4, 400, &TForm1::Memo2},
        SetCase{"SecondMenuI1", &TForm1::ComboBox3, "I1", &TForm1::BitBtn2, &TForm1::Memo5, "120",
                9, 120, &TForm1::Memo6},
        // "CT" writes register 27; its Display shows a field that no read reply fills.
        SetCase{"ThirdMenuCT", &TForm1::ComboBox7, "CT", &TForm1::BitBtn3, &TForm1::Memo8, "200",
                27, 200, nullptr},
        SetCase{"FourthMenuHPVR", &TForm1::ComboBox8, "H.PVR", &TForm1::BitBtn4, &TForm1::Memo10,
                "150.0", 46, 1500, &TForm1::Memo11}),
    [](const ::testing::TestParamInfo<SetCase> &info) { return std::string(info.param.name); });

TEST_F(WritingEndToEnd, RunStartsTheProgramAndThePanelShowsIt) {
    TForm1 &f = rig.form();
    ASSERT_TRUE(f.Image31->isHidden()); // PRO dark
    writeAndResume([&] { f.Button1->click(); }, WriteFrame(48, 1));
    EXPECT_TRUE(rig.sim().withModel([](sim::ControllerModel &m) { return m.programRunning(); }));

    ASSERT_TRUE(rig.pollFullCycle());
    EXPECT_EQ(f.Memo62->text(), "1");
    EXPECT_EQ(f.Memo63->text(), "1");
    EXPECT_FALSE(f.Image31->isHidden()); // PRO lit
}

} // namespace
