// The pure parts of the network links: addresses, reply framing of a stream, the Telnet side of
// RFC 2217 and Modbus TCP framing.
#include "core/panel_events.h"
#include "diag/traffic_text.h"
#include "modbus/frames.h"
#include "net/mbap_codec.h"
#include "net/net_address.h"
#include "net/recent_addresses.h"
#include "net/reply_framer.h"
#include "net/telnet_codec.h"
#include "support/reference_crc.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The size is passed along because these frames contain 0x00 bytes, and a QByteArray built from
// the pointer alone would stop at the first of them. The bytes are copied, so a temporary vector
// can be passed in.
QByteArray Q(const Bytes &b) {
    return QByteArray(reinterpret_cast<const char *>(b.data()), qsizetype(b.size()));
}

TEST(NetAddress, NamesTheTransportOrIsASerialPortName) {
    struct Case {
        const char *text;
        bool isAddress;
        tc::Transport transport;
        const char *host;
        uint16_t port;
    };
    // The rows fix the port range at 1 to 65535, with 0 and 65536 refused, and require both host
    // and port. The scheme matches in any case, as MBTCP shows, and the brackets around an IPv6
    // host are removed from the result. Rows that are not addresses leave the last three fields as
    // unused fillers.
    const Case cases[] = {
        {"tcp://10.0.0.7:4001",      true,  tc::Transport::RawTcp,    "10.0.0.7",  4001},
        {"rfc2217://box.plant:2217", true,  tc::Transport::Rfc2217,   "box.plant", 2217},
        {"MBTCP://127.0.0.1:502",    true,  tc::Transport::ModbusTcp, "127.0.0.1", 502 },
        {"tcp://[::1]:5020",         true,  tc::Transport::RawTcp,    "::1",       5020},
        {"tcp://host",               false, {},                       "",          0   },
        {"tcp://host:0",             false, {},                       "",          0   },
        {"tcp://host:65536",         false, {},                       "",          0   },
        {"tcp://:4001",              false, {},                       "",          0   },
        {"udp://host:4001",          false, {},                       "",          0   },
        {"COM1",                     false, {},                       "",          0   },
        {"/tmp/tcsim/ttyTC0",        false, {},                       "",          0   },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const auto a = tc::ParseNetAddress(QString::fromLatin1(c.text));
        ASSERT_EQ(a.has_value(), c.isAddress);
        // A refused text holds no value, so the field checks below would dereference an empty
        // optional.
        if (!a)
            continue;
        EXPECT_EQ(a->transport, c.transport);
        EXPECT_EQ(a->host, QString::fromLatin1(c.host));
        EXPECT_EQ(a->port, c.port);
    }
}

TEST(RecentAddresses, KeepsTheNewestFirstEachOnce) {
    QStringList recent;
    // The literals below hold for a limit of 8: the loop adds addresses 1 to 10, the two oldest
    // fall out, and 10 down to 3 remain. Changing kRecentAddresses means changing them too.
    for (int i = 1; i <= tc::kRecentAddresses + 2; ++i)
        recent = tc::RememberAddress(recent, QStringLiteral("tcp://10.0.0.%1:4001").arg(i));
    ASSERT_EQ(recent.size(), tc::kRecentAddresses);
    EXPECT_EQ(recent.front(), QStringLiteral("tcp://10.0.0.10:4001"));
    EXPECT_EQ(recent.back(), QStringLiteral("tcp://10.0.0.3:4001"));
    // Address 5 is still in the list here, so remembering it again has to move it to the front,
    // neither duplicating it nor pushing another one out.
    recent = tc::RememberAddress(recent, QStringLiteral("tcp://10.0.0.5:4001"));
    EXPECT_EQ(recent.front(), QStringLiteral("tcp://10.0.0.5:4001"));
    EXPECT_EQ(recent.count(QStringLiteral("tcp://10.0.0.5:4001")), 1);
    EXPECT_EQ(recent.size(), tc::kRecentAddresses);
}

// A read of 20 registers from 20 at station 1 and its 45-byte reply, a write's 8-byte echo and
// an exception reply, with CRCs from the reference implementation.
Bytes Framed(Bytes b) { return WithReferenceCrc(std::move(b)); }
Bytes ReadRequest() { return Framed({0x01, 0x03, 0x00, 0x14, 0x00, 0x14}); }
// The third byte counts the data: 20 registers of 2 bytes make 40. With 3 bytes before the data
// and 2 of CRC after it, the frame is 45 bytes long.
Bytes ReadReply() {
    Bytes b{0x01, 0x03, 40};
    for (int i = 0; i < 40; ++i)
        b.push_back(uint8_t(i));
    return Framed(b);
}
Bytes WriteRequest() { return Framed({0x01, 0x06, 0x00, 0x05, 0x00, 0xFF}); }
// 0x83 is the read function 0x03 with its high bit set, which marks an exception. One code byte
// and the CRC follow, so the frame is 5 bytes whatever the request asked for.
Bytes ExceptionReply() { return Framed({0x01, 0x83, 0x02}); }

struct Arrival {
    int64_t atUs;
    Bytes bytes;
};

struct FramingCase {
    const char *name;
    Bytes request;
    std::vector<Arrival> arrivals;
    // Time of one more poll after the last arrival, which lets silence run out without new bytes.
    int64_t pollAtUs;
    std::vector<std::size_t> chunkSizes; // completed by pollAtUs
};

// Byte i arrives at i * stepUs, so the last of 45 bytes at 5000 us steps comes at 220'000 us.
std::vector<Arrival> OneByteEach(const Bytes &b, int64_t stepUs) {
    std::vector<Arrival> out;
    for (std::size_t i = 0; i < b.size(); ++i)
        out.push_back({int64_t(i) * stepUs, Bytes{b[i]}});
    return out;
}

TEST(ReplyFramer, CutsAReplyByItsLengthOrBySilence) {
    const Bytes reply = ReadReply();
    Bytes twoReplies = reply;
    twoReplies.insert(twoReplies.end(), reply.begin(), reply.end());
    // The head already includes the byte count but stops 25 bytes short of the full reply, so it
    // cannot be completed by length.
    const Bytes head(reply.begin(), reply.begin() + 20);
    const Bytes tail(reply.begin() + 20, reply.end());
    // A reply of the expected length is cut at once; other bytes wait for 100'000 us of silence,
    // with 99'999 still too early. Silence runs from the latest byte, not the first: the 5 ms case
    // lasts 220 ms in total and still yields one chunk of 45.
    const FramingCase cases[] = {
        {"whole reply in one segment", ReadRequest(), {{0, reply}}, 0, {45}},
        {"split over two segments, no wait for silence",
         ReadRequest(),
         {{0, head}, {3000, tail}},
         3000, {45}},
        {"one byte every 5 ms", ReadRequest(), OneByteEach(reply, 5000), 44 * 5000, {45}},
        {"two replies in one segment: the second by silence",
         ReadRequest(),
         {{0, twoReplies}},
         100'000, {45, 45}},
        {"second reply still open before its silence",
         ReadRequest(),
         {{0, twoReplies}},
         99'000, {45}},
        {"exception reply is 5 bytes", ReadRequest(), {{0, ExceptionReply()}}, 0, {5}},
        {"write echo is 8 bytes", WriteRequest(), {{0, WriteRequest()}}, 0, {8}},
        {"short reply ends by silence", ReadRequest(), {{0, head}}, 100'000, {20}},
        {"short reply before its silence", ReadRequest(), {{0, head}}, 99'999, {}},
        {"no request: silence only", Bytes{}, {{0, reply}}, 100'000, {45}},
        {"a gap of 100 ms closes the first part",
         ReadRequest(),
         {{0, head}, {100'000, tail}},
         200'000, {20, 25}},
    };
    for (const FramingCase &c : cases) {
        SCOPED_TRACE(c.name);
        tc::ReplyFramer framer;
        framer.expectReplyTo(c.request.data(), c.request.size());
        std::vector<tc::ReplyFramer::Chunk> chunks;
        for (const Arrival &a : c.arrivals) {
            // Bytes are fed before polling at the same instant. In the 100 ms gap case the tail is
            // therefore already in when poll runs, and the framer must still keep the 20 earlier
            // bytes apart from the 25 new ones.
            framer.feed(a.bytes.data(), a.bytes.size(), a.atUs);
            for (auto &chunk : framer.poll(a.atUs))
                chunks.push_back(chunk);
        }
        // Where pollAtUs equals the last arrival time, this repeats a poll already made, so a
        // chunk handed out twice would show up as an extra size.
        for (auto &chunk : framer.poll(c.pollAtUs))
            chunks.push_back(chunk);
        std::vector<std::size_t> sizes;
        for (const auto &chunk : chunks)
            sizes.push_back(chunk.bytes.size());
        EXPECT_EQ(sizes, c.chunkSizes);
        if (!chunks.empty()) {
            // The first arrival is at 0 in each case, so the first chunk must carry that time even
            // when it is completed much later.
            EXPECT_EQ(chunks.front().firstByteUs, 0);
        }
    }
}

TEST(TelnetCodec, SendsTheLineSettingsAsComPortCommands) {
    tc::LineSettings s;
    s.baud = 9600;
    s.parity = tc::Parity::Even;
    s.stopBits = tc::StopBits::One;
    // Four commands, each between FF FA 2C and FF F0: 0x01 carries the baud rate as four bytes,
    // high byte first (9600 is 0x2580), 0x02 the 8 data bits, 0x03 even parity as 3 and 0x04 one
    // stop bit as 1.
    const Bytes expected{0xFF, 0xFA, 0x2C, 0x01, 0x00, 0x00, 0x25, 0x80, 0xFF, 0xF0, 0xFF,
                         0xFA, 0x2C, 0x02, 0x08, 0xFF, 0xF0, 0xFF, 0xFA, 0x2C, 0x03, 0x03,
                         0xFF, 0xF0, 0xFF, 0xFA, 0x2C, 0x04, 0x01, 0xFF, 0xF0};
    EXPECT_EQ(tc::TelnetCodec::lineSettings(s), Q(expected));
    // 0x0000FFFF baud carries two 0xFF bytes, each sent twice inside the subnegotiation.
    s.baud = 0xFFFF;
    EXPECT_TRUE(tc::TelnetCodec::lineSettings(s).startsWith(
        Q({0xFF, 0xFA, 0x2C, 0x01, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xF0})));
}

TEST(TelnetCodec, EscapesDataAndAnswersEachOptionOnce) {
    tc::TelnetCodec codec;
    codec.greeting();
    EXPECT_EQ(tc::TelnetCodec::data(Q({0x01, 0xFF, 0x02})), Q({0x01, 0xFF, 0xFF, 0x02}));

    // The server agrees to what was offered (no answer needed), asks for echo (refused once),
    // confirms 19200 baud and puts an escaped 0xFF and a command between the data bytes.
    const Bytes fromServer{0xFF, 0xFD, 0x2C, 0x01, 0xFF, 0xFB, 0x01, 0x02, 0xFF, 0xFF, 0xFF, 0xFA,
                           0x2C, 0x65, 0x00, 0x00, 0x4B, 0x00, 0xFF, 0xF0, 0x03, 0xFF, 0xFB, 0x01};
    // Data remains once the negotiation and the baud command are taken out and the doubled 0xFF is
    // reduced to one: 01, 02, FF, 03.
    EXPECT_EQ(codec.take(Q(fromServer)), Q({0x01, 0x02, 0xFF, 0x03}));
    // FF FE 01 declines echo. The input ends with the same echo offer again, and a second answer
    // to it would make this longer.
    EXPECT_EQ(codec.reply(), Q({0xFF, 0xFE, 0x01}));
    EXPECT_EQ(codec.confirmedBaud(), 19200u);

    // Split anywhere, the same bytes give the same data.
    tc::TelnetCodec split;
    // Single-byte reads split each escape pair and the subnegotiation, so the codec has to carry
    // its parsing state from one take to the next.
    split.greeting();
    QByteArray data;
    for (const uint8_t b : fromServer)
        data += split.take(Q({b}));
    EXPECT_EQ(data, Q({0x01, 0x02, 0xFF, 0x03}));
}

// A server that never ends a subnegotiation costs a bounded buffer; one that ends a long one
// has not confirmed a baud rate by its first bytes, and the data after it comes through.
TEST(TelnetCodec, ALongSubnegotiationIsHeldBoundedAndReadAsNothing) {
    tc::TelnetCodec codec;
    codec.greeting();
    // The closing FF F0 is left off, so the codec is still inside the subnegotiation when the
    // million filler bytes arrive.
    const QByteArray baudConfirmed = Q({0xFF, 0xFA, 0x2C, 0x65, 0x00, 0x00, 0x4B, 0x00});
    EXPECT_TRUE(codec.take(baudConfirmed).isEmpty());
    for (int i = 0; i < 1000; ++i)
        EXPECT_TRUE(codec.take(QByteArray(1000, '\x01')).isEmpty());
    EXPECT_LE(codec.subnegotiationHeld(), tc::TelnetCodec::kMaxSubnegotiation + 1);
    EXPECT_EQ(codec.take(Q({0xFF, 0xF0, 0x07, 0x08})), Q({0x07, 0x08}));
    EXPECT_EQ(codec.confirmedBaud(), 0u);
    // The same codec then accepts a properly closed confirmation, which shows that the overlong
    // one left no lasting state behind.
    EXPECT_EQ(codec.take(baudConfirmed + Q({0xFF, 0xF0})), QByteArray());
    EXPECT_EQ(codec.confirmedBaud(), 19200u);
}

TEST(MbapCodec, FramesTheRequestAndChecksTheTransaction) {
    tc::MbapCodec codec;
    codec.expect(7);
    // The 8-byte serial frame loses its 2 CRC bytes and gains a 6-byte header: transaction 7,
    // protocol 0 and length 6, which counts the bytes that follow.
    EXPECT_EQ(tc::MbapCodec::Request(Q(ReadRequest()), 7),
              Q({0x00, 0x07, 0x00, 0x00, 0x00, 0x06, 0x01, 0x03, 0x00, 0x14, 0x00, 0x14}));

    // A reply for transaction 6 (late) and one for 7, in one segment split across two reads.
    const Bytes pdu{0x01, 0x03, 0x02, 0x00, 0xFF};
    Bytes stream{0x00, 0x06, 0x00, 0x00, 0x00, 0x05};
    stream.insert(stream.end(), pdu.begin(), pdu.end());
    const Bytes second{0x00, 0x07, 0x00, 0x00, 0x00, 0x05};
    stream.insert(stream.end(), second.begin(), second.end());
    stream.insert(stream.end(), pdu.begin(), pdu.end());
    const QByteArray all = Q(stream);
    // Each reply takes 11 bytes, so 14 bytes hold the whole late reply and 3 bytes of the next
    // header. Nothing is returned: the first has the wrong transaction and the second is
    // incomplete.
    std::vector<tc::MbapCodec::Reply> replies = codec.take(all.left(14));
    EXPECT_TRUE(replies.empty());
    replies = codec.take(all.mid(14));
    ASSERT_EQ(replies.size(), 1u);
    // The reply is given in two forms: rtu has the CRC that the network frame lacks, while wire
    // keeps the 11 bytes as received, header included.
    EXPECT_EQ(replies[0].rtu, Q(Framed(pdu)));
    EXPECT_EQ(replies[0].wire, all.mid(11));
    EXPECT_EQ(codec.dropped(), 1u);

    // A length field no Modbus reply has: the stream is dropped, not waited on, up to the next
    // request, even where a later segment starts with a well-formed reply.
    EXPECT_TRUE(codec.take(Q({0x00, 0x07, 0x00, 0x00, 0x12, 0x34, 0x01})).empty());
    EXPECT_EQ(codec.dropped(), 2u);
    EXPECT_TRUE(codec.take(all.mid(11)).empty());
    // Expecting a reply again ends the dropping, so the very bytes ignored just above are now
    // accepted.
    codec.expect(7);
    EXPECT_EQ(codec.take(all.mid(11)).size(), 1u);
}

TEST(TrafficText, ShowsAFrameAsTheNetworkLinkSentIt) {
    tc::FrameSentEvent sent;
    sent.frame = tc::BuildReadFrame(1, 20, 20);
    sent.station = 1;
    const tc::TrafficEntry serial = tc::DescribeFrameSent(sent);
    // With no wire bytes set, the entry shows the frame itself. Comparing it with ReadRequest also
    // checks the CRC from BuildReadFrame against the reference one.
    EXPECT_EQ(serial.bytes, Q(ReadRequest()));

    // The same event is reused, so transport and wire are the two differences: the bytes shown
    // become the 12 of the network frame, and the text gains a suffix naming the transport.
    sent.transport = QStringLiteral("mbtcp");
    sent.wire = tc::MbapCodec::Request(Q(ReadRequest()), 3);
    const tc::TrafficEntry net = tc::DescribeFrameSent(sent);
    EXPECT_EQ(net.bytes, sent.wire);
    EXPECT_EQ(net.text, serial.text + QStringLiteral("（经 mbtcp）"));
}

} // namespace
