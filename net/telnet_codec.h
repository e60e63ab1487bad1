#pragma once
#include "serial/line_settings.h"

#include <QByteArray>
#include <array>
#include <cstdint>

namespace tc {

// The Telnet side of an RFC 2217 connection to a serial device server, without the socket.
//
// Outgoing: greeting() offers binary transmission both ways and the COM-port control option
// (44); lineSettings() sets baud rate, 8 data bits, parity and stop bits; data() escapes every
// 0xFF data byte as IAC IAC. Incoming: take() returns the data bytes and leaves in reply()
// what Telnet asks to be answered (an option this side does not know is refused once, a
// known one agreed once, so two sides never answer each other forever). Subnegotiations the
// server sends (its confirmations, line and modem state) are read and dropped; the last baud
// rate it confirmed is kept. Of a subnegotiation only its first kMaxSubnegotiation bytes are
// held (one more marks it as longer), so a server that never ends one costs no more memory
// than that.
//
// Worked example: 9600 baud, even parity, one stop bit is
//   FF FA 2C 01 00 00 25 80 FF F0   FF FA 2C 02 08 FF F0
//   FF FA 2C 03 03 FF F0            FF FA 2C 04 01 FF F0
class TelnetCodec {
  public:
    static constexpr uint8_t kIac = 255, kSb = 250, kSe = 240;
    static constexpr uint8_t kWill = 251, kWont = 252, kDo = 253, kDont = 254;
    static constexpr uint8_t kBinary = 0, kSuppressGoAhead = 3, kComPort = 44;
    static constexpr int kMaxSubnegotiation = 64;

    QByteArray greeting();
    static QByteArray lineSettings(const LineSettings &settings);
    static QByteArray data(const QByteArray &bytes);

    QByteArray take(const QByteArray &received);
    QByteArray reply();
    // The baud rate the server last confirmed (0: none yet).
    uint32_t confirmedBaud() const { return m_confirmedBaud; }
    // Bytes of an unfinished subnegotiation held (at most kMaxSubnegotiation + 1).
    int subnegotiationHeld() const { return int(m_sub.size()); }
    void reset();

  private:
    enum class State { Data, Iac, Option, Sub, SubIac };
    void answer(uint8_t verb, uint8_t option);
    void hold(char c);
    void subnegotiationEnded();

    State m_state = State::Data;
    uint8_t m_verb = 0;
    QByteArray m_sub;
    QByteArray m_reply;
    // What this side said of each option, so it answers each at most once.
    std::array<uint8_t, 256> m_saidWill{};
    std::array<uint8_t, 256> m_saidDo{};
    uint32_t m_confirmedBaud = 0;
};

} // namespace tc
