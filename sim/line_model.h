#pragma once
#include "sim/rtu_slave.h"

#include <cstdint>
#include <string>

namespace sim {

// One side's line setting: baud rate and format ("8_N_2", "8_E_1" or "8_O_1").
struct LineSide {
    uint32_t baud = 9600;
    std::string format = "8_N_2";
};

enum class LineMatch {
    Same,        // the controller reads the request and the master its reply
    OtherFormat, // same baud rate, other parity or stop bits
    OtherBaud,   // another baud rate: the controller reads no frame at all
};

LineMatch MatchLine(const LineSide &controller, const LineSide &master);

// The reply as the master's receiver delivers it when the controller sends at its own setting.
// At the same baud rate the data bits arrive intact, but the bit after them (the parity bit,
// or the first stop bit of 8_N_2) is read against the master's own format: where it differs,
// the byte has a parity or framing error and the driver delivers it as 0x00. 8_E_1 against
// 8_O_1 spoils every byte; 8_N_2 against 8_E_1 every byte with an even number of ones (its
// even parity bit is 0 where the master wants a stop bit of 1), so the CRC fails.
// The controller's receiver is taken as lenient (it reads the data bits and answers), as many
// controllers are. Another baud rate gives no reply: returns empty.
Bytes AsReceived(const Bytes &reply, const LineSide &controller, const LineSide &master);

// The master's format as far as a pseudo-terminal shows it: its stop bits stick, its parity
// does not. Two stop bits are 8_N_2. One stop bit is taken as the controller's own format when
// that has one stop bit, else as 8_E_1; otherFormat says the master's parity differs from the
// controller's (8_E_1 and 8_O_1 swap; 8_N_2 becomes 8_E_1).
std::string MasterFormat(const std::string &controllerFormat, bool twoStopBits, bool otherFormat);

} // namespace sim
