#pragma once
#include "monitor/register_image.h"
#include "panel/control_ids.h"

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

inline constexpr int kNoRegister = -1;

struct MenuItem {
    std::string_view text; // the selector's item, compared exactly and with case
    FieldRef field;        // the value shown
    TextForm form;
    std::optional<DisplayId> target; // the Display or choice list that shows it; none: none
    int writeRegister; // register a second SET press writes; kNoRegister: nothing sent
};

enum class Menu { First, Second, Third, Fourth };
inline constexpr int kMenuCount = 4;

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

// Items in the selectors' list order.
inline constexpr MenuItem kFirstMenu[] = {
    {"OUTL", Scaled(&R::OUTLScaled), TextForm::OneDecimal,   DisplayId::FirstMenu, kNoRegister},
    {"AT",   Raw(&R::AT),            TextForm::YesNo,        DisplayId::AtChoice,  kNoRegister},
    {"AL1",  Scaled(&R::AL1Scaled),  TextForm::DecimalPoint, DisplayId::FirstMenu, 4          },
    {"CURR", Scaled(&R::CURRScaled), TextForm::OneDecimal,   DisplayId::FirstMenu, 5          },
    {"AL2",  Scaled(&R::AL2Scaled),  TextForm::DecimalPoint, DisplayId::FirstMenu, 6          },
    {"AL3",  Scaled(&R::AL3Scaled),  TextForm::DecimalPoint, DisplayId::FirstMenu, 7          },
};

inline constexpr MenuItem kSecondMenu[] = {
    {"P1",   Raw(&R::P1),            TextForm::Plain,        DisplayId::SecondMenu, 8          },
    {"I1",   Raw(&R::I1),            TextForm::Plain,        DisplayId::SecondMenu, 9          },
    {"D1",   Raw(&R::D1),            TextForm::Plain,        DisplayId::SecondMenu, 10         },
    {"ATVL", Scaled(&R::ATVLScaled), TextForm::DecimalPoint, DisplayId::SecondMenu, 11         },
    {"CYT1", Raw(&R::CYT1),          TextForm::Plain,        DisplayId::SecondMenu, 12         },
    {"HYS1", Scaled(&R::HYS1Scaled), TextForm::DecimalPoint, DisplayId::SecondMenu, 13         },
    {"P2",   Raw(&R::P2),            TextForm::Plain,        DisplayId::SecondMenu, 14         },
    {"I2",   Raw(&R::I2),            TextForm::Plain,        DisplayId::SecondMenu, 15         },
    {"D2",   Raw(&R::D2),            TextForm::Plain,        DisplayId::SecondMenu, 16         },
    {"CYT2", Raw(&R::CYT2),          TextForm::Plain,        DisplayId::SecondMenu, 17         },
    {"HYS2", Scaled(&R::HYS2Scaled), TextForm::DecimalPoint, DisplayId::SecondMenu, 18         },
    {"P3",   Raw(&R::P3),            TextForm::Plain,        DisplayId::SecondMenu, 19         },
    {"I3",   Raw(&R::I3),            TextForm::Plain,        DisplayId::SecondMenu, 20         },
    {"D3",   Raw(&R::D3),            TextForm::Plain,        DisplayId::SecondMenu, 21         },
    {"CYT3", Raw(&R::CYT3),          TextForm::Plain,        DisplayId::SecondMenu, 22         },
    {"HYS3", Scaled(&R::HYS3Scaled), TextForm::DecimalPoint, DisplayId::SecondMenu, 23         },
    {"PID",  Raw(&R::PID),           TextForm::Plain,        DisplayId::SecondMenu, 24         },
    {"LOCK", {},                     TextForm::None,         std::nullopt,          kNoRegister},
    {"",     {},                     TextForm::None,         std::nullopt,          kNoRegister},
};

inline constexpr MenuItem kThirdMenu[] = {
    {"INP1",  Byte(&R::INP1),         TextForm::InputType, DisplayId::InputTypeChoice, kNoRegister},
    {"DP",    Byte(&R::DecimalPoint), TextForm::Plain,     DisplayId::ThirdMenu,       26         },
    {"CT",    Byte(&R::CT),           TextForm::Plain,     DisplayId::ThirdMenu,       27         },
    {"CT.TY", Byte(&R::CT_TY),        TextForm::CtType,    DisplayId::CtTypeChoice,    28         },
    {"UNIT",  Byte(&R::UNIT),         TextForm::Unit,      DisplayId::UnitChoice,      29         },
    {"L.LIN", {},                     TextForm::None,      std::nullopt,               30         },
    {"H.LIN", {},                     TextForm::None,      std::nullopt,               31         },
    {"OUT",   Raw(&R::OUT),           TextForm::OutKind,   DisplayId::OutKindChoice,   32         },
    {"FILT",  Raw(&R::FILT),          TextForm::Plain,     DisplayId::ThirdMenu,       33         },
    {"OUT.A", {},                     TextForm::None,      std::nullopt,               kNoRegister},
    {"",      {},                     TextForm::None,      std::nullopt,               kNoRegister},
};

inline constexpr MenuItem kFourthMenu[] = {
    {"SOFT",  Scaled(&R::SOFTScaled),  TextForm::OneDecimal,   DisplayId::FourthMenu, 34},
    {"L.OUT", Scaled(&R::L_OUTScaled), TextForm::OneDecimal,   DisplayId::FourthMenu, 35},
    {"H.OUT", Scaled(&R::H_OUTScaled), TextForm::OneDecimal,   DisplayId::FourthMenu, 36},
    {"ALD1",  Raw(&R::ALD1),           TextForm::Plain,        DisplayId::FourthMenu, 37},
    {"ALT1",  Scaled(&R::ALT1Scaled),  TextForm::TwoDecimals,  DisplayId::FourthMenu, 38},
    {"ALD2",  Raw(&R::ALD2),           TextForm::Plain,        DisplayId::FourthMenu, 39},
    {"ALT2",  Scaled(&R::ALT2Scaled),  TextForm::TwoDecimals,  DisplayId::FourthMenu, 40},
    {"ALD3",  Raw(&R::ALD3),           TextForm::Plain,        DisplayId::FourthMenu, 41},
    {"ALT3",  Scaled(&R::ALT3Scaled),  TextForm::TwoDecimals,  DisplayId::FourthMenu, 42},
    {"RU.CY", Raw(&R::RU_CY),          TextForm::Plain,        DisplayId::FourthMenu, 43},
    {"PVOF",  Scaled(&R::PVOFScaled),  TextForm::DecimalPoint, DisplayId::FourthMenu, 44},
    {"L.PVR", Scaled(&R::L_PVRScaled), TextForm::OneDecimal,   DisplayId::FourthMenu, 45},
    {"H.PVR", Scaled(&R::H_PVRScaled), TextForm::OneDecimal,   DisplayId::FourthMenu, 46},
};

struct MenuTable {
    const MenuItem *items;
    int count;
};
inline constexpr MenuTable kMenus[kMenuCount] = {
    {kFirstMenu,  static_cast<int>(std::size(kFirstMenu)) },
    {kSecondMenu, static_cast<int>(std::size(kSecondMenu))},
    {kThirdMenu,  static_cast<int>(std::size(kThirdMenu)) },
    {kFourthMenu, static_cast<int>(std::size(kFourthMenu))},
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
