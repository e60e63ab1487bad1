/*
 * Finds a menu's item by the text in its selector and supplies what that item's form needs to show
 * a value. Numeric forms get a divisor from FormDivisor, choice forms get a word from ChoiceText,
 * and each returns nullopt for the other's forms. ChoiceListItems fills the choice lists from the
 * same word tables that ChoiceText reads, so list and display agree on spelling.
 */
#include "panel/menu_items.h"

#include <iterator>
#include <vector>

namespace tc {

namespace {
// The value is the index, so the order carries the meaning: 0 is "K1", 12 is "R1", 28 is "AN5". An
// entry inserted in the middle would shift the text of each later value.
constexpr std::string_view kInputTypes[] = {
    "K1",  "K2",  "K3",  "K4",  "K5",  "K6",  "J1",  "J2",  "J3",  "J4",
    "J5",  "J6",  "R1",  "R2",  "S1",  "S2",  "T1",  "T2",  "PT1", "PT2",
    "PT3", "PT4", "PT5", "PT6", "AN1", "AN2", "AN3", "AN4", "AN5",
};
// Eight entries: 5 gives "5-150"; the list's "5-120" has no value.
constexpr std::string_view kCtTypes[] = {"5-5",   "5-15",  "5-30",  "5-50",
                                         "5-100", "5-150", "5-300", "5-500"};
constexpr std::string_view kUnits[] = {"C", "F", "N"};
constexpr std::string_view kOutKinds[] = {"HERT", "COOL"};
// The switch's list in value order: 0 (and every value but 1) is "NO", 1 is "YES".
constexpr std::string_view kYesNo[] = {"NO", "YES"};

template <size_t N> std::vector<std::string_view> AllOf(const std::string_view (&table)[N]) {
    return {std::begin(table), std::end(table)};
}

template <size_t N>
std::optional<std::string_view> Pick(const std::string_view (&table)[N], int value) {
    // Tests the sign before indexing; a value outside the table gives nullopt, not a neighbouring
    // text.
    if (value < 0 || value >= static_cast<int>(N))
        return std::nullopt;
    return table[value];
}
} // namespace

bool SameText(std::string_view ascii, std::u16string_view text) {
    if (ascii.size() != text.size())
        return false;
    // Going through unsigned char keeps a byte of 0x80 or more from being sign-extended to 0xFF80
    // and up.
    for (size_t i = 0; i < ascii.size(); ++i)
        if (static_cast<char16_t>(static_cast<unsigned char>(ascii[i])) != text[i])
            return false;
    return true;
}

const MenuItem *FindMenuItem(Menu menu, std::u16string_view selectorText) {
    // The enum value is the index, so kMenus has to keep the order of Menu.
    const MenuTable &t = kMenus[static_cast<int>(menu)];
    for (int i = 0; i < t.count; ++i)
        if (SameText(t.items[i].text, selectorText))
            return &t.items[i];
    return nullptr;
}

bool NoReplyRefreshes(Menu menu, std::u16string_view selectorText) {
    const MenuItem *item = FindMenuItem(menu, selectorText);
    return item != nullptr && item->writeRegister != kNoRegister && item->form == TextForm::None;
}

std::optional<int> FormDivisor(TextForm form, uint8_t decimalPoint) {
    switch (form) {
    case TextForm::Plain:
        return 1;
    case TextForm::OneDecimal:
        return 10;
    case TextForm::TwoDecimals:
        return 100;
    case TextForm::DecimalPoint:
        return DecimalPointDivisor(decimalPoint);
    default:
        return std::nullopt;
    }
}

std::optional<std::string_view> ChoiceText(TextForm form, int value) {
    switch (form) {
    case TextForm::YesNo:
        return value == 1 ? std::string_view("YES") : std::string_view("NO");
    case TextForm::InputType:
        return Pick(kInputTypes, value);
    case TextForm::CtType:
        return Pick(kCtTypes, value);
    case TextForm::Unit:
        return Pick(kUnits, value);
    case TextForm::OutKind:
        return Pick(kOutKinds, value);
    default:
        return std::nullopt;
    }
}

std::vector<std::string_view> ChoiceListItems(TextForm form) {
    switch (form) {
    case TextForm::YesNo:
        return AllOf(kYesNo);
    case TextForm::InputType:
        return AllOf(kInputTypes);
    case TextForm::CtType: {
        std::vector<std::string_view> items = AllOf(kCtTypes);
        // From the inserted item on, a list position is one more than its value, so the two are
        // not interchangeable.
        items.insert(items.begin() + kCtTypeListOnlyIndex, kCtTypeListOnlyItem);
        return items;
    }
    case TextForm::Unit:
        return AllOf(kUnits);
    case TextForm::OutKind:
        return AllOf(kOutKinds);
    default:
        return {};
    }
}

} // namespace tc
