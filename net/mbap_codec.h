#pragma once
#include <QByteArray>
#include <cstdint>
#include <vector>

namespace tc {

// Modbus TCP framing for a gateway to the controller's RTU line, without the socket. A request
// is the panel's RTU frame with its CRC taken off and the MBAP header put in front:
//   transaction id (2), protocol 0 (2), length of unit id + PDU (2), unit id = station (1), PDU
// e.g. the read 01 03 00 14 00 14 45 C1 with transaction 7 is
//   00 07 00 00 00 06 01 03 00 14 00 14.
// Replies are read from the stream by their length field, so a segment never splits or merges
// them; each one whose transaction id is the one last sent becomes the RTU frame the line
// master checks (unit id, PDU, CRC appended). One with another id (the late reply to a request
// given up) is counted and dropped. A header no reply has (another protocol id, a length field
// below 2 or above 254) means the stream has lost its frame boundaries: everything from there
// to the next request sent is dropped, however the segments cut it, so that a segment that
// happens to start with something like a header is not taken for a reply.
class MbapCodec {
  public:
    struct Reply {
        QByteArray rtu;  // unit id, PDU, CRC
        QByteArray wire; // the bytes as received, header included
    };

    // The MBAP frame for an RTU frame (at least station, function and CRC) with transaction;
    // empty when it is shorter.
    static QByteArray Request(const QByteArray &rtuFrame, uint16_t transaction);
    // The transaction whose reply is awaited; a stream that lost its boundaries is read again
    // from the next byte on.
    void expect(uint16_t transaction) {
        m_transaction = transaction;
        m_lost = false;
    }

    // The complete replies in received, in order; bytes of an unfinished one are kept.
    std::vector<Reply> take(const QByteArray &received);
    uint64_t dropped() const { return m_dropped; }
    void reset();

  private:
    uint16_t m_transaction = 0;
    QByteArray m_pending;
    bool m_lost = false;
    uint64_t m_dropped = 0;
};

inline constexpr int kMbapHeaderBytes = 7;

} // namespace tc
