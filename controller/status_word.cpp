/*
 * Reduces a status word to one error text.
 */
#include "controller/status_word.h"

namespace tc {

std::string_view StatusErrorText(uint16_t status) {
    if (status & kRamFault.mask)
        return kRamFault.text;
    std::string_view error;
    // No early exit: later matches overwrite earlier ones, so 0x0018 gives "AdcF".
    for (const ErrorText &e : kErrorTexts)
        if (status & e.mask)
            error = e.text;
    return error;
}

} // namespace tc
