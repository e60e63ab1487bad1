/*
 * Stores the line settings and refuses every transmission, whatever bytes are passed.
 */
#include "app/null_serial_link.h"

namespace tc {

void NullSerialLink::setFormat(Parity parity, StopBits stopBits) {
    m_parity = parity;
    m_stopBits = stopBits;
}

bool NullSerialLink::transmit(const uint8_t *, uint16_t) { return false; }

} // namespace tc
