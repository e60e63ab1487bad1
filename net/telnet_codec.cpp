/*
 * Translates between plain serial data and a Telnet stream with COM-port control. Received bytes
 * go through take(), a byte-by-byte state machine that returns the data, hands option requests to
 * answer() and finished subnegotiations to subnegotiationEnded(). Answers gather in m_reply, so
 * the caller fetches reply() after take() and sends what it gets. greeting() and answer() share
 * the record of what was said, which keeps an agreed option from being answered again.
 */
#include "net/telnet_codec.h"

namespace tc {
namespace {

// COM-port control commands (client to server; the server answers with the code + 100).
constexpr uint8_t kSetBaud = 1, kSetDataSize = 2, kSetParity = 3, kSetStopSize = 4;

uint8_t ParityCode(Parity p) {
    switch (p) {
    case Parity::None:
        return 1;
    case Parity::Odd:
        return 2;
    case Parity::Even:
        return 3;
    case Parity::Mark:
        return 4;
    case Parity::Space:
        return 5;
    }
    return 1;
}

bool Known(uint8_t option) {
    return option == TelnetCodec::kBinary || option == TelnetCodec::kSuppressGoAhead ||
           option == TelnetCodec::kComPort;
}

void AppendSub(QByteArray &out, uint8_t command, const QByteArray &value) {
    out.append(char(TelnetCodec::kIac)).append(char(TelnetCodec::kSb));
    out.append(char(TelnetCodec::kComPort)).append(char(command));
    // The value is escaped like data, since a baud byte of 0xFF would otherwise read as the start
    // of a command: 65280 baud is 00 00 FF 00 and goes out as 00 00 FF FF 00.
    out.append(TelnetCodec::data(value));
    out.append(char(TelnetCodec::kIac)).append(char(TelnetCodec::kSe));
}

} // namespace

QByteArray TelnetCodec::greeting() {
    QByteArray out;
    for (const uint8_t option : {kBinary, kSuppressGoAhead, kComPort}) {
        out.append(char(kIac)).append(char(kWill)).append(char(option));
        // Noted as said, so a server's DO for the same option finds nothing new and draws no
        // second WILL.
        m_saidWill[option] = kWill;
    }
    for (const uint8_t option : {kBinary, kSuppressGoAhead}) {
        out.append(char(kIac)).append(char(kDo)).append(char(option));
        m_saidDo[option] = kDo;
    }
    return out;
}

QByteArray TelnetCodec::lineSettings(const LineSettings &s) {
    QByteArray out;
    const uint32_t b = s.baud;
    const char baud[4] = {char(b >> 24), char(b >> 16 & 0xFF), char(b >> 8 & 0xFF), char(b & 0xFF)};
    AppendSub(out, kSetBaud, QByteArray(baud, 4));
    AppendSub(out, kSetDataSize, QByteArray(1, char(8)));
    AppendSub(out, kSetParity, QByteArray(1, char(ParityCode(s.parity))));
    AppendSub(out, kSetStopSize, QByteArray(1, char(s.stopBits == StopBits::Two ? 2 : 1)));
    return out;
}

QByteArray TelnetCodec::data(const QByteArray &bytes) {
    QByteArray out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        out.append(c);
        if (uint8_t(c) == kIac)
            out.append(c);
    }
    return out;
}

QByteArray TelnetCodec::take(const QByteArray &received) {
    QByteArray out;
    // m_state outlives the call, so a sequence may be split anywhere between two chunks: FF at the
    // end of one and FF at the start of the next give a single 0xFF.
    for (const char c : received) {
        const uint8_t b = uint8_t(c);
        switch (m_state) {
        case State::Data:
            if (b == kIac)
                m_state = State::Iac;
            else
                out.append(c);
            break;
        case State::Iac:
            if (b == kIac) {
                out.append(c);
                m_state = State::Data;
            } else if (b == kWill || b == kWont || b == kDo || b == kDont) {
                m_verb = b;
                m_state = State::Option;
            } else if (b == kSb) {
                m_sub.clear();
                m_state = State::Sub;
            } else {
                m_state = State::Data; // NOP, GA and the like: nothing to do
            }
            break;
        case State::Option:
            answer(m_verb, b);
            m_state = State::Data;
            break;
        case State::Sub:
            if (b == kIac)
                m_state = State::SubIac;
            else
                hold(c);
            break;
        case State::SubIac:
            if (b == kSe) {
                subnegotiationEnded();
                m_state = State::Data;
            } else {
                hold(c); // IAC IAC inside: one 0xFF
                m_state = State::Sub;
            }
            break;
        }
    }
    return out;
}

void TelnetCodec::answer(uint8_t verb, uint8_t option) {
    auto say = [this](uint8_t v, uint8_t o) {
        m_reply.append(char(kIac)).append(char(v)).append(char(o));
    };
    if (verb == kDo || verb == kDont) {
        const uint8_t wanted = verb == kDo && Known(option) ? kWill : kWont;
        // Only a change is spoken: a DO after our WILL is silent, a DONT after it gets one WONT,
        // and a repeated DONT nothing.
        if (m_saidWill[option] != wanted) {
            m_saidWill[option] = wanted;
            say(wanted, option);
        }
    } else {
        const uint8_t wanted = verb == kWill && Known(option) ? kDo : kDont;
        if (m_saidDo[option] != wanted) {
            m_saidDo[option] = wanted;
            say(wanted, option);
        }
    }
}

void TelnetCodec::hold(char c) {
    // Longer than anything this side reads: counted as one byte too many, so it matches none.
    if (m_sub.size() <= kMaxSubnegotiation)
        m_sub.append(c);
}

void TelnetCodec::subnegotiationEnded() {
    // Six bytes are the option, the command and a four-byte rate: 2C 65 00 00 25 80 confirms 9600.
    if (m_sub.size() == 6 && uint8_t(m_sub[0]) == kComPort && uint8_t(m_sub[1]) == 100 + kSetBaud) {
        // Through uint8_t first, or a byte such as 0x80 could widen as a negative char and set the
        // higher bits.
        const auto u = [this](int i) { return uint32_t(uint8_t(m_sub[i])); };
        m_confirmedBaud = u(2) << 24 | u(3) << 16 | u(4) << 8 | u(5);
    }
}

QByteArray TelnetCodec::reply() {
    QByteArray out;
    // The swap empties m_reply, so each answer is handed out once.
    out.swap(m_reply);
    return out;
}

// Forgets a half-read sequence, unsent answers and the options said, as a new connection needs.
void TelnetCodec::reset() { *this = TelnetCodec{}; }

} // namespace tc
