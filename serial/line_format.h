#pragma once
#include "serial/serial_link.h"

#include <QString>
#include <optional>
#include <string_view>

namespace tc {

// The frame-format list's items. Every format has 8 data bits; "8_N_2" has no parity and two
// stop bits, as the Modbus serial line standard asks of a line without parity.
struct LineFormat {
    std::string_view text;
    Parity parity;
    StopBits stopBits;
};
// The baud rates the rate list offers; any other typed rate is tried as typed.
inline constexpr uint32_t kListedBaudRates[] = {4800, 9600, 19200, 38400};

inline constexpr LineFormat kLineFormats[] = {
    {"8_N_2", Parity::None, StopBits::Two},
    {"8_E_1", Parity::Even, StopBits::One},
    {"8_O_1", Parity::Odd,  StopBits::One},
};

// The format whose item equals the text exactly (case included); none for any other text,
// which leaves the line as it is.
std::optional<LineFormat> LineFormatFromText(const QString &text);

} // namespace tc
