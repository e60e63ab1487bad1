#include "net/mbap_codec.h"

#include "modbus/crc.h"

namespace tc {
namespace {

uint16_t Get2(const QByteArray &b, int at) {
    return uint16_t(uint8_t(b[at]) << 8 | uint8_t(b[at + 1]));
}

void Put2(QByteArray &b, uint16_t v) { b.append(char(v >> 8)).append(char(v & 0xFF)); }

// A length field larger than this is no reply of a Modbus station (unit id + 253-byte PDU):
// the stream has lost its frame boundaries.
constexpr uint16_t kMaxLengthField = 254;

} // namespace

QByteArray MbapCodec::Request(const QByteArray &rtuFrame, uint16_t transaction) {
    if (rtuFrame.size() < 4)
        return {};
    const QByteArray unitAndPdu = rtuFrame.left(rtuFrame.size() - 2);
    QByteArray out;
    Put2(out, transaction);
    Put2(out, 0);
    Put2(out, uint16_t(unitAndPdu.size()));
    out.append(unitAndPdu);
    return out;
}

std::vector<MbapCodec::Reply> MbapCodec::take(const QByteArray &received) {
    std::vector<Reply> out;
    if (m_lost)
        return out;
    m_pending.append(received);
    while (m_pending.size() >= kMbapHeaderBytes) {
        const uint16_t length = Get2(m_pending, 4);
        if (length < 2 || length > kMaxLengthField || Get2(m_pending, 2) != 0) {
            // No way to find the next header in a broken stream: drop it until the next request.
            m_pending.clear();
            m_lost = true;
            ++m_dropped;
            break;
        }
        const int total = 6 + length;
        if (m_pending.size() < total)
            break;
        const QByteArray wire = m_pending.left(total);
        m_pending.remove(0, total);
        if (Get2(wire, 0) != m_transaction) {
            ++m_dropped;
            continue;
        }
        QByteArray rtu = wire.mid(6);
        const uint16_t crc =
            ModbusCrc16(reinterpret_cast<const uint8_t *>(rtu.constData()), int32_t(rtu.size()));
        rtu.append(char(crc >> 8)).append(char(crc & 0xFF));
        out.push_back(Reply{rtu, wire});
    }
    return out;
}

void MbapCodec::reset() {
    m_pending.clear();
    m_lost = false;
    m_dropped = 0;
}

} // namespace tc
