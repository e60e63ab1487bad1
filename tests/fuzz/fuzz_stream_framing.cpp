// The decoding of a network stream: the reply framing (ReplyFramer), the Telnet side of RFC 2217
// (TelnetCodec) and Modbus TCP framing (MbapCodec). A TCP connection may cut its bytes into
// segments anywhere, so each of them must give from the stream cut at arbitrary points what it
// gives from the stream whole, and nothing may crash:
// - ReplyFramer: the same chunks, byte for byte, the segments arriving 1 ms apart (well within
//   the silence); their bytes in order make up the stream; the first is cut at the expected
//   length of the request's reply (or the exception's 5 bytes) when the stream holds that many,
//   behind the read request's own 8 bytes when an echoing adapter sent them back first.
// - TelnetCodec: the same data bytes, the same answers to send back, the same confirmed baud
//   rate; and the stream's bytes escaped with data() come back as they were.
// - MbapCodec: the same replies; each carries its unit id, its PDU and a good CRC.
//
// Input:
//   byte 0  the request sent before the stream: 0 none, 1 a read of byte 1 registers, 2 a write
//           (06), 3 a function whose reply has no known length (2B); also the Modbus TCP
//           transaction awaited (byte 0 << 8 | byte 1)
//   byte 2  the number of cuts, 0 to 15 (low 4 bits)
//   then    two bytes per cut: where it falls, modulo the stream's length + 1
//   rest    the stream
#include "modbus/crc.h"
#include "net/mbap_codec.h"
#include "net/reply_framer.h"
#include "net/telnet_codec.h"

#include <QByteArray>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void Check(bool ok) {
    if (!ok)
        std::abort();
}

using Pieces = std::vector<QByteArray>;

// The stream cut at the given points (sorted, repeats giving empty segments).
Pieces Cut(const QByteArray &stream, std::vector<size_t> cuts) {
    std::sort(cuts.begin(), cuts.end());
    Pieces pieces;
    size_t from = 0;
    for (size_t at : cuts) {
        pieces.push_back(stream.mid(qsizetype(from), qsizetype(at - from)));
        from = at;
    }
    pieces.push_back(stream.mid(qsizetype(from)));
    return pieces;
}

std::vector<uint8_t> Request(uint8_t kind, uint8_t count) {
    std::vector<uint8_t> frame;
    switch (kind & 3) {
    case 1:
        frame = {1, 0x03, 0, 0, 0, count};
        break;
    case 2:
        frame = {1, 0x06, 0, 1, 0, 250};
        break;
    case 3:
        frame = {1, 0x2B, 0x0E, 1, 0, 0};
        break;
    default:
        return {};
    }
    const uint16_t crc = ModbusCrc16(frame.data(), int32_t(frame.size()));
    frame.push_back(uint8_t(crc >> 8));
    frame.push_back(uint8_t(crc & 0xFF));
    return frame;
}

std::vector<std::vector<uint8_t>> Frame(const std::vector<uint8_t> &request, const Pieces &pieces) {
    tc::ReplyFramer framer;
    if (!request.empty())
        framer.expectReplyTo(request.data(), request.size());
    std::vector<std::vector<uint8_t>> chunks;
    int64_t nowUs = 1'000'000;
    const auto take = [&chunks](std::vector<tc::ReplyFramer::Chunk> out) {
        for (tc::ReplyFramer::Chunk &c : out)
            chunks.push_back(std::move(c.bytes));
    };
    for (const QByteArray &piece : pieces) {
        framer.feed(reinterpret_cast<const uint8_t *>(piece.constData()), size_t(piece.size()),
                    nowUs);
        take(framer.poll(nowUs));
        nowUs += 1000;
    }
    take(framer.poll(nowUs + int64_t{tc::kChunkSilenceMs} * 1000));
    Check(!framer.hasOpenChunk());
    return chunks;
}

void CheckFraming(const std::vector<uint8_t> &request, const QByteArray &stream,
                  const Pieces &pieces) {
    const auto whole = Frame(request, Pieces{stream});
    Check(Frame(request, pieces) == whole);
    std::vector<uint8_t> joined;
    for (const std::vector<uint8_t> &c : whole) {
        Check(!c.empty() && c.size() <= size_t{tc::kMaxChunkBytes});
        joined.insert(joined.end(), c.begin(), c.end());
    }
    Check(joined == std::vector<uint8_t>(stream.begin(), stream.end()));
    const size_t expected = tc::ExpectedReplyLength(request.data(), request.size());
    if (expected != 0 && stream.size() >= 2) {
        // A read's own request sent back by an echoing adapter may stand before its answer:
        // the answer's length is counted behind it, and until two bytes of the answer are
        // there nothing is cut by length.
        size_t front = 0;
        const bool echoable = request[1] != 0x05 && request[1] != 0x06;
        const size_t n = std::min(size_t(stream.size()), size_t{8});
        if (echoable && std::memcmp(stream.constData(), request.data(), n) == 0) {
            if (size_t(stream.size()) < 8 + 2)
                return;
            front = 8;
        }
        const size_t cutAt =
            front +
            ((uint8_t(stream[qsizetype(front) + 1]) & 0x80) ? tc::kExceptionReplyLength : expected);
        // While the bytes so far may still be the request's own echo, nothing is cut: an answer
        // whose first bytes up to its length are the request's (garbage: a read's answer
        // gives its byte count where the request has its address) waits for the silence.
        if (size_t(stream.size()) < cutAt)
            return;
        if (echoable && front == 0 && cutAt <= 8 &&
            std::memcmp(stream.constData(), request.data(), cutAt) == 0)
            return;
        Check(whole.front().size() == cutAt);
    }
}

struct Decoded {
    QByteArray data;
    QByteArray replies;
    uint32_t baud = 0;
    bool operator==(const Decoded &o) const {
        return data == o.data && replies == o.replies && baud == o.baud;
    }
};

Decoded Telnet(const Pieces &pieces) {
    tc::TelnetCodec codec;
    Decoded d;
    for (const QByteArray &piece : pieces) {
        d.data += codec.take(piece);
        d.replies += codec.reply();
    }
    d.baud = codec.confirmedBaud();
    return d;
}

void CheckTelnet(const QByteArray &stream, const std::vector<size_t> &cuts) {
    Check(Telnet(Cut(stream, cuts)) == Telnet(Pieces{stream}));
    // Data escaped by this side reads back as it was, however it is cut.
    const QByteArray escaped = tc::TelnetCodec::data(stream);
    std::vector<size_t> escapedCuts;
    for (size_t at : cuts)
        escapedCuts.push_back(at * size_t(escaped.size()) / std::max<size_t>(1, stream.size()));
    const Decoded back = Telnet(Cut(escaped, escapedCuts));
    Check(back.data == stream && back.replies.isEmpty());
}

std::vector<tc::MbapCodec::Reply> Mbap(uint16_t transaction, const Pieces &pieces) {
    tc::MbapCodec codec;
    codec.expect(transaction);
    std::vector<tc::MbapCodec::Reply> replies;
    for (const QByteArray &piece : pieces)
        for (tc::MbapCodec::Reply &r : codec.take(piece))
            replies.push_back(std::move(r));
    return replies;
}

void CheckMbap(uint16_t transaction, const QByteArray &stream, const Pieces &pieces) {
    const auto whole = Mbap(transaction, Pieces{stream});
    const auto cut = Mbap(transaction, pieces);
    Check(cut.size() == whole.size());
    for (size_t i = 0; i < whole.size(); ++i) {
        Check(cut[i].rtu == whole[i].rtu && cut[i].wire == whole[i].wire);
        const QByteArray &rtu = whole[i].rtu;
        const QByteArray &wire = whole[i].wire;
        Check(rtu.size() >= 4 && wire.size() >= tc::kMbapHeaderBytes + 1);
        Check(rtu[0] == wire[6]);
        Check(rtu.left(rtu.size() - 2) == wire.mid(6));
        Check(tc::CrcMatches(reinterpret_cast<const uint8_t *>(rtu.constData()),
                             int32_t(rtu.size())));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 3)
        return 0;
    const std::vector<uint8_t> request = Request(data[0], data[1]);
    const auto transaction = uint16_t(data[0] << 8 | data[1]);
    const size_t cutCount = data[2] & 0x0F;
    const size_t header = 3 + 2 * cutCount;
    if (size < header)
        return 0;
    const QByteArray stream(reinterpret_cast<const char *>(data + header),
                            qsizetype(size - header));
    std::vector<size_t> cuts;
    for (size_t c = 0; c < cutCount; ++c) {
        const size_t at = size_t(data[3 + 2 * c] << 8 | data[4 + 2 * c]);
        cuts.push_back(at % (size_t(stream.size()) + 1));
    }
    const Pieces pieces = Cut(stream, cuts);

    CheckFraming(request, stream, pieces);
    CheckTelnet(stream, cuts);
    CheckMbap(transaction, stream, pieces);
    return 0;
}
