// Monitoring under a locale whose decimal separator is a comma: every Display and menu shows
// it. Built twice: with the default locale set in the test, and (TC_SYSTEM_DECIMAL_COMMA) in a
// program whose environment names a German locale before the application starts.
#include "support/message_recorder.h"
#include "support/panel_rig.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

class DecimalComma : public ::testing::Test {
  protected:
    void SetUp() override {
#ifdef TC_SYSTEM_DECIMAL_COMMA
        ASSERT_EQ(QLocale::system().decimalPoint(), ",") << "the environment's locale";
#else
        QLocale::setDefault(QLocale(QLocale::German));
#endif
        ASSERT_EQ(QLocale().decimalPoint(), ",");
    }
    void TearDown() override { QLocale::setDefault(m_saved); }

  private:
    QLocale m_saved;
};

TEST_F(DecimalComma, MonitoringShowsValuesWithADecimalComma) {
    PanelRig rig;
    const struct {
        int reg;
        uint16_t value;
    } values[] = {
        {44, 0     },
        {0,  253   },
        {1,  1000  },
        {4,  300   },
        {14, 500   },
        {15, 150   },
        {16, 0xFFFB},
        {36, 1234  },
        {39, 130   },
        {54, 1     }
    };
    for (const auto &v : values)
        rig.sim().setRegister(v.reg, v.value);
    rig.openPort();
    rig.setCommunication(true);
    ASSERT_TRUE(rig.pollFullCycle());
    ASSERT_TRUE(rig.pollFullCycle());
    TForm1 &f = rig.form();
    f.ComboBox2->setCurrentText("AL1");
    f.ComboBox8->setCurrentText("ALT1");
    rig.refreshMenus();

    EXPECT_EQ(f.Memo3->text(), "25,3");
    EXPECT_EQ(f.Memo7->text(), "100,0");
    EXPECT_EQ(f.Memo14->text(), "50,0");
    EXPECT_EQ(f.Memo16->text(), "1,50");
    EXPECT_EQ(f.Memo19->text(), "-0,5");
    EXPECT_EQ(f.Memo58->text(), "12,34");
    EXPECT_EQ(f.Memo12->text(), "1000");
    EXPECT_EQ(f.Memo2->text(), "30,0");
    EXPECT_EQ(f.Memo11->text(), "1,30");

    // And the set value goes back as shown.
    f.BitBtn5->click();
    ASSERT_EQ(f.Memo1->text(), "100,0");
    f.BitBtn5->click();
    ASSERT_TRUE(PanelRig::waitFor(
        [&] { return rig.framesReceived().size() > 0 && rig.framesReceived().back()[1] == 0x06; },
        2000));
    EXPECT_EQ(rig.framesReceived().back()[5], 0xE8); // 1000 = 0x03E8
    EXPECT_EQ(rig.sim().registerValue(1), 1000);
}

// The operator types the set value key by key, in the desktop's number format: "30,5" goes to
// the controller as 305 at decimal point 1, and "25.5" is refused with its message.
TEST_F(DecimalComma, TypedEntryTakesTheCommaAndRefusesThePoint) {
    PanelRig rig;
    MessageRecorder recorder;
    const QStringList &messages = recorder.texts;
    rig.sim().setRegister(1, 250);
    rig.sim().setRegister(54, 1);
    rig.openPort();
    rig.setCommunication(true);
    ASSERT_TRUE(rig.pollFullCycle());
    ASSERT_TRUE(rig.pollFullCycle());
    TForm1 &f = rig.form();
    const auto typeSetValue = [&f](const char *keys) {
        // A press while the line pauses (the hold of the echo before) runs after the pause:
        // wait for the line to be idle, as an operator's next press would come.
        ASSERT_TRUE(PanelRig::waitFor(
            [&f] {
                return !f.Core->line().pausing() && f.Core->line().waiting() == 0 &&
                       f.Core->state().WritePending == 0;
            },
            3000));
        f.BitBtn5->click();
        ASSERT_EQ(f.BitBtn5->text(), "ENTER");
        f.Memo1->selectAll();
        QTest::keyClick(f.Memo1, Qt::Key_Backspace);
        QTest::keyClicks(f.Memo1, keys);
        ASSERT_EQ(f.Memo1->text(), QString::fromLatin1(keys));
        f.BitBtn5->click();
    };

    typeSetValue("30,5");
    ASSERT_TRUE(PanelRig::waitFor([&] { return rig.sim().registerValue(1) == 305; }, 2000));
    EXPECT_TRUE(messages.isEmpty());

    const auto writesOnLine = [&rig] {
        const auto frames = rig.framesReceived();
        return std::count_if(frames.begin(), frames.end(), [](const std::vector<uint8_t> &frame) {
            return frame.size() > 1 && frame[1] == 0x06;
        });
    };
    const auto writes = writesOnLine();
    typeSetValue("25.5");
    EXPECT_EQ(messages, QStringList{"'25.5' is not a valid floating point value."});
    rig.tick();
    EXPECT_EQ(writesOnLine(), writes);
    EXPECT_EQ(rig.sim().registerValue(1), 305);
}

} // namespace
