// What the operator sees is what is written: for every SET target, a first and a second press
// with nothing typed write back the value its Display shows, to the register of the target.
#include "panel_window.h"

#include <QCheckBox>
#include <QLocale>
#include <algorithm>
#include <string>

namespace {

using namespace window_test;

constexpr uint16_t U(int v) { return static_cast<uint16_t>(v); }

// Registers 0..59 of the controller: negative values, both ends of the written range
// (-1999, 9999) and values that need every digit of their form.
AllRegisters ControllerRegisters(uint8_t decimalPoint) {
    const int values[60] = {
        // block 0: PV SV OUTL AT AL1 CURR AL2 AL3 P1 I1 D1 ATVL CYT1 HYS1 S1 T1 O1 S2 T2 O2
        253, 1234, 0, 0, -55, 87, 300, 9999, 40, 240, 60, 15, 20, -1999, 500, 150, -5, -1999, 9999,
        1000,
        // block 1: S3 T3 O3 ... S8 T8 O8, ALD1, ALT1
        1, 1, 1, 9999, 0, -1999, 255, 1234, 755, -1, -1, 999, 4321, 5, 50, 2500, 100, 7, 3, 130,
        // block 2: ALD2 ALT2 ALD3 ALT3 PVOF L.PVR H.PVR status, 48..53, decimal point 54
        4, -250, 5, 9999, -15, -500, 4000, 0, 0, 0, 0, 0, 0, 0, decimalPoint, 0, 0, 0, 0, 0};
    AllRegisters regs{};
    for (size_t i = 0; i < regs.size(); ++i)
        regs[i] = U(values[i]);
    return regs;
}

// Menu items whose values no reply carries: the image holds what a controller would report.
void FillUnreadFields(TRegisterImage &i) {
    i.P2 = 41;
    i.I2 = 242;
    i.D2 = 62;
    i.CYT2 = 22;
    i.HYS2 = -7;
    i.P3 = 43;
    i.I3 = 243;
    i.D3 = 63;
    i.CYT3 = 23;
    i.HYS3 = 33;
    i.PID = 1;
    i.CT = 200;
    i.FILT = -3;
    i.SOFT = 55;
    i.L_OUT = -100;
    i.H_OUT = 1000;
    i.RU_CY = 2;
}

// Where the value an item shows comes from: a register the replies carry, or the image.
struct Source {
    int controllerRegister; // -1: imageValue
    int imageValue;
};
constexpr Source Reg(int n) { return {n, 0}; }
constexpr Source Img(int v) { return {-1, v}; }

struct MenuCase {
    QComboBox *TForm1::*selector;
    const char *item;
    uint8_t reg; // the register the item writes
    Source shown;
};

struct Locale {
    uint8_t decimalPoint;
    bool decimalComma;
};

void PrintTo(const Locale &l, std::ostream *os) {
    *os << "decimal point " << int(l.decimalPoint) << (l.decimalComma ? ", decimal comma" : "");
}

class RoundTrip : public ::testing::TestWithParam<Locale> {
  protected:
    void SetUp() override {
        if (GetParam().decimalComma)
            QLocale::setDefault(QLocale(QLocale::German));
    }
    void TearDown() override { QLocale::setDefault(m_saved); }

  private:
    QLocale m_saved;
};

TEST_P(RoundTrip, EveryTargetWritesBackTheValueItShows) {
    const uint8_t dp = GetParam().decimalPoint;
    const AllRegisters regs = ControllerRegisters(dp);
    Panel p;
    TForm1 &f = p.f();
    FillUnreadFields(f.Core->state().RegisterImage);
    f.CheckBox2->click();
    // Block 2 first, so that block 1 scales with the decimal point.
    f.Core->state().PollWindow = 2;
    for (int block : {2, 0, 1})
        ASSERT_EQ(p.tickAndAnswer(regs), block);
    ASSERT_EQ(f.Core->state().RegisterImage.DecimalPoint, dp);

    // Set value, then S1 T1 O1 ... S8 T8 O8 at registers 14 to 37.
    QPushButton *TForm1::*const fixed[] = {
        &TForm1::BitBtn5,  &TForm1::BitBtn6,  &TForm1::BitBtn8,  &TForm1::BitBtn9,
        &TForm1::BitBtn10, &TForm1::BitBtn11, &TForm1::BitBtn12, &TForm1::BitBtn13,
        &TForm1::BitBtn14, &TForm1::BitBtn15, &TForm1::BitBtn16, &TForm1::BitBtn17,
        &TForm1::BitBtn18, &TForm1::BitBtn19, &TForm1::BitBtn20, &TForm1::BitBtn21,
        &TForm1::BitBtn22, &TForm1::BitBtn23, &TForm1::BitBtn24, &TForm1::BitBtn25,
        &TForm1::BitBtn26, &TForm1::BitBtn27, &TForm1::BitBtn28, &TForm1::BitBtn29,
        &TForm1::BitBtn30};
    for (size_t i = 0; i < std::size(fixed); ++i) {
        QPushButton *button = f.*fixed[i];
        const uint8_t reg = static_cast<uint8_t>(i == 0 ? 1 : 13 + i);
        SCOPED_TRACE(button->objectName().toStdString() + " register " + std::to_string(reg));
        button->click();
        button->click();
        EXPECT_EQ(p.sent().back(), WriteFrame(reg, regs[reg]));
        p.receive(p.sent().back()); // its echo: the next write goes out at its press
    }

    const MenuCase menus[] = {
        {&TForm1::ComboBox2, "AL1",   4,  Reg(4)   },
        {&TForm1::ComboBox2, "CURR",  5,  Reg(5)   },
        {&TForm1::ComboBox2, "AL2",   6,  Reg(6)   },
        {&TForm1::ComboBox2, "AL3",   7,  Reg(7)   },
        {&TForm1::ComboBox3, "P1",    8,  Reg(8)   },
        {&TForm1::ComboBox3, "I1",    9,  Reg(9)   },
        {&TForm1::ComboBox3, "D1",    10, Reg(10)  },
        {&TForm1::ComboBox3, "ATVL",  11, Reg(11)  },
        {&TForm1::ComboBox3, "CYT1",  12, Reg(12)  },
        {&TForm1::ComboBox3, "HYS1",  13, Reg(13)  },
        {&TForm1::ComboBox3, "P2",    14, Img(41)  },
        {&TForm1::ComboBox3, "I2",    15, Img(242) },
        {&TForm1::ComboBox3, "D2",    16, Img(62)  },
        {&TForm1::ComboBox3, "CYT2",  17, Img(22)  },
        {&TForm1::ComboBox3, "HYS2",  18, Img(-7)  },
        {&TForm1::ComboBox3, "P3",    19, Img(43)  },
        {&TForm1::ComboBox3, "I3",    20, Img(243) },
        {&TForm1::ComboBox3, "D3",    21, Img(63)  },
        {&TForm1::ComboBox3, "CYT3",  22, Img(23)  },
        {&TForm1::ComboBox3, "HYS3",  23, Img(33)  },
        {&TForm1::ComboBox3, "PID",   24, Img(1)   },
        {&TForm1::ComboBox7, "DP",    26, Img(dp)  },
        {&TForm1::ComboBox7, "CT",    27, Img(200) },
        {&TForm1::ComboBox7, "FILT",  33, Img(-3)  },
        {&TForm1::ComboBox8, "SOFT",  34, Img(55)  },
        {&TForm1::ComboBox8, "L.OUT", 35, Img(-100)},
        {&TForm1::ComboBox8, "H.OUT", 36, Img(1000)},
        {&TForm1::ComboBox8, "ALD1",  37, Reg(38)  },
        {&TForm1::ComboBox8, "ALT1",  38, Reg(39)  },
        {&TForm1::ComboBox8, "ALD2",  39, Reg(40)  },
        {&TForm1::ComboBox8, "ALT2",  40, Reg(41)  },
        {&TForm1::ComboBox8, "ALD3",  41, Reg(42)  },
        {&TForm1::ComboBox8, "ALT3",  42, Reg(43)  },
        {&TForm1::ComboBox8, "RU.CY", 43, Img(2)   },
        {&TForm1::ComboBox8, "PVOF",  44, Reg(44)  },
        {&TForm1::ComboBox8, "L.PVR", 45, Reg(45)  },
        {&TForm1::ComboBox8, "H.PVR", 46, Reg(46)  },
    };
    QPushButton *TForm1::*const buttons[] = {&TForm1::BitBtn1, &TForm1::BitBtn2, &TForm1::BitBtn3,
                                             &TForm1::BitBtn4};
    QComboBox *TForm1::*const selectors[] = {&TForm1::ComboBox2, &TForm1::ComboBox3,
                                             &TForm1::ComboBox7, &TForm1::ComboBox8};
    for (const MenuCase &m : menus) {
        SCOPED_TRACE(m.item);
        const size_t menu = static_cast<size_t>(
            std::find(std::begin(selectors), std::end(selectors), m.selector) - selectors);
        QPushButton *button = f.*buttons[menu];
        Panel::pick(f.*m.selector, m.item);
        f.Timer2Timer();
        ASSERT_FALSE(button->isHidden());
        const size_t before = p.sent().size();
        button->click();
        button->click();
        ASSERT_EQ(p.sent().size(), before + 1);
        const uint16_t value = m.shown.controllerRegister < 0
                                   ? U(m.shown.imageValue)
                                   : regs[static_cast<size_t>(m.shown.controllerRegister)];
        EXPECT_EQ(p.sent().back(), WriteFrame(m.reg, value));
        p.receive(p.sent().back());
    }
}

INSTANTIATE_TEST_SUITE_P(DecimalPoints, RoundTrip,
                         ::testing::Values(Locale{0, false}, Locale{1, false}, Locale{2, false},
                                           Locale{1, true}),
                         [](const ::testing::TestParamInfo<Locale> &info) {
                             return "DecimalPoint" + std::to_string(info.param.decimalPoint) +
                                    (info.param.decimalComma ? "DecimalComma" : "");
                         });

// The decimal point changes while the Displays still show values written with the old one:
// blocks 0 and 1 at the old decimal point, then block 2 with the new one, and a press before
// the next block 1 rescales anything. The set value, S1 and "AL1" go back as their own register
// values, whether the Editor is loaded after the change or before it and completed after the
// next block 1 has shown the new decimal point.
TEST(RoundTripAcrossADecimalPointChange, WritesBackTheValueAsTheDisplayShowedIt) {
    const struct {
        uint8_t from, to;
    } changes[] = {
        {0, 1},
        {1, 2},
        {2, 0}
    };
    struct Target {
        QPushButton *TForm1::*button;
        uint8_t reg;
    };
    const Target targets[] = {
        {&TForm1::BitBtn5, 1 },
        {&TForm1::BitBtn6, 14},
        {&TForm1::BitBtn1, 4 }
    };
    for (const auto &change : changes) {
        for (bool loadedBeforeChange : {false, true}) {
            SCOPED_TRACE("decimal point " + std::to_string(change.from) + " -> " +
                         std::to_string(change.to) +
                         (loadedBeforeChange ? ", Editors loaded before the change" : ""));
            AllRegisters regs{};
            regs[1] = 255;  // SV
            regs[4] = 300;  // AL1
            regs[14] = 255; // S1
            regs[54] = change.from;
            Panel p;
            TForm1 &f = p.f();
            f.CheckBox2->click();
            Panel::pick(f.ComboBox2, "AL1");
            // Timer2 ticks between the replies, as it does in the running panel.
            const auto answer = [&](int block) {
                ASSERT_EQ(p.tickAndAnswer(regs), block);
                f.Timer2Timer();
            };
            // The panel starts at decimal point 0: another one has first to be read and shown.
            if (change.from != 0)
                for (int block : {0, 1, 2})
                    answer(block);
            answer(0);
            answer(1);
            if (loadedBeforeChange)
                for (const Target &t : targets)
                    (f.*t.button)->click();
            regs[54] = change.to;
            answer(2);
            if (loadedBeforeChange) {
                answer(0);
                answer(1); // the Displays now show the new decimal point
            }
            ASSERT_EQ(f.Core->state().RegisterImage.DecimalPoint, change.to);

            for (const Target &t : targets) {
                QPushButton *button = f.*t.button;
                SCOPED_TRACE(button->objectName().toStdString());
                if (!loadedBeforeChange)
                    button->click();
                ASSERT_EQ(button->text(), "ENTER");
                const size_t before = p.sent().size();
                button->click();
                ASSERT_EQ(p.sent().size(), before + 1);
                EXPECT_EQ(p.sent().back(), WriteFrame(t.reg, regs[t.reg]));
                p.receive(p.sent().back()); // the echo, so that polling goes on
            }
        }
    }
}

} // namespace
