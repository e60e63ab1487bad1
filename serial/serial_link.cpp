/*
 * Maps each open error to a fixed English phrase; the strings are literals, so the pointer stays
 * valid and the caller frees nothing.
 */
#include "serial/serial_link.h"

namespace tc {

const char *OpenErrorText(OpenError e) {
    switch (e) {
    case OpenError::None:
        return "no error";
    case OpenError::AlreadyOpen:
        return "the port is already open";
    case OpenError::NotFound:
        return "no such serial device";
    case OpenError::PermissionDenied:
        return "no permission to open the serial device";
    case OpenError::Busy:
        return "the serial device is in use by another program";
    case OpenError::SetupFailed:
        return "the serial device could not be prepared";
    }
    // Reached only by a value that is none of the enumerators, such as a cast integer.
    return "unknown error";
}

} // namespace tc

#include "moc_serial_link.cpp"
