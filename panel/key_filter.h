#pragma once
#include "panel/control_ids.h"

#include <iterator>
#include <string_view>

namespace tc {

inline constexpr char16_t kBackspace = 8;
// A field takes typed characters while its whole text is at most this long.
inline constexpr int kLongestTypedText = 5;

// Whether a typed character reaches a filtered field holding currentLength characters:
// backspace always; "-", ".", the system's decimal separator (decimalSeparator: "," on a
// decimal-comma desktop) and "0".."9" while the text is 5 characters or shorter (so a field
// fills to 6); everything else, Enter, space and letters included, never. The number's form is
// not checked here: "1-.2-" can be typed, and is rejected when the edit completes, as is "25.5"
// on a decimal-comma desktop, where entry reads "25,5".
bool KeyAllowed(char16_t key, int currentLength, char16_t decimalSeparator = u'.');

// The window's key handlers; all apply the same rule to their own field's text.
enum class KeyHandler {
    Memo1KeyPress,
    Memo4KeyPress,
    Memo5KeyPress,
    Memo8KeyPress,
    Memo10KeyPress,
};

struct KeyFilteredField {
    ControlId field;
    KeyHandler handler;
};

inline constexpr KeyFilteredField kKeyFilteredFields[] = {
    {EditorId::Sv,          KeyHandler::Memo1KeyPress },
    {DisplayId::FirstMenu,  KeyHandler::Memo1KeyPress },
    {DisplayId::SecondMenu, KeyHandler::Memo1KeyPress },
    {DisplayId::ThirdMenu,  KeyHandler::Memo1KeyPress },
    {DisplayId::FourthMenu, KeyHandler::Memo1KeyPress },
    {DisplayId::RawSv,      KeyHandler::Memo1KeyPress },
    {DisplayId::LastReply,  KeyHandler::Memo1KeyPress },
    {EditorId::S1,          KeyHandler::Memo1KeyPress },
    {EditorId::T1,          KeyHandler::Memo1KeyPress },
    {EditorId::O1,          KeyHandler::Memo1KeyPress },
    {EditorId::S2,          KeyHandler::Memo1KeyPress },
    {EditorId::T2,          KeyHandler::Memo1KeyPress },
    {EditorId::O2,          KeyHandler::Memo1KeyPress },
    {EditorId::S3,          KeyHandler::Memo1KeyPress },
    {EditorId::T3,          KeyHandler::Memo1KeyPress },
    {EditorId::O3,          KeyHandler::Memo1KeyPress },
    {EditorId::S4,          KeyHandler::Memo1KeyPress },
    {EditorId::T4,          KeyHandler::Memo1KeyPress },
    {EditorId::O4,          KeyHandler::Memo1KeyPress },
    {EditorId::S5,          KeyHandler::Memo1KeyPress },
    {EditorId::T5,          KeyHandler::Memo1KeyPress },
    {EditorId::O5,          KeyHandler::Memo1KeyPress },
    {EditorId::S6,          KeyHandler::Memo1KeyPress },
    {EditorId::T6,          KeyHandler::Memo1KeyPress },
    {EditorId::O6,          KeyHandler::Memo1KeyPress },
    {EditorId::S7,          KeyHandler::Memo1KeyPress },
    {EditorId::T7,          KeyHandler::Memo1KeyPress },
    {EditorId::O7,          KeyHandler::Memo1KeyPress },
    {EditorId::S8,          KeyHandler::Memo1KeyPress },
    {EditorId::T8,          KeyHandler::Memo1KeyPress },
    {EditorId::O8,          KeyHandler::Memo1KeyPress },
    {EditorId::FirstMenu,   KeyHandler::Memo4KeyPress },
    {EditorId::SecondMenu,  KeyHandler::Memo5KeyPress },
    {EditorId::ThirdMenu,   KeyHandler::Memo8KeyPress },
    {EditorId::FourthMenu,  KeyHandler::Memo10KeyPress},
};
static_assert(std::size(kKeyFilteredFields) == 35);

// The handler a field's key presses go to, or none for a field without the filter.
const KeyFilteredField *FindKeyFilteredField(ControlId field);

} // namespace tc
