/*
 * Decides which typed characters a field takes and finds a field's entry in the filter table.
 */
#include "panel/key_filter.h"

namespace tc {

bool KeyAllowed(char16_t key, int currentLength, char16_t decimalSeparator) {
    if (key == kBackspace)
        return true;
    const bool numeric =
        key == u'-' || key == u'.' || key == decimalSeparator || (key >= u'0' && key <= u'9');
    return numeric && currentLength <= kLongestTypedText;
}

const KeyFilteredField *FindKeyFilteredField(ControlId field) {
    // Variant equality compares the id's type too, so DisplayId::S1 does not match EditorId::S1.
    for (const KeyFilteredField &f : kKeyFilteredFields)
        if (f.field == field)
            return &f;
    return nullptr;
}

} // namespace tc
