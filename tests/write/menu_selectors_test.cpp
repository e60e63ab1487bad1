/*
 * Checks two decisions that follow a change of menu selection: which controls to show or hide, and
 * whether an open edit is abandoned. Visibility comes back as a list of control names with flags,
 * which Shown and All reduce to sets so that order does not matter. The first and third menus
 * react to the selection, while the second and fourth leave their controls and edits alone. One
 * test walks the real menu tables to tie visibility to the control that receives each item's
 * value.
 */
#include "panel/menu_selectors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace {

using tc::Menu;

// Widens byte by byte, which is right for ASCII only: each byte of a longer UTF-8 sequence would
// become a code unit of its own.
std::u16string U16(const char *ascii) { return std::u16string(ascii, ascii + strlen(ascii)); }

// The set holds views rather than copies, so the names behind them must outlive it.
std::set<std::string_view> Shown(const std::vector<tc::ControlVisibility> &v) {
    std::set<std::string_view> out;
    for (const auto &c : v)
        if (c.shown)
            out.insert(c.control);
    return out;
}

// Ignores the flag, so the result also contains the controls that a decision hides.
std::set<std::string_view> All(const std::vector<tc::ControlVisibility> &v) {
    std::set<std::string_view> out;
    for (const auto &c : v)
        out.insert(c.control);
    return out;
}

// Item texts match exactly. "at", "AT " and "UNITS" differ from a listed item only by case, a
// trailing space or an extra letter, and fall back to the Display and its button just as an empty
// text does.
TEST(SelectorVisibility, FirstAndThirdMenusShowOneChoiceListOrTheDisplayAndSetButton) {
    const std::set<std::string_view> firstControls = {"ComboBox9", "Memo2", "BitBtn1"};
    const std::set<std::string_view> thirdControls = {"ComboBox10", "ComboBox11", "ComboBox12",
                                                      "ComboBox16", "Memo9",      "BitBtn3"};
    const struct {
        Menu menu;
        const char *text;
        std::set<std::string_view> shown;
    } cases[] = {
        {Menu::First, "AT",    {"ComboBox9"}       },
        {Menu::First, "AL1",   {"Memo2", "BitBtn1"}},
        {Menu::First, "OUTL",  {"Memo2", "BitBtn1"}},
        {Menu::First, "A",     {"Memo2", "BitBtn1"}},
        {Menu::First, "at",    {"Memo2", "BitBtn1"}},
        {Menu::First, "AT ",   {"Memo2", "BitBtn1"}},
        {Menu::First, "",      {"Memo2", "BitBtn1"}},
        {Menu::Third, "OUT",   {"ComboBox16"}      },
        {Menu::Third, "INP1",  {"ComboBox10"}      },
        {Menu::Third, "CT.TY", {"ComboBox11"}      },
        {Menu::Third, "UNIT",  {"ComboBox12"}      },
        {Menu::Third, "DP",    {"Memo9", "BitBtn3"}},
        {Menu::Third, "CT",    {"Memo9", "BitBtn3"}},
        {Menu::Third, "L.LIN", {"Memo9", "BitBtn3"}},
        {Menu::Third, "H.LIN", {"Memo9", "BitBtn3"}},
        {Menu::Third, "FILT",  {"Memo9", "BitBtn3"}},
        {Menu::Third, "OUT.A", {"Memo9", "BitBtn3"}},
        {Menu::Third, "",      {"Memo9", "BitBtn3"}},
        {Menu::Third, "out",   {"Memo9", "BitBtn3"}},
        {Menu::Third, "UNITS", {"Memo9", "BitBtn3"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string("'") + c.text + "'");
        const auto v = tc::SelectorVisibility(c.menu, U16(c.text));
        // Each decision must name the menu's full group of controls, shown or not; one left out
        // would keep the visibility it had under the previous item.
        EXPECT_EQ(All(v), c.menu == Menu::First ? firstControls : thirdControls);
        // A set drops duplicates, so equal sizes prove that no control is listed twice, perhaps
        // with conflicting flags.
        EXPECT_EQ(v.size(), All(v).size());
        EXPECT_EQ(Shown(v), c.shown);
    }
}

TEST(SelectorVisibility, SecondAndFourthMenusNeverChangeTheirControls) {
    // "AT" brings up a choice list in the first menu, yet here it must still give an empty list.
    for (Menu menu : {Menu::Second, Menu::Fourth})
        for (const char *text : {"P1", "LOCK", "", "SOFT", "AT"})
            EXPECT_TRUE(tc::SelectorVisibility(menu, U16(text)).empty()) << text;
}

// Every item's value lands in the control that is visible while it is selected: its choice
// list when it has one, else the Display.
TEST(SelectorVisibility, ShowsTheControlEachItemsValueIsRefreshedInto) {
    for (Menu menu : {Menu::First, Menu::Third}) {
        // The enumerator's value is the index into kMenus, so the order of the two must stay in
        // step.
        const tc::MenuTable &m = tc::kMenus[static_cast<int>(menu)];
        for (int i = 0; i < m.count; ++i) {
            const tc::MenuItem &item = m.items[i];
            // An item without a target has no control whose visibility could be checked.
            if (item.target.empty())
                continue;
            const std::u16string text(item.text.begin(), item.text.end());
            EXPECT_EQ(Shown(tc::SelectorVisibility(menu, text)).count(item.target), 1u)
                << item.text;
        }
    }
}

// The editor is hidden whatever the caption says, but a new caption is returned only when it
// differs: "ENTER" goes back to "SET", and "SET" yields no caption at all.
TEST(SelectorEditChange, FirstAndThirdMenusAbandonAnOpenEdit) {
    const struct {
        Menu menu;
        const char *caption;
        bool hideEditor;
        const char *newCaption; // nullptr: caption left alone
    } cases[] = {
        {Menu::First,  "ENTER", true,  "SET"  },
        {Menu::First,  "SET",   true,  nullptr},
        {Menu::Third,  "ENTER", true,  "SET"  },
        {Menu::Third,  "SET",   true,  nullptr},
        {Menu::Second, "ENTER", false, nullptr},
        {Menu::Fourth, "ENTER", false, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.menu)) + " " + c.caption);
        const auto change = tc::DecideSelectorEditChange(c.menu, QString::fromUtf8(c.caption));
        EXPECT_EQ(change.hideEditor, c.hideEditor);
        // No change means an empty optional; an optional holding an empty string would fail here.
        if (c.newCaption)
            EXPECT_EQ(change.caption, std::optional<QString>(QString::fromUtf8(c.newCaption)));
        else
            EXPECT_FALSE(change.caption);
    }
}

} // namespace
