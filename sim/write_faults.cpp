/*
 * Picks out single-register write frames with a matching checksum and applies two faults to them:
 * a counted busy refusal and a cap on the stored value.
 */
#include "sim/write_faults.h"

#include "modbus/crc.h"

namespace sim {

namespace {
bool IsSoundWrite(const Bytes &frame) {
    if (frame.size() != 8 || frame[1] != 0x06)
        return false;
    const uint16_t crc = ModbusCrc16(frame.data(), 6);
    return frame[6] == (crc >> 8) && frame[7] == (crc & 0xFF);
}
} // namespace

bool TakeBusyWrite(const Bytes &frame, uint8_t station, FaultSettings &faults) {
    if (faults.busyWrites <= 0 || !IsSoundWrite(frame) || frame[0] != station)
        return false;
    --faults.busyWrites;
    return true;
}

void ClampWrite(const Bytes &frame, const FaultSettings &faults, ControllerModel &model) {
    if (faults.clampRegister < 0 || !IsSoundWrite(frame))
        return;
    const int address = frame[2] << 8 | frame[3];
    // Read as signed, so 0xFFF6 is -10 and stays under a clampMax of 100 instead of counting as
    // 65526.
    const auto value = static_cast<int16_t>(frame[4] << 8 | frame[5]);
    if (address == faults.clampRegister && value > faults.clampMax)
        model.set(address, static_cast<uint16_t>(static_cast<int16_t>(faults.clampMax)));
}

} // namespace sim
