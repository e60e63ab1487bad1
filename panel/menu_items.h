#pragma once
#include "controller/register_image.h"
#include "panel/control_ids.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tc {

// How a menu item's value is shown. The divisor of a numeric form is also the factor applied
// to a number typed for that item, so that a SET/ENTER round trip writes back the register's
// own value.
enum class TextForm {
    Plain,        // shortest decimal form, cut to 7 characters; divisor 1
    OneDecimal,   // "0.0"; divisor 10
    TwoDecimals,  // "0.00"; divisor 100
    DecimalPoint, // one decimal when DecimalPoint is 1, else plain; divisor 10 or 1
    YesNo,        // "YES" when the value is 1, "NO" otherwise
    InputType,    // 0..28 -> "K1" .. "AN5"
    CtType,       // 0..7 -> "5-5" .. "5-500"
    Unit,         // 0..2 -> "C", "F", "N"
    OutKind,      // 0..1 -> "HERT", "COOL"
    None,         // not refreshed
};

// Where an item's value comes from: exactly one of the three pointers is set, or none.
struct FieldRef {
    int16_t TRegisterImage::*raw = nullptr;
    uint8_t TRegisterImage::*byte = nullptr;
    double TRegisterImage::*scaled = nullptr;
};

struct MenuItem {
    std::string_view text; // the selector's item, compared exactly and with case
    FieldRef field;        // the value shown
    TextForm form;
    std::optional<DisplayId> target; // the Display or choice list that shows it; none: none
    int writeRegister; // register a second SET press writes; kNoRegister: nothing sent
};

// The controls of one menu panel besides its selector (which the window binds by Menu).
struct MenuControls {
    DisplayId display;
    EditorId editor;
    SetTarget setButton;
};
inline constexpr MenuControls kMenuControls[kMenuCount] = {
    {DisplayId::FirstMenu,  EditorId::FirstMenu,  SetTarget::FirstMenu },
    {DisplayId::SecondMenu, EditorId::SecondMenu, SetTarget::SecondMenu},
    {DisplayId::ThirdMenu,  EditorId::ThirdMenu,  SetTarget::ThirdMenu },
    {DisplayId::FourthMenu, EditorId::FourthMenu, SetTarget::FourthMenu},
};

using R = TRegisterImage;
constexpr FieldRef Raw(int16_t R::*f) { return {f, nullptr, nullptr}; }
constexpr FieldRef Byte(uint8_t R::*f) { return {nullptr, f, nullptr}; }
constexpr FieldRef Scaled(double R::*f) { return {nullptr, nullptr, f}; }

namespace derive {
constexpr TextForm FormOf(const RegisterItem &i) {
    if (i.raw == nullptr && i.byte == nullptr)
        return TextForm::None;
    switch (i.choice) {
    case Choice::YesNo:
        return TextForm::YesNo;
    case Choice::InputType:
        return TextForm::InputType;
    case Choice::CtType:
        return TextForm::CtType;
    case Choice::Unit:
        return TextForm::Unit;
    case Choice::OutKind:
        return TextForm::OutKind;
    case Choice::None:
        break;
    }
    switch (i.scale) {
    case Scale::Ten:
        return TextForm::OneDecimal;
    case Scale::Hundred:
        return TextForm::TwoDecimals;
    case Scale::DecimalPoint:
        return TextForm::DecimalPoint;
    case Scale::None:
        break;
    }
    return TextForm::Plain;
}
// A choice item shows in its drop-down, any other value in its menu's Display.
constexpr std::optional<DisplayId> TargetOf(const RegisterItem &i, Menu m) {
    switch (i.choice) {
    case Choice::YesNo:
        return DisplayId::AtChoice;
    case Choice::InputType:
        return DisplayId::InputTypeChoice;
    case Choice::CtType:
        return DisplayId::CtTypeChoice;
    case Choice::Unit:
        return DisplayId::UnitChoice;
    case Choice::OutKind:
        return DisplayId::OutKindChoice;
    case Choice::None:
        break;
    }
    if (FormOf(i) == TextForm::None)
        return std::nullopt;
    return kMenuControls[static_cast<int>(m)].display;
}
constexpr MenuItem MenuItemOf(const RegisterItem &i, Menu m) {
    const FieldRef field = i.scaledCopy != nullptr ? Scaled(i.scaledCopy)
                           : i.raw != nullptr      ? Raw(i.raw)
                           : i.byte != nullptr     ? Byte(i.byte)
                                                   : FieldRef{};
    return {i.name, field, FormOf(i), TargetOf(i, m), i.writeRegister};
}
constexpr size_t CountIn(Menu m) {
    size_t n = 0;
    for (const RegisterItem &i : kRegisterTable)
        n += i.menu == m ? 1 : 0;
    return n;
}
template <Menu M> constexpr std::array<MenuItem, CountIn(M)> MenuOf() {
    std::array<MenuItem, CountIn(M)> out{};
    size_t n = 0;
    for (const RegisterItem &i : kRegisterTable)
        if (i.menu == M)
            out[n++] = MenuItemOf(i, M);
    return out;
}
} // namespace derive

// Items in the selectors' list order, from the register table.
inline constexpr auto kFirstMenu = derive::MenuOf<Menu::First>();
inline constexpr auto kSecondMenu = derive::MenuOf<Menu::Second>();
inline constexpr auto kThirdMenu = derive::MenuOf<Menu::Third>();
inline constexpr auto kFourthMenu = derive::MenuOf<Menu::Fourth>();

struct MenuTable {
    const MenuItem *items;
    int count;
};
inline constexpr MenuTable kMenus[kMenuCount] = {
    {kFirstMenu.data(),  static_cast<int>(kFirstMenu.size()) },
    {kSecondMenu.data(), static_cast<int>(kSecondMenu.size())},
    {kThirdMenu.data(),  static_cast<int>(kThirdMenu.size()) },
    {kFourthMenu.data(), static_cast<int>(kFourthMenu.size())},
};

// Whether a table text (ASCII) equals a control's text exactly, case included.
bool SameText(std::string_view ascii, std::u16string_view text);

// The item whose text equals the selector's text exactly, or none.
const MenuItem *FindMenuItem(Menu menu, std::u16string_view selectorText);

// Whether the text names an item with a register whose value no reply carries ("L.LIN",
// "H.LIN"): its menu's Display keeps whatever the previous item left there.
bool NoReplyRefreshes(Menu menu, std::u16string_view selectorText);

// Divisor with which a numeric form shows a register, at the given decimal point; none for
// the choice forms and items without a value.
std::optional<int> FormDivisor(TextForm form, uint8_t decimalPoint);

// Lookup tables of the choice forms: the text for a value, or none outside the table.
std::optional<std::string_view> ChoiceText(TextForm form, int value);

// The CT.TY list holds one item that no register value gives: "5-120", between "5-100"
// (value 4) and "5-150" (value 5). It stays in the list as the operator knows it.
inline constexpr std::string_view kCtTypeListOnlyItem = "5-120";
inline constexpr int kCtTypeListOnlyIndex = 5;

// The items of a choice form's drop-down, in list order: the value texts of ChoiceText in
// value order, and for CT.TY the list-only item at its place.
std::vector<std::string_view> ChoiceListItems(TextForm form);

} // namespace tc
