#include "sim/registers.h"
#include "support/panel_rig.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

// The simulator holds known values; the panel polls them over the pseudo-terminal and every
// fixed Display, lamp and menu shows them.
TEST(MonitoringEndToEnd, ShowsWhatTheControllerHolds) {
    PanelRig rig;
    struct Set {
        int reg;
        uint16_t value;
    } values[] = {
  // The offset first: the simulated controller shows PV with its offset added.
        {44, 15    },
        {0,  253   },
        {1,  1000  },
        {3,  1     },
        {4,  300   },
        {8,  40    },
        {14, 500   },
        {15, 150   },
        {16, 0xFFFB},
        {36, 1234  },
        {37, 1000  },
        {38, 0     },
        {39, 130   },
        {40, 0     },
        {42, 0     },
        {50, 2     },
        {51, 5     },
        {54, 0x0101},
    };
    for (const Set &s : values)
        rig.sim().setRegister(s.reg, s.value);
    // CJCE and INIE raised, PRO lit; AT = 1 lights the AT lamp of itself.
    rig.sim().withModel([](sim::ControllerModel &m) { m.setForcedStatusBits(0x8003); });
    ASSERT_EQ(rig.sim().registerValue(47), 0x8403);

    rig.openPort();
    ASSERT_EQ(rig.form().BitBtn7->text(), QStringLiteral("关闭串口"));
    rig.setCommunication(true);
    // Twice round: the decimal point arrives with block 2 and rescales at the next block 1.
    ASSERT_TRUE(rig.pollFullCycle());
    ASSERT_TRUE(rig.pollFullCycle());
    rig.refreshMenus();

    TForm1 &f = rig.form();
    EXPECT_EQ(f.Memo3->text(), "CJCE"); // error text of block 2 stands over PV
    EXPECT_EQ(f.Memo7->text(), "100.0");
    EXPECT_EQ(f.Memo12->text(), "1000");
    EXPECT_EQ(f.Memo13->text(), "259");
    EXPECT_EQ(f.Memo14->text(), "50.0");
    EXPECT_EQ(f.Memo16->text(), "1.50");
    EXPECT_EQ(f.Memo19->text(), "-0.5");
    EXPECT_EQ(f.Memo58->text(), "12.34");
    EXPECT_EQ(f.Memo59->text(), "100.0");
    EXPECT_EQ(f.Memo62->text(), "2");
    EXPECT_EQ(f.Memo63->text(), "5");
    EXPECT_TRUE(f.Image14->isVisibleTo(&f)); // link lamp lit
    EXPECT_TRUE(f.Image13->isVisibleTo(&f)); // AT lit
    EXPECT_FALSE(f.Image4->isVisibleTo(&f));
    EXPECT_TRUE(f.Image31->isVisibleTo(&f));      // PRO lit
    EXPECT_FALSE(f.Image15->isVisibleTo(&f));     // AL1 dark
    EXPECT_EQ(f.ComboBox9->currentText(), "YES"); // AT = 1
    EXPECT_EQ(f.Memo6->text(), "40");             // P1
    EXPECT_EQ(f.Memo11->text(), "0.0");           // SOFT, never read
}

} // namespace
