/*
 * Works out what a master receives when its line setting may differ from the controller's. The
 * settings are compared first, and only a difference in format alone calls for a check byte by
 * byte.
 */
#include "sim/line_model.h"

namespace sim {
namespace {

// The bit that follows the 8 data bits on the line, as sent in format.
int NinthBit(const std::string &format, uint8_t byte) {
    // For 0x03, with two ones, even parity sends 0, odd parity 1.
    const int ones = __builtin_popcount(byte);
    if (format == "8_E_1")
        return ones % 2;
    if (format == "8_O_1")
        return 1 - ones % 2;
    return 1; // 8_N_2: the first stop bit
}

} // namespace

LineMatch MatchLine(const LineSide &controller, const LineSide &master) {
    if (controller.baud != master.baud)
        return LineMatch::OtherBaud;
    return controller.format == master.format ? LineMatch::Same : LineMatch::OtherFormat;
}

Bytes AsReceived(const Bytes &reply, const LineSide &controller, const LineSide &master) {
    switch (MatchLine(controller, master)) {
    case LineMatch::Same:
        return reply;
    case LineMatch::OtherBaud:
        return {};
    case LineMatch::OtherFormat:
        break;
    }
    Bytes out = reply;
    // Between 8_N_2 and 8_O_1, 0x01 is spoiled but 0x03 survives, as both sides expect a 1 after
    // it.
    for (uint8_t &b : out)
        if (NinthBit(controller.format, b) != NinthBit(master.format, b))
            b = 0x00;
    return out;
}

std::string MasterFormat(const std::string &controllerFormat, bool twoStopBits, bool otherFormat) {
    // Tested first, so it overrides the stop bits.
    if (otherFormat)
        return controllerFormat == "8_E_1" ? "8_O_1" : "8_E_1";
    if (twoStopBits)
        return "8_N_2";
    return controllerFormat == "8_N_2" ? "8_E_1" : controllerFormat;
}

} // namespace sim
