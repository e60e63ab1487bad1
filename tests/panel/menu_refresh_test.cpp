/*
 * Runs tc::RefreshMenu over a table of register images and checks which control receives text and
 * exactly which text, or that nothing comes back. Each row starts from a fresh image, lets its
 * setup change only the registers it is about, and then compares the returned target and text with
 * the row. A row without a target expects an empty result, which is how a control keeps the text
 * it already has. The table runs under the C locale; a second test repeats a few forms under the
 * German one, where the decimal sign differs.
 */
#include "panel/menu_refresh.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using D = tc::DisplayId;
using tc::Menu;
using Setup = std::function<void(TRegisterImage &)>;

// One row: a selector text within a menu, the registers behind it and the outcome. The last two
// fields go together: rows whose target is std::nullopt carry nullptr as expected, and the others
// carry both.
struct RefreshCase {
    Menu menu;
    // Matched exactly and within its own menu: "P1" yields a value in Menu::Second, while "p1",
    // "P1 " and "P1 " under another spelling, or "P1" in Menu::First, yield nothing.
    const char *selector;
    // Receives an image that is already initialised, so it names only the registers that matter to
    // the row.
    Setup setup;
    std::optional<D> target; // none: the target keeps its text
    const char *expected;
};

// Leaves the image as initialised, so these rows show what zero registers give: INP1 of 0 reads
// "K1", and SOFT of 0 reads "0.0" with its decimal kept.
void Empty(TRegisterImage &) {}

// The values sit at the edges of each form. AT = 257 is 0x0101, so a test of the low byte alone
// would wrongly give "YES". With ScaledDecimalPoint 2, AL3 of -40 stays "-40" without padding,
// whereas ALT1 of 1.3 is padded to "1.30" and H.PVR of 100 to "100.0". For choice lists the last
// valid number is followed by the first one past it: INP1 28 and 29, CT_TY 7 and 8, UNIT 2 and 3,
// OUT 1 and 2. OUT = -1 must give nothing too, not an entry before the start of the list.
const RefreshCase kCases[] = {
  // The empty image at start, with the menus on their first items.
    {Menu::First,  "AT",     Empty,                                                                   D::AtChoice,        "NO"   },
    {Menu::Second, "P1",     Empty,                                                                   D::SecondMenu,      "0"    },
    {Menu::Third,  "INP1",   Empty,                                                                   D::InputTypeChoice, "K1"   },
    {Menu::Fourth, "SOFT",   Empty,                                                                   D::FourthMenu,      "0.0"  },
    {Menu::Third,  "CT.TY",  Empty,                                                                   D::CtTypeChoice,    "5-5"  },
    {Menu::Third,  "UNIT",   Empty,                                                                   D::UnitChoice,      "C"    },
    {Menu::Third,  "OUT",    Empty,                                                                   D::OutKindChoice,   "HERT" },
 // YES only for exactly 1.
    {Menu::First,  "AT",     [](TRegisterImage &i) { i.AT = 1; },                                     D::AtChoice,        "YES"  },
    {Menu::First,  "AT",     [](TRegisterImage &i) { i.AT = 2; },                                     D::AtChoice,        "NO"   },
    {Menu::First,  "AT",     [](TRegisterImage &i) { i.AT = -1; },                                    D::AtChoice,        "NO"   },
    {Menu::First,  "AT",     [](TRegisterImage &i) { i.AT = 257; },                                   D::AtChoice,        "NO"   },
 // The decimal-point form shows a copy with the decimal point it was scaled with: a block 2
  // that turned DecimalPoint to 1 after the copy was scaled changes nothing shown.
    {Menu::First,  "AL1",
     [](TRegisterImage &i) { i.DecimalPoint = i.ScaledDecimalPoint = 1, i.AL1Scaled = 25.5; },
     D::FirstMenu,                                                                                                        "25.5" },
    {Menu::First,  "AL1",    [](TRegisterImage &i) { i.AL1Scaled = 255; },                            D::FirstMenu,       "255"  },
    {Menu::First,  "AL1",    [](TRegisterImage &i) { i.DecimalPoint = 1, i.AL1Scaled = 255; },
     D::FirstMenu,                                                                                                        "255"  },
    {Menu::First,  "AL1",    [](TRegisterImage &i) { i.ScaledDecimalPoint = 1, i.AL1Scaled = 25.5; },
     D::FirstMenu,                                                                                                        "25.5" },
    {Menu::First,  "AL3",
     [](TRegisterImage &i) { i.DecimalPoint = i.ScaledDecimalPoint = 2, i.AL3Scaled = -40; },
     D::FirstMenu,                                                                                                        "-40"  },
    {Menu::First,  "OUTL",   [](TRegisterImage &i) { i.OUTLScaled = 12.3; },                          D::FirstMenu,       "12.3" },
    {Menu::First,  "CURR",   [](TRegisterImage &i) { i.CURRScaled = 4.5; },                           D::FirstMenu,       "4.5"  },
    {Menu::Second, "P1",     [](TRegisterImage &i) { i.P1 = -5; },                                    D::SecondMenu,      "-5"   },
    {Menu::Second, "PID",    [](TRegisterImage &i) { i.PID = 32767; },                                D::SecondMenu,      "32767"},
    {Menu::Second, "HYS1",
     [](TRegisterImage &i) { i.DecimalPoint = i.ScaledDecimalPoint = 1, i.HYS1Scaled = 0.5; },
     D::SecondMenu,                                                                                                       "0.5"  },
    {Menu::Third,  "CT",     [](TRegisterImage &i) { i.CT = 200; },                                   D::ThirdMenu,       "200"  },
    {Menu::Third,  "DP",     [](TRegisterImage &i) { i.DecimalPoint = 1; },                           D::ThirdMenu,       "1"    },
    {Menu::Third,  "DP",     [](TRegisterImage &i) { i.DecimalPoint = 255; },                         D::ThirdMenu,       "255"  },
    {Menu::Third,  "FILT",   [](TRegisterImage &i) { i.FILT = -12; },                                 D::ThirdMenu,       "-12"  },
    {Menu::Fourth, "ALT1",   [](TRegisterImage &i) { i.ALT1Scaled = 1.3; },                           D::FourthMenu,      "1.30" },
    {Menu::Fourth, "ALD1",   [](TRegisterImage &i) { i.ALD1 = -300; },                                D::FourthMenu,      "-300" },
    {Menu::Fourth, "PVOF",
     [](TRegisterImage &i) { i.DecimalPoint = i.ScaledDecimalPoint = 1, i.PVOFScaled = -1.5; },
     D::FourthMenu,                                                                                                       "-1.5" },
    {Menu::Fourth, "H.PVR",  [](TRegisterImage &i) { i.H_PVRScaled = 100; },                          D::FourthMenu,      "100.0"},
 // Choice tables and their gaps.
    {Menu::Third,  "INP1",   [](TRegisterImage &i) { i.INP1 = 18; },                                  D::InputTypeChoice, "PT1"  },
    {Menu::Third,  "INP1",   [](TRegisterImage &i) { i.INP1 = 28; },                                  D::InputTypeChoice, "AN5"  },
    {Menu::Third,  "INP1",   [](TRegisterImage &i) { i.INP1 = 29; },                                  std::nullopt,       nullptr},
    {Menu::Third,  "INP1",   [](TRegisterImage &i) { i.INP1 = 255; },                                 std::nullopt,       nullptr},
    {Menu::Third,  "CT.TY",  [](TRegisterImage &i) { i.CT_TY = 5; },                                  D::CtTypeChoice,    "5-150"},
    {Menu::Third,  "CT.TY",  [](TRegisterImage &i) { i.CT_TY = 7; },                                  D::CtTypeChoice,    "5-500"},
    {Menu::Third,  "CT.TY",  [](TRegisterImage &i) { i.CT_TY = 8; },                                  std::nullopt,       nullptr},
    {Menu::Third,  "UNIT",   [](TRegisterImage &i) { i.UNIT = 1; },                                   D::UnitChoice,      "F"    },
    {Menu::Third,  "UNIT",   [](TRegisterImage &i) { i.UNIT = 2; },                                   D::UnitChoice,      "N"    },
    {Menu::Third,  "UNIT",   [](TRegisterImage &i) { i.UNIT = 3; },                                   std::nullopt,       nullptr},
    {Menu::Third,  "OUT",    [](TRegisterImage &i) { i.OUT = 1; },                                    D::OutKindChoice,   "COOL" },
    {Menu::Third,  "OUT",    [](TRegisterImage &i) { i.OUT = 2; },                                    std::nullopt,       nullptr},
    {Menu::Third,  "OUT",    [](TRegisterImage &i) { i.OUT = -1; },                                   std::nullopt,       nullptr},
 // Items without a value, and texts that name no item.
    {Menu::Second, "LOCK",   [](TRegisterImage &i) { i.P1 = 12; },                                    std::nullopt,       nullptr},
    {Menu::Second, "",       Empty,                                                                   std::nullopt,       nullptr},
    {Menu::Third,  "L.LIN",  Empty,                                                                   std::nullopt,       nullptr},
    {Menu::Third,  "OUT.A",  Empty,                                                                   std::nullopt,       nullptr},
    {Menu::Second, "p1",     Empty,                                                                   std::nullopt,       nullptr},
    {Menu::Second, "P1 ",    Empty,                                                                   std::nullopt,       nullptr},
    {Menu::First,  "P1",     Empty,                                                                   std::nullopt,       nullptr},
    {Menu::Fourth, "RU.CY ", Empty,                                                                   std::nullopt,       nullptr},
};

// All rows share one loop, so a new selector or form needs only a new row. The result is handled
// as an optional: its presence is settled first, and only then are its target and text read.
TEST(RefreshMenu, ShowsEachItemsValueInItsFormOrLeavesTheTargetAlone) {
    for (const RefreshCase &c : kCases) {
        // Built anew for each row so that no register leaks from one setup into the next. The
        // braces matter: rows using Empty read registers that nothing else has set.
        TRegisterImage image{};
        c.setup(image);
        // The C locale fixes "." as the decimal sign, so the expected texts hold whatever the
        // locale of the machine that runs the test.
        const auto shown = tc::RefreshMenu(c.menu, c.selector, image, QLocale::c());
        // Names the row in every failure message, since all rows fail on the same few lines. A
        // null expected is replaced by "nothing" because adding a null char pointer to a
        // std::string is undefined.
        const std::string what = std::string("menu ") + std::to_string(static_cast<int>(c.menu)) +
                                 " \"" + c.selector + "\" -> " +
                                 (c.expected ? c.expected : "nothing");
        // Rows without a target end here, before the code below would dereference the empty target
        // or compare with a null expected.
        if (!c.target) {
            // The streamed message is evaluated only when the check fails, and then shown holds a
            // value, so reading its text is valid.
            EXPECT_FALSE(shown) << what << " gave " << shown->text.toStdString();
            continue;
        }
        // ASSERT and not EXPECT, because the next two lines dereference shown. A failure here ends
        // the test, so the rows after it are not run.
        ASSERT_TRUE(shown) << what;
        EXPECT_EQ(shown->target, *c.target) << what;
        // The comparison is on the whole text, so a lost trailing zero counts as a failure: "1.3"
        // does not pass for "1.30".
        EXPECT_EQ(shown->text, c.expected) << what;
    }
}

// Checks that the locale changes the decimal sign and nothing else: ALT1 of 1.3 keeps its two
// decimals and becomes "1,30", and SOFT of -0.5 keeps its minus sign and leading zero as "-0,5".
TEST(RefreshMenu, UsesTheLocaleSeparator) {
    TRegisterImage image{};
    image.DecimalPoint = image.ScaledDecimalPoint = 1;
    image.AL1Scaled = 25.5;
    image.ALT1Scaled = 1.3;
    image.SOFTScaled = -0.5;
    // German writes a comma for decimals and a dot between thousands, so both kinds of separator
    // would be noticed in the texts below.
    const QLocale german(QLocale::German);
    EXPECT_EQ(tc::RefreshMenu(Menu::First, "AL1", image, german)->text, "25,5");
    EXPECT_EQ(tc::RefreshMenu(Menu::Fourth, "ALT1", image, german)->text, "1,30");
    EXPECT_EQ(tc::RefreshMenu(Menu::Fourth, "SOFT", image, german)->text, "-0,5");
    // Four digits are needed to reveal a thousands separator. P1 must read "1234" and not "1.234",
    // which a reader could take for a fraction.
    image.P1 = 1234;
    EXPECT_EQ(tc::RefreshMenu(Menu::Second, "P1", image, german)->text, "1234");
}

} // namespace
