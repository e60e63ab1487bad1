// The received-chunk path on any state and any bytes: HandleChunk must never touch memory
// outside ReceiveBuffer, must leave the buffer zero, must end a pending write only with a chunk
// that answers it, and must change the register image only for a sound reply it decodes.
//
// Input layout (make_corpus.py writes seeds in this form):
//   byte 0   bits 0-1 PollWindow (mod 3), bit 2 WritePending, bit 3 WindowServed,
//            bit 4 a station is chosen, bit 5 a request log is kept, bit 6 decimal-comma locale
//   byte 1   station (also the station of the logged frames)
//   byte 2   DecimalPoint before the chunk
//   byte 3   requests logged (mod 11, so the ring of 8 also wraps)
//   byte 4   WritePendingSinceUs, in ms
//   byte 5   time of the chunk's first byte, in ms
//   bytes 6-13  one byte per logged request: bit 0 clear: a read, bits 1-2 its block (mod 3);
//               bit 0 set: a write, bits 2-7 its register; request i goes out at (i + 1) x 20 ms
//   bytes 14-15 value of a logged write, high byte first
//   the rest    the chunk (at most 4096 bytes)
#include "modbus/frames.h"
#include "modbus/number_text.h"
#include "monitor/reply_check.h"
#include "monitor/response_decoder.h"
#include "monitor/shared_state.h"
#include "panel/display_texts.h"
#include "tests/monitor/reply_frames.h"

#include <QLocale>
#include <QString>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace {

constexpr size_t kHeaderSize = 16;
constexpr size_t kMaxChunk = 4096;
constexpr int64_t kBaseUs = 1'000'000'000;
constexpr int64_t kRequestStepUs = 20'000;

void Check(bool ok) {
    if (!ok)
        std::abort();
}

// A complete function-03 answer of 20 registers from the station, whatever follows it.
bool SoundReply(const uint8_t *p, size_t n, uint8_t station) {
    if (n < tc::kReadReplySize || p[0] != station || p[1] != 0x03 || p[2] != 40)
        return false;
    const uint16_t crc = ReferenceCrc(p, 43);
    return p[43] == (crc & 0xFF) && p[44] == (crc >> 8);
}

template <typename T> std::vector<uint8_t> Bytes(const T &value) {
    std::vector<uint8_t> out(sizeof(T));
    std::memcpy(out.data(), &value, sizeof(T));
    return out;
}

bool IsErrorText(const QString &text) {
    for (const char *e : {"RAMF", "INIE", "CJCE", "UUUL", "nnnl", "AdcF"})
        if (text == QLatin1String(e))
            return true;
    return false;
}

// A display text is an error code or a number: "-", digits, one locale separator, digits.
bool IsNumberText(const QString &text, const QString &separator) {
    qsizetype i = text.startsWith(u'-') ? 1 : 0;
    qsizetype digits = 0;
    bool separatorSeen = false;
    while (i < text.size()) {
        if (text[i] >= u'0' && text[i] <= u'9') {
            ++digits;
            ++i;
        } else if (!separatorSeen && digits > 0 && QStringView(text).mid(i).startsWith(separator)) {
            separatorSeen = true;
            i += separator.size();
        } else {
            return false;
        }
    }
    return digits > 0 && !text.endsWith(separator);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < kHeaderSize)
        return 0;
    static const QLocale kC = QLocale::c();
    static const QLocale kGerman(QLocale::German, QLocale::Germany);

    const uint8_t flags = data[0];
    const uint8_t pollWindow = static_cast<uint8_t>((flags & 3) % 3);
    const bool writePending = flags & 0x04;
    const bool windowServed = flags & 0x08;
    const bool hasStation = flags & 0x10;
    const bool hasLog = flags & 0x20;
    const QLocale &locale = (flags & 0x40) ? kGerman : kC;
    const uint8_t station = data[1];

    // The state on the heap, so that a write past its end is an ASan report; the members
    // around ReceiveBuffer are compared before and after as guards.
    auto s = std::make_unique<tc::SharedState>();
    s->PollWindow = pollWindow;
    s->WindowServed = windowServed ? 1 : 0;
    s->WritePending = writePending ? 1 : 0;
    s->WritePendingSinceUs = kBaseUs + int64_t{data[4]} * 1000;
    s->WriteCommand = {data[6], data[14], data[15]};
    s->RegisterImage.DecimalPoint = data[2];
    s->RegisterImage.PV = static_cast<int16_t>(data[14] << 8 | data[15]);
    const int logged = data[3] % (tc::RequestLog::kCapacity + 3);
    for (int i = 0; i < logged; ++i) {
        const uint8_t d = data[6 + i % 8];
        const int64_t sentUs = kBaseUs + (i + 1) * kRequestStepUs;
        const int block = ((d >> 1) & 3) % 3;
        if (d & 1)
            s->Requests.NoteWrite(sentUs, tc::BuildWriteFrame(station, d >> 2, data[14], data[15]));
        else
            s->Requests.NoteRead(sentUs, block,
                                 tc::BuildReadFrame(station, tc::kBlockFirstRegister[block], 20));
    }

    // The chunk in a heap block of its exact size: a read past it is an ASan report too.
    const size_t n = std::min(size - kHeaderSize, kMaxChunk);
    const std::vector<uint8_t> chunk(data + kHeaderSize, data + kHeaderSize + n);

    tc::ChunkContext ctx;
    if (hasStation)
        ctx.station = station;
    ctx.firstByteUs = kBaseUs + int64_t{data[5]} * 1000;
    ctx.log = hasLog ? &s->Requests : nullptr;

    const std::vector<uint8_t> imageBefore = Bytes(s->RegisterImage);
    tc::RequestLog logExpected = s->Requests;
    const tc::ChunkMatch match = s->Requests.Match(ctx.firstByteUs);
    const std::vector<uint8_t> commandBefore = Bytes(s->WriteCommand);

    const tc::DecodeOutcome out = tc::HandleChunk(*s, chunk.data(), n, ctx);
    const tc::DisplayUpdate shown = tc::DisplayTexts(out, s->RegisterImage, locale);

    // Guards and the buffer. The log changes only by the chunk being noted as an answer.
    if (ctx.log && out.verdict != tc::ChunkVerdict::OwnRequest)
        logExpected.NoteAnswer(ctx.firstByteUs, match, out.verdict == tc::ChunkVerdict::Decoded);
    Check(Bytes(s->Requests) == Bytes(logExpected));
    Check(Bytes(s->WriteCommand) == commandBefore);
    for (uint8_t b : s->ReceiveBuffer)
        Check(b == 0);
    Check(s->PollWindow == pollWindow);

    // A chunk that is only our last read request, sent back by an echoing adapter, counts as
    // no bytes at all.
    const std::optional<tc::LoggedRequest> last = hasLog ? s->Requests.LastSent() : std::nullopt;
    const bool startsWithLast =
        last && n >= 8 && std::memcmp(chunk.data(), last->frame.data(), 8) == 0;
    const bool onlyOwnRead = startsWithLast && n == 8 && last->kind == tc::RequestKind::Read;
    if (n == 0 || onlyOwnRead) {
        Check(out.verdict == tc::ChunkVerdict::OwnRequest);
        Check(out.link == tc::LinkLamp::Unchanged && !out.lastReply && shown.texts.empty() &&
              shown.lamps.empty());
    }

    // A pending write ends with a chunk that began after it went out (any chunk when no log is
    // kept), unless that chunk is a sound read reply: that is a read's late answer, and the echo
    // may still come. When it ends, nothing else happens.
    const size_t skip = startsWithLast && (n > 8 || last->kind == tc::RequestKind::Read) ? 8 : 0;
    const bool readReplyAfterSkip =
        hasStation && n - skip >= tc::kReadReplySize &&
        tc::CheckReadReply(chunk.data() + skip, n - skip, station) == tc::ReplyStatus::Ok;
    const bool answersWrite = !hasLog || match.match == tc::AnswerMatch::Write;
    const bool endsWrite =
        writePending && n > 0 && !onlyOwnRead && answersWrite && !(hasLog && readReplyAfterSkip);
    if (writePending && !endsWrite && n > 0 && !onlyOwnRead)
        Check(s->WritePending == 1 && out.verdict != tc::ChunkVerdict::WriteEcho &&
              out.verdict != tc::ChunkVerdict::BadWriteEcho);
    if (endsWrite) {
        Check(s->WritePending == 0 && s->WritePendingSinceUs == 0);
        Check(out.verdict == tc::ChunkVerdict::WriteEcho ||
              out.verdict == tc::ChunkVerdict::BadWriteEcho);
        Check(!out.lastReply && shown.texts.empty() && shown.lamps.empty());
        Check((out.verdict == tc::ChunkVerdict::WriteEcho) ==
              (out.link == tc::LinkLamp::Unchanged));
    }
    if (!writePending)
        Check(s->WritePending == 0);

    const bool decoded = out.verdict == tc::ChunkVerdict::Decoded;
    if (!decoded)
        Check(Bytes(s->RegisterImage) == imageBefore);
    if (!windowServed && s->WindowServed)
        Check(decoded);
    if (s->RegisterImage.DecimalPoint != data[2])
        Check(decoded && out.block == 2);

    // Only a sound reply from the chosen station is taken, at the front of the chunk or
    // behind our own request sent back; and a sound reply at the front is always taken.
    if (decoded || out.verdict == tc::ChunkVerdict::LateReply) {
        // Only a reply that began after its read's timeout darkens the link.
        Check(hasStation && out.status == tc::ReplyStatus::Ok &&
              (out.link == tc::LinkLamp::Lit || out.verdict == tc::ChunkVerdict::LateReply));
        Check(SoundReply(chunk.data(), n, station) ||
              (startsWithLast && SoundReply(chunk.data() + 8, n - 8, station)));
    }
    if (!writePending && hasStation && !startsWithLast && SoundReply(chunk.data(), n, station))
        Check(decoded || out.verdict == tc::ChunkVerdict::LateReply);
    if (out.verdict == tc::ChunkVerdict::Refused)
        Check(out.status != tc::ReplyStatus::Ok && out.link == tc::LinkLamp::Dark);

    if (decoded) {
        // Stored as the block of the read it answers; only PollWindow's block serves the cycle.
        Check(out.block >= 0 && out.block < 3);
        Check((s->WindowServed == 1) == (windowServed || out.block == pollWindow));
        if (ctx.log && match.match != tc::AnswerMatch::NoRequest)
            Check(match.match == tc::AnswerMatch::Read && match.request->block == out.block);
        else
            Check(out.block == pollWindow && !windowServed);
        // The block's registers landed in their fields.
        // A reply begins station, 03, 40: never the start of one of our own requests.
        const uint8_t *reply = startsWithLast ? chunk.data() + 8 : chunk.data();
        const TRegisterImage &image = s->RegisterImage;
        const auto reg = [reply](int k) {
            return static_cast<int16_t>(reply[3 + 2 * k] << 8 | reply[4 + 2 * k]);
        };
        switch (out.block) {
        case 0:
            Check(image.PV == reg(0) && image.SV == reg(1) && image.O2 == reg(19));
            break;
        case 1:
            Check(image.S3 == reg(0) && image.ALT1 == reg(19));
            break;
        default:
            Check(image.StatusWord == static_cast<uint16_t>(reg(7)) &&
                  image.RunSegment == reg(11) && image.DecimalPoint == reply[32]);
            break;
        }
    }

    // Every text is a reading display's whole text of a sane length (never a menu's or a choice
    // list's): an error code or a number.
    const QString separator = locale.decimalPoint();
    // LastReply takes the first two bytes of every chunk that got past the write and our own
    // request; the decimal point is reworked only by a decoded block 2.
    const bool reachedCheck = out.verdict == tc::ChunkVerdict::Decoded ||
                              out.verdict == tc::ChunkVerdict::LateReply ||
                              out.verdict == tc::ChunkVerdict::Refused;
    Check(out.lastReply.has_value() == reachedCheck);
    if (out.lastReply) {
        const uint8_t *front = chunk.data() + skip;
        const size_t left = n - skip;
        const int second = left > 1 ? front[1] : 0;
        Check(*out.lastReply == front[0] * 256 + second);
    }
    Check(!out.decimalPointRefreshed || (decoded && out.block == 2));
    Check(!(out.decimalPointRefreshed && out.decimalPointHeld));
    for (const tc::TextUpdate &t : shown.texts) {
        Check(static_cast<int>(t.control) < static_cast<int>(tc::DisplayId::FirstMenu));
        Check(!t.text.isEmpty() && t.text.size() <= tc::kNumberTextMaxChars);
        Check(IsErrorText(t.text) || IsNumberText(t.text, separator));
    }
    Check(shown.lamps.empty() || (decoded && out.block == 2 && shown.lamps.size() == 6));
    return 0;
}
