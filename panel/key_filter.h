#pragma once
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

struct KeyFilteredField {
    std::string_view field;
    std::string_view handler; // all handlers apply the same rule to their own field's text
};

inline constexpr KeyFilteredField kKeyFilteredFields[] = {
    {"Memo1",  "Memo1KeyPress" },
    {"Memo2",  "Memo1KeyPress" },
    {"Memo6",  "Memo1KeyPress" },
    {"Memo9",  "Memo1KeyPress" },
    {"Memo11", "Memo1KeyPress" },
    {"Memo12", "Memo1KeyPress" },
    {"Memo13", "Memo1KeyPress" },
    {"Memo15", "Memo1KeyPress" },
    {"Memo17", "Memo1KeyPress" },
    {"Memo18", "Memo1KeyPress" },
    {"Memo21", "Memo1KeyPress" },
    {"Memo23", "Memo1KeyPress" },
    {"Memo24", "Memo1KeyPress" },
    {"Memo27", "Memo1KeyPress" },
    {"Memo29", "Memo1KeyPress" },
    {"Memo30", "Memo1KeyPress" },
    {"Memo33", "Memo1KeyPress" },
    {"Memo36", "Memo1KeyPress" },
    {"Memo37", "Memo1KeyPress" },
    {"Memo39", "Memo1KeyPress" },
    {"Memo42", "Memo1KeyPress" },
    {"Memo43", "Memo1KeyPress" },
    {"Memo45", "Memo1KeyPress" },
    {"Memo48", "Memo1KeyPress" },
    {"Memo49", "Memo1KeyPress" },
    {"Memo51", "Memo1KeyPress" },
    {"Memo54", "Memo1KeyPress" },
    {"Memo55", "Memo1KeyPress" },
    {"Memo57", "Memo1KeyPress" },
    {"Memo60", "Memo1KeyPress" },
    {"Memo61", "Memo1KeyPress" },
    {"Memo4",  "Memo4KeyPress" },
    {"Memo5",  "Memo5KeyPress" },
    {"Memo8",  "Memo8KeyPress" },
    {"Memo10", "Memo10KeyPress"},
};
static_assert(std::size(kKeyFilteredFields) == 35);

// The handler a field's key presses go to, or none for a field without the filter.
const KeyFilteredField *FindKeyFilteredField(std::string_view field);

} // namespace tc
