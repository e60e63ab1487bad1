/*
 * Checks which control gets which text when an item of one of the four menus is shown from the
 * register image. Each row of the table prepares a zeroed image, passes it to RefreshMenu with a
 * menu and an item text, and compares the returned control name and text, or expects no result. A
 * second test repeats a few items in German to check the separator. RefreshMenu is judged by its
 * return value alone, so no window is needed.
 */
#include "panel/menu_refresh.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using tc::Menu;
using Setup = std::function<void(TRegisterImage &)>;

// One call of RefreshMenu and its outcome. If target is null then expected is null too, and the
// call must return nothing.
struct RefreshCase {
    Menu menu;
    const char *selector;
    Setup setup;
    const char *target;   // nullptr: the target keeps its text
    // Written with a point as separator, because the table is run in the C locale.
    const char *expected;
};

// Leaves the image all zero. Zero is a valid value for the items that use it with a target: the
// first entry of a choice such as "K1", "NO" for AT, or a plain zero in the item's number form.
void Empty(TRegisterImage &) {}

const RefreshCase kCases[] = {
    // The empty image at start, with the menus on their first items.
    {Menu::First, "AT", Empty, "ComboBox9", "NO"},
    {Menu::Second, "P1", Empty, "Memo6", "0"},
    {Menu::Third, "INP1", Empty, "ComboBox10", "K1"},
    {Menu::Fourth, "SOFT", Empty, "Memo11", "0.0"},
    {Menu::Third, "CT.TY", Empty, "ComboBox11", "5-5"},
    {Menu::Third, "UNIT", Empty, "ComboBox12", "C"},
    {Menu::Third, "OUT", Empty, "ComboBox16", "HERT"},
    // YES only for exactly 1.
    {Menu::First, "AT", [](TRegisterImage &i) { i.AT = 1; }, "ComboBox9", "YES"},
    {Menu::First, "AT", [](TRegisterImage &i) { i.AT = 2; }, "ComboBox9", "NO"},
    {Menu::First, "AT", [](TRegisterImage &i) { i.AT = -1; }, "ComboBox9", "NO"},
    {Menu::First, "AT", [](TRegisterImage &i) { i.AT = 257; }, "ComboBox9", "NO"},
    // The decimal-point form shows a copy with the decimal point it was scaled with: a block 2
    // that turned DecimalPoint to 1 after the copy was scaled changes nothing shown.
    {Menu::First, "AL1", [](TRegisterImage &i) {
         // AL1Scaled is already divided, so it is shown as it stands and ScaledDecimalPoint
         // decides just the form. The row below that sets DecimalPoint alone shows the difference:
         // 255 stays "255", where following DecimalPoint would give "255.0".
         i.DecimalPoint = i.ScaledDecimalPoint = 1, i.AL1Scaled = 25.5;
     },
     "Memo2", "25.5"},
    {Menu::First, "AL1", [](TRegisterImage &i) { i.AL1Scaled = 255; }, "Memo2", "255"},
    {Menu::First, "AL1", [](TRegisterImage &i) { i.DecimalPoint = 1, i.AL1Scaled = 255; },
     "Memo2", "255"},
    {Menu::First, "AL1", [](TRegisterImage &i) { i.ScaledDecimalPoint = 1, i.AL1Scaled = 25.5; },
     "Memo2", "25.5"},
    {Menu::First, "AL3", [](TRegisterImage &i) {
         // A decimal point of 2 adds no decimals in this form: -40 is shown as "-40" and not as
         // "-40.00".
         i.DecimalPoint = i.ScaledDecimalPoint = 2, i.AL3Scaled = -40;
     },
     "Memo2", "-40"},
    {Menu::First, "OUTL", [](TRegisterImage &i) { i.OUTLScaled = 12.3; }, "Memo2", "12.3"},
    {Menu::First, "CURR", [](TRegisterImage &i) { i.CURRScaled = 4.5; }, "Memo2", "4.5"},
    {Menu::Second, "P1", [](TRegisterImage &i) { i.P1 = -5; }, "Memo6", "-5"},
    {Menu::Second, "PID", [](TRegisterImage &i) { i.PID = 32767; }, "Memo6", "32767"},
    {Menu::Second, "HYS1", [](TRegisterImage &i) {
         // HYS1 follows the decimal point like the alarms, while P1 and PID in the same menu are
         // shown as whole numbers straight from their registers.
         i.DecimalPoint = i.ScaledDecimalPoint = 1, i.HYS1Scaled = 0.5;
     },
     "Memo6", "0.5"},
    {Menu::Third, "CT", [](TRegisterImage &i) { i.CT = 200; }, "Memo9", "200"},
    {Menu::Third, "DP", [](TRegisterImage &i) { i.DecimalPoint = 1; }, "Memo9", "1"},
    {Menu::Third, "DP", [](TRegisterImage &i) { i.DecimalPoint = 255; }, "Memo9", "255"},
    {Menu::Third, "FILT", [](TRegisterImage &i) { i.FILT = -12; }, "Memo9", "-12"},
    {Menu::Fourth, "ALT1", [](TRegisterImage &i) { i.ALT1Scaled = 1.3; }, "Memo11", "1.30"},
    {Menu::Fourth, "ALD1", [](TRegisterImage &i) { i.ALD1 = -300; }, "Memo11", "-300"},
    {Menu::Fourth, "PVOF", [](TRegisterImage &i) {
         // PVOF depends on the decimal point, unlike its neighbours: ALT1 is shown with two
         // decimals, so 1.3 reads "1.30", and H.PVR with one, so 100 reads "100.0", both with the
         // decimal point left at 0.
         i.DecimalPoint = i.ScaledDecimalPoint = 1, i.PVOFScaled = -1.5;
     },
     "Memo11", "-1.5"},
    {Menu::Fourth, "H.PVR", [](TRegisterImage &i) { i.H_PVRScaled = 100; }, "Memo11", "100.0"},
    // Choice tables and their gaps.
    {Menu::Third, "INP1", [](TRegisterImage &i) { i.INP1 = 18; }, "ComboBox10", "PT1"},
    {Menu::Third, "INP1", [](TRegisterImage &i) { i.INP1 = 28; }, "ComboBox10", "AN5"},
    {Menu::Third, "INP1", [](TRegisterImage &i) { i.INP1 = 29; }, nullptr, nullptr},
    {Menu::Third, "INP1", [](TRegisterImage &i) { i.INP1 = 255; }, nullptr, nullptr},
    {Menu::Third, "CT.TY", [](TRegisterImage &i) { i.CT_TY = 5; }, "ComboBox11", "5-150"},
    {Menu::Third, "CT.TY", [](TRegisterImage &i) { i.CT_TY = 7; }, "ComboBox11", "5-500"},
    {Menu::Third, "CT.TY", [](TRegisterImage &i) { i.CT_TY = 8; }, nullptr, nullptr},
    {Menu::Third, "UNIT", [](TRegisterImage &i) { i.UNIT = 1; }, "ComboBox12", "F"},
    {Menu::Third, "UNIT", [](TRegisterImage &i) { i.UNIT = 2; }, "ComboBox12", "N"},
    {Menu::Third, "UNIT", [](TRegisterImage &i) { i.UNIT = 3; }, nullptr, nullptr},
    {Menu::Third, "OUT", [](TRegisterImage &i) { i.OUT = 1; }, "ComboBox16", "COOL"},
    {Menu::Third, "OUT", [](TRegisterImage &i) { i.OUT = 2; }, nullptr, nullptr},
    {Menu::Third, "OUT", [](TRegisterImage &i) { i.OUT = -1; }, nullptr, nullptr},
    // Items without a value, and texts that name no item.
    {Menu::Second, "LOCK", [](TRegisterImage &i) { i.P1 = 12; }, nullptr, nullptr},
    {Menu::Second, "", Empty, nullptr, nullptr},
    {Menu::Third, "L.LIN", Empty, nullptr, nullptr},
    {Menu::Third, "OUT.A", Empty, nullptr, nullptr},
    {Menu::Second, "p1", Empty, nullptr, nullptr},
    {Menu::Second, "P1 ", Empty, nullptr, nullptr},
    {Menu::First, "P1", Empty, nullptr, nullptr},
    {Menu::Fourth, "RU.CY ", Empty, nullptr, nullptr},
};

TEST(RefreshMenu, ShowsEachItemsValueInItsFormOrLeavesTheTargetAlone) {
    for (const RefreshCase &c : kCases) {
        // A new zeroed image for each row keeps one row's registers from reaching the next.
        TRegisterImage image{};
        c.setup(image);
        // The locale is passed explicitly, so the result does not depend on the settings of the
        // machine that runs the test.
        const auto shown = tc::RefreshMenu(c.menu, c.selector, image, QLocale::c());
        // The null check on expected is needed, as appending a null pointer to a string is
        // undefined.
        const std::string what = std::string("menu ") +
                                 std::to_string(static_cast<int>(c.menu)) + " \"" + c.selector +
                                 "\" -> " + (c.expected ? c.expected : "nothing");
        // No result is right for a value beyond a choice table (INP1 at 28 gives "AN5", at 29
        // nothing), for an item without a value such as LOCK, and for a text that is not exactly
        // an item of that menu. Case and trailing spaces count: "p1" and "P1 " find nothing, nor
        // does "P1" in the first menu.
        if (!c.target) {
            EXPECT_FALSE(shown) << what << " gave " << shown->text.toStdString();
            // The row ends here, because the comparisons below need both a result and a target.
            continue;
        }
        // Asserted rather than expected, since the next lines dereference the result.
        ASSERT_TRUE(shown) << what;
        EXPECT_EQ(shown->target, c.target) << what;
        EXPECT_EQ(shown->text, c.expected) << what;
    }
}

TEST(RefreshMenu, UsesTheLocaleSeparator) {
    TRegisterImage image{};
    // Both decimal points are set as they are once a scaled copy agrees with its register, so AL1
    // takes the form with one decimal.
    image.DecimalPoint = image.ScaledDecimalPoint = 1;
    image.AL1Scaled = 25.5;
    image.ALT1Scaled = 1.3;
    image.SOFTScaled = -0.5;
    const QLocale german(QLocale::German);
    // These calls dereference the result directly, which relies on AL1, ALT1, SOFT and P1 being
    // items that always have a value, as the table above shows for a zeroed or filled image.
    EXPECT_EQ(tc::RefreshMenu(Menu::First, "AL1", image, german)->text, "25,5");
    EXPECT_EQ(tc::RefreshMenu(Menu::Fourth, "ALT1", image, german)->text, "1,30");
    EXPECT_EQ(tc::RefreshMenu(Menu::Fourth, "SOFT", image, german)->text, "-0,5");
    image.P1 = 1234;
    // German would group thousands as "1.234"; the text must come without that mark.
    EXPECT_EQ(tc::RefreshMenu(Menu::Second, "P1", image, german)->text, "1234");
}

} // namespace
