/*
 * Checks what happens to a menu's controls when its selector text changes: which ones are shown or
 * hidden, and whether an edit in progress is dropped. Visibility results are reduced to sets of
 * controls, so the order of the returned list does not matter. One test walks the real menu tables
 * to tie visibility to the control that each item's value is written into. The first and third
 * menus react to the selector, while the second and fourth must leave everything as it is.
 */
#include "panel/menu_selectors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace {

using tc::DisplayId;
using tc::Menu;
using tc::SetTarget;

// Widens each char to one UTF-16 unit, which is right only for ASCII; a multi-byte UTF-8 character
// would come out as several wrong units.
std::u16string U16(const char *ascii) { return std::u16string(ascii, ascii + strlen(ascii)); }

// Keeps only the controls marked as shown; those listed as hidden are dropped.
std::set<tc::ControlId> Shown(const std::vector<tc::ControlVisibility> &v) {
    std::set<tc::ControlId> out;
    for (const auto &c : v)
        if (c.shown)
            out.insert(c.control);
    return out;
}

// Keeps hidden controls as well. Duplicates fold together in the set, which the size check in the
// test below relies on.
std::set<tc::ControlId> All(const std::vector<tc::ControlVisibility> &v) {
    std::set<tc::ControlId> out;
    for (const auto &c : v)
        out.insert(c.control);
    return out;
}

// Only an exact selector text opens a choice list. Near misses such as "at", "AT " or "UNITS", and
// the empty text, fall back to the Display and its set button.
TEST(SelectorVisibility, FirstAndThirdMenusShowOneChoiceListOrTheDisplayAndSetButton) {
    const std::set<tc::ControlId> firstControls = {DisplayId::AtChoice, DisplayId::FirstMenu,
                                                   SetTarget::FirstMenu};
    const std::set<tc::ControlId> thirdControls = {
        DisplayId::InputTypeChoice, DisplayId::CtTypeChoice, DisplayId::UnitChoice,
        DisplayId::OutKindChoice,   DisplayId::ThirdMenu,    SetTarget::ThirdMenu};
    const struct {
        Menu menu;
        const char *text;
        std::set<tc::ControlId> shown;
    } cases[] = {
        {Menu::First, "AT",    {DisplayId::AtChoice}                       },
        {Menu::First, "AL1",   {DisplayId::FirstMenu, SetTarget::FirstMenu}},
        {Menu::First, "OUTL",  {DisplayId::FirstMenu, SetTarget::FirstMenu}},
        {Menu::First, "A",     {DisplayId::FirstMenu, SetTarget::FirstMenu}},
        {Menu::First, "at",    {DisplayId::FirstMenu, SetTarget::FirstMenu}},
        {Menu::First, "AT ",   {DisplayId::FirstMenu, SetTarget::FirstMenu}},
        {Menu::First, "",      {DisplayId::FirstMenu, SetTarget::FirstMenu}},
        {Menu::Third, "OUT",   {DisplayId::OutKindChoice}                  },
        {Menu::Third, "INP1",  {DisplayId::InputTypeChoice}                },
        {Menu::Third, "CT.TY", {DisplayId::CtTypeChoice}                   },
        {Menu::Third, "UNIT",  {DisplayId::UnitChoice}                     },
        {Menu::Third, "DP",    {DisplayId::ThirdMenu, SetTarget::ThirdMenu}},
        {Menu::Third, "CT",    {DisplayId::ThirdMenu, SetTarget::ThirdMenu}},
        {Menu::Third, "L.LIN", {DisplayId::ThirdMenu, SetTarget::ThirdMenu}},
        {Menu::Third, "H.LIN", {DisplayId::ThirdMenu, SetTarget::ThirdMenu}},
        {Menu::Third, "FILT",  {DisplayId::ThirdMenu, SetTarget::ThirdMenu}},
        {Menu::Third, "OUT.A", {DisplayId::ThirdMenu, SetTarget::ThirdMenu}},
        {Menu::Third, "",      {DisplayId::ThirdMenu, SetTarget::ThirdMenu}},
        {Menu::Third, "out",   {DisplayId::ThirdMenu, SetTarget::ThirdMenu}},
        {Menu::Third, "UNITS", {DisplayId::ThirdMenu, SetTarget::ThirdMenu}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string("'") + c.text + "'");
        const auto v = tc::SelectorVisibility(c.menu, U16(c.text));
        // The hidden controls must be listed too. Going from "AT" to "AL1" has to hide AtChoice,
        // which would stay on screen if only the controls to show were returned.
        EXPECT_EQ(All(v), c.menu == Menu::First ? firstControls : thirdControls);
        // Equal sizes prove that no control is listed twice, so none can be both shown and hidden
        // in one result.
        EXPECT_EQ(v.size(), All(v).size());
        EXPECT_EQ(Shown(v), c.shown);
    }
}

// An empty list means no change. "AT" is among the texts because it does switch controls in the
// first menu.
TEST(SelectorVisibility, SecondAndFourthMenusNeverChangeTheirControls) {
    for (Menu menu : {Menu::Second, Menu::Fourth})
        for (const char *text : {"P1", "LOCK", "", "SOFT", "AT"})
            EXPECT_TRUE(tc::SelectorVisibility(menu, U16(text)).empty()) << text;
}

// Every item's value lands in the control that is visible while it is selected: its choice
// list when it has one, else the Display.
TEST(SelectorVisibility, ShowsTheControlEachItemsValueIsRefreshedInto) {
    // Reads the items from tc::kMenus instead of repeating them, so an item added to either menu
    // is covered at once. The Menu value serves as the index into that table.
    for (Menu menu : {Menu::First, Menu::Third}) {
        const tc::MenuTable &m = tc::kMenus[static_cast<int>(menu)];
        for (int i = 0; i < m.count; ++i) {
            const tc::MenuItem &item = m.items[i];
            // An item without a target has no control that its value must land in, so there is
            // nothing to compare.
            if (!item.target)
                continue;
            const std::u16string text(item.text.begin(), item.text.end());
            EXPECT_EQ(Shown(tc::SelectorVisibility(menu, text)).count(*item.target), 1u)
                << item.text;
        }
    }
}

// With the caption at "ENTER", the first and third menus hide the Editor and turn the caption back
// to "SET". With "SET" already there, the Editor is still hidden but no new caption is given.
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
        // Comparing with an optional makes a missing caption fail the check instead of
        // dereferencing an empty value.
        if (c.newCaption)
            EXPECT_EQ(change.caption, std::optional<QString>(QString::fromUtf8(c.newCaption)));
        else
            EXPECT_FALSE(change.caption);
    }
}

} // namespace
