#pragma once
#include "serial/serial_link.h"

#include <ostream>

namespace tc {
// Lets GoogleTest print an OpenError by its text instead of its bytes.
inline void PrintTo(OpenError e, std::ostream *os) { *os << '"' << OpenErrorText(e) << '"'; }
} // namespace tc
