/*
 * Filters typed characters for numeric fields, passing backspace before the length test so a full
 * field stays editable.
 */
#include "app/key_rule.h"

namespace {
constexpr char16_t kBackspace = 8;
constexpr int kMaxTypedLength = 6;
} // namespace

bool LocalKeyAllowed(char16_t key, int currentLength) {
    if (key == kBackspace)
        return true;
    const bool numeric = key == u'-' || key == u'.' || (key >= u'0' && key <= u'9');
    return numeric && currentLength < kMaxTypedLength;
}
