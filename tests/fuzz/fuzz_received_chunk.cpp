// The received-chunk path on any state and any bytes: a chunk (or two) goes to a real line
// master with a poll read, an operator's write or nothing on the line, and from there through
// TakePollReply (the read's outcome) or TakeUnclaimedChunk (a chunk no request took), as the
// panel core feeds them. Nothing may touch memory outside ReceiveBuffer or leave it non-zero;
// the request ends exactly once; a chunk that began before the request went out never ends
// it, one that began after its timeout never answers it, and a sound read reply never ends a
// write; a read is answered exactly by a sound reply from its station; nothing is stored, and
// no flag of the poll cycle changes, unless the read was answered.
//
// Input layout (make_corpus.py writes seeds in this form):
//   byte 0   bits 0-1 PollWindow (mod 3), bit 2 WritePending, bit 3 WindowServed,
//            bit 4 DecimalPointInDoubt, bit 5 a station is chosen, bit 6 decimal-comma locale,
//            bit 7 the chunk comes in two parts
//   byte 1   station (of the line master and of the request)
//   byte 2   DecimalPoint before the chunk
//   byte 3   bits 0-1 what is on the line (mod 3): nothing, a poll read, an operator's write;
//            bits 2-3 the read's block (mod 3)
//   byte 4   the chunk's first byte after the request went out, in 10 ms, less 160 ms
//   byte 5   the write's register
//   bytes 6-7   the write's value, high byte first
//   byte 8   the length of the first part (two parts)
//   byte 9   the second part's first byte after the first's, in 10 ms
//   byte 10  ReadsMissed before the chunk
//   bytes 11-14 PV and SV before the chunk, high byte first
//   byte 15  WriteCommand's register
//   the rest    the chunk (at most 4096 bytes)
#include "controller/response_decoder.h"
#include "controller/shared_state.h"
#include "line/line_master.h"
#include "line/poll_cycle.h"
#include "line/reply_check.h"
#include "modbus/number_text.h"
#include "panel/display_texts.h"
#include "serial/line_clock.h"
#include "support/fake_link.h"
#include "tests/controller/reply_frames.h"

#include <QCoreApplication>
#include <QLocale>
#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr size_t kHeaderSize = 16;
constexpr size_t kMaxChunk = 4096;
constexpr int64_t kStepUs = 10'000;

using Bytes = std::vector<uint8_t>;

void Check(bool ok) {
    if (!ok)
        std::abort();
}

class OpenLink : public FakeLink {
  public:
    bool isOpen() const override { return true; }
};

// A complete function-03 answer of 20 registers from the station, whatever follows it.
bool SoundReply(const uint8_t *p, size_t n, uint8_t station) {
    if (n < tc::kReadReplySize || p[0] != station || p[1] != 0x03 || p[2] != 40)
        return false;
    const uint16_t crc = ReferenceCrc(p, 43);
    return p[43] == (crc & 0xFF) && p[44] == (crc >> 8);
}

// A complete function-03 answer of any station and byte count, whatever follows it.
bool AnySoundReadReply(const uint8_t *p, size_t n) {
    if (n < 5 || p[1] != 0x03)
        return false;
    const size_t length = 5 + size_t{p[2]};
    if (n < length)
        return false;
    const uint16_t crc = ReferenceCrc(p, length - 2);
    return p[length - 2] == (crc & 0xFF) && p[length - 1] == (crc >> 8);
}

template <typename T> Bytes BytesOf(const T &value) {
    Bytes out(sizeof(T));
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

// What the window would show: every text a reading display's whole text of a sane length
// (never a menu's or a choice list's), an error code or a number; lamps only with block 2.
void CheckShown(const tc::DecodeOutcome &out, const tc::SharedState &s, const QLocale &locale) {
    const tc::DisplayUpdate shown = tc::DisplayTexts(out, s.RegisterImage, locale);
    const QString separator = locale.decimalPoint();
    for (const tc::TextUpdate &t : shown.texts) {
        Check(static_cast<int>(t.control) < static_cast<int>(tc::DisplayId::FirstMenu));
        Check(!t.text.isEmpty() && t.text.size() <= tc::kNumberTextMaxChars);
        Check(IsErrorText(t.text) || IsNumberText(t.text, separator));
    }
    const bool decoded = out.verdict == tc::ChunkVerdict::Decoded;
    Check(shown.lamps.empty() || (decoded && out.block == 2 && shown.lamps.size() == 6));
    if (!out.lastReply)
        Check(shown.texts.empty());
}

// The parts of the state the decoder only ever changes by storing an answered read.
struct Stored {
    Bytes image;
    uint8_t windowServed;
    int32_t readsMissed;
    uint8_t decimalPointInDoubt;
    bool operator==(const Stored &o) const {
        return image == o.image && windowServed == o.windowServed && readsMissed == o.readsMissed &&
               decimalPointInDoubt == o.decimalPointInDoubt;
    }
};
Stored StoredOf(const tc::SharedState &s) {
    return {BytesOf(s.RegisterImage), s.WindowServed, s.ReadsMissed, s.DecimalPointInDoubt};
}
// What the decoder never changes.
Bytes GuardsOf(const tc::SharedState &s) {
    Bytes g = BytesOf(s.WriteCommand);
    const Bytes rest = BytesOf(s.EditorDecimalPoint);
    g.insert(g.end(), rest.begin(), rest.end());
    g.push_back(s.PollWindow);
    const Bytes pending = BytesOf(s.WritePending);
    g.insert(g.end(), pending.begin(), pending.end());
    const Bytes since = BytesOf(s.WritePendingSinceUs);
    g.insert(g.end(), since.begin(), since.end());
    return g;
}

void CheckBufferZero(const tc::SharedState &s) {
    for (uint8_t b : s.ReceiveBuffer)
        Check(b == 0);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    // The line master's timers need an application; no event loop ever runs, so none fires.
    static int argc = 1;
    static char name[] = "fuzz_received_chunk";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < kHeaderSize)
        return 0;
    static const QLocale kC = QLocale::c();
    static const QLocale kGerman(QLocale::German, QLocale::Germany);

    const uint8_t flags = data[0];
    const bool hasStation = flags & 0x20;
    const QLocale &locale = (flags & 0x40) ? kGerman : kC;
    const bool twoParts = flags & 0x80;
    const uint8_t station = data[1];
    // Without a station nothing can be on the line.
    const int onLine = hasStation ? (data[3] & 3) % 3 : 0;
    const bool isRead = onLine == 1;
    const bool isWrite = onLine == 2;
    const int block = ((data[3] >> 2) & 3) % 3;

    // The state on the heap, so that a write past its end is an ASan report.
    auto s = std::make_unique<tc::SharedState>();
    s->PollWindow = static_cast<uint8_t>((flags & 3) % 3);
    s->WritePending = (flags & 0x04) ? 1 : 0;
    s->WritePendingSinceUs = s->WritePending ? 1'000'000 : 0;
    s->WindowServed = (flags & 0x08) ? 1 : 0;
    s->DecimalPointInDoubt = (flags & 0x10) ? 1 : 0;
    s->RegisterImage.DecimalPoint = data[2];
    s->ReadsMissed = data[10];
    s->RegisterImage.PV = static_cast<int16_t>(data[11] << 8 | data[12]);
    s->RegisterImage.SV = static_cast<int16_t>(data[13] << 8 | data[14]);
    s->WriteCommand = {data[15], data[6], data[7]};
    const Bytes guards = GuardsOf(*s);

    // The chunk in a heap block of its exact size: a read past it is an ASan report too.
    const size_t n = std::min(size - kHeaderSize, kMaxChunk);
    const Bytes chunk(data + kHeaderSize, data + kHeaderSize + n);
    const size_t firstLength = twoParts ? std::min(size_t{data[8]}, n) : n;
    const Bytes parts[2] = {
        Bytes(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(firstLength)),
        Bytes(chunk.begin() + static_cast<std::ptrdiff_t>(firstLength), chunk.end())};
    const int partCount = twoParts ? 2 : 1;

    OpenLink link;
    tc::LineMaster line(&link);
    line.setPauses({0, 0, 0});
    line.setCommunication(true);
    if (hasStation)
        line.setStation(station);

    tc::LineRequest request;
    request.station = station;
    if (isRead) {
        request.kind = tc::RequestKind::Read;
        request.purpose = tc::RequestPurpose::Poll;
        request.source = tc::RequestSource::Panel;
        request.first = tc::kBlockFirstRegister[block];
        request.count = tc::kPollRegisterCount;
    } else {
        request.kind = tc::RequestKind::Write;
        request.purpose = tc::RequestPurpose::OperatorWrite;
        request.source = tc::RequestSource::Operator;
        request.first = data[5];
        request.value = static_cast<uint16_t>(data[6] << 8 | data[7]);
        request.timeoutUs = tc::kWriteReleaseUs;
    }
    // The frame as the line carries it, built apart from the code under test.
    const Bytes frame =
        WithReferenceCrc({station, static_cast<uint8_t>(isRead ? 0x03 : 0x06), 0,
                          static_cast<uint8_t>(request.first),
                          static_cast<uint8_t>((isRead ? request.count : request.value) >> 8),
                          static_cast<uint8_t>((isRead ? request.count : request.value) & 0xFF)});

    // What each chunk handed to the line master came to.
    int ends = 0;
    std::optional<tc::LineOutcome> ended;
    int handled = 0; // chunks handed on as no request's, in this part
    std::optional<tc::ChunkFate> fate;

    line.setChunkHandler([&](const QByteArray &whole, int64_t, tc::ChunkFate f, int ownBytes) {
        const QByteArray bytes = f == tc::ChunkFate::OwnRequest ? whole : whole.mid(ownBytes);
        ++handled;
        fate = f;
        const auto *p = reinterpret_cast<const uint8_t *>(bytes.constData());
        const size_t m = static_cast<size_t>(bytes.size());
        const Stored before = StoredOf(*s);
        const tc::DecodeOutcome out = tc::TakeUnclaimedChunk(*s, p, m, line.station(), f);
        CheckBufferZero(*s);
        Check(GuardsOf(*s) == guards);
        Check(StoredOf(*s) == before);
        Check(out.verdict != tc::ChunkVerdict::Decoded && out.block == -1);
        const bool own = f == tc::ChunkFate::OwnRequest || m == 0;
        Check((out.verdict == tc::ChunkVerdict::OwnRequest) == own);
        if (own) {
            Check(!out.lastReply && out.link == tc::LinkLamp::Unchanged);
        } else {
            Check(out.lastReply == static_cast<uint16_t>(p[0] * 256 + (m > 1 ? p[1] : 0)));
            // A sound reply from the chosen station at the front is a late answer; only one
            // that came after its read's timeout darkens the link. Anything else is refused.
            const bool sound = line.station() && SoundReply(p, m, *line.station());
            Check(out.verdict == (sound ? tc::ChunkVerdict::LateReply : tc::ChunkVerdict::Refused));
            if (sound)
                Check(out.status == tc::ReplyStatus::Ok &&
                      (out.link == tc::LinkLamp::Dark) == (f == tc::ChunkFate::Late));
            else
                Check(out.status != tc::ReplyStatus::Ok && out.link == tc::LinkLamp::Dark);
        }
        CheckShown(out, *s, locale);
    });

    const auto done = [&](const tc::LineOutcome &o) {
        ++ends;
        Check(ends == 1);
        ended = o;
        if (!isRead)
            return;
        const Stored before = StoredOf(*s);
        const tc::DecodeOutcome out = tc::TakePollReply(*s, block, o);
        CheckBufferZero(*s);
        Check(GuardsOf(*s) == guards);
        const bool answered = o.result == tc::RequestResult::Answered;
        Check((out.verdict == tc::ChunkVerdict::Decoded) == answered);
        if (!answered)
            Check(StoredOf(*s) == before);
        const bool onTheLine = answered || o.result == tc::RequestResult::Refused ||
                               o.result == tc::RequestResult::Exception;
        if (!onTheLine) {
            Check(!out.lastReply && out.link == tc::LinkLamp::Unchanged);
        } else {
            const auto *r = reinterpret_cast<const uint8_t *>(o.reply.constData());
            const size_t m = static_cast<size_t>(o.reply.size());
            Check(out.lastReply ==
                  static_cast<uint16_t>((m > 0 ? r[0] : 0) * 256 + (m > 1 ? r[1] : 0)));
            Check(out.link == (answered ? tc::LinkLamp::Lit : tc::LinkLamp::Dark));
            Check(answered == (out.status == tc::ReplyStatus::Ok));
        }
        if (answered) {
            // Stored as the read's block, its registers in their fields; only PollWindow's
            // block serves the cycle, and a stored reply clears the count of missed reads.
            Check(out.block == block && s->ReadsMissed == 0);
            Check(s->WindowServed == (before.windowServed || block == s->PollWindow ? 1 : 0));
            const auto *r = reinterpret_cast<const uint8_t *>(o.reply.constData());
            Check(o.registers.size() == 20);
            for (size_t k = 0; k < 20; ++k)
                Check(o.registers[k] == (r[3 + 2 * k] << 8 | r[4 + 2 * k]));
            const TRegisterImage &image = s->RegisterImage;
            const auto reg = [&o](size_t k) { return static_cast<int16_t>(o.registers[k]); };
            switch (block) {
            case 0:
                Check(image.PV == reg(0) && image.SV == reg(1) && image.O2 == reg(19));
                break;
            case 1:
                Check(image.S3 == reg(0) && image.ALT1 == reg(19));
                break;
            default:
                Check(image.StatusWord == o.registers[7] && image.RunSegment == reg(11) &&
                      image.DecimalPoint == r[32] && s->DecimalPointInDoubt == 0);
                break;
            }
        } else {
            Check(!out.decimalPointRefreshed && !out.decimalPointHeld);
        }
        Check(!out.decimalPointRefreshed || (answered && block == 2));
        Check(!(out.decimalPointRefreshed && out.decimalPointHeld));
        CheckShown(out, *s, locale);
    };

    if (onLine != 0) {
        line.submit(request, done);
        Check(link.sent.size() == 1 && link.sent[0] == frame);
        Check(line.requestOnLine());
    }
    const int64_t sentUs = onLine != 0 ? line.onLineSentUs() : tc::LineClockUs();
    int64_t afterUs = (int64_t{data[4]} - 16) * kStepUs;

    for (int k = 0; k < partCount; ++k) {
        const Bytes &part = parts[k];
        if (k == 1)
            afterUs += int64_t{data[9]} * kStepUs;
        const bool waiting = ends == 0 && onLine != 0;
        const int endsBefore = ends;
        handled = 0;
        fate.reset();
        line.receive(QByteArray(reinterpret_cast<const char *>(part.data()),
                                static_cast<qsizetype>(part.size())),
                     sentUs + afterUs);
        Check(handled <= 1);
        const bool endedNow = ends > endsBefore;
        // Every chunk ends the request on the line or is handed on as no request's; a late
        // one does both.
        Check(handled == 1 || endedNow);
        if (!waiting) {
            Check(!endedNow && handled == 1 && fate == tc::ChunkFate::Unclaimed);
            continue;
        }
        // Our own request behind an echoing adapter, skipped at the chunk's front (a write's
        // exact echo has the same bytes: that is the controller's answer).
        const bool startsWithOwn =
            part.size() >= 8 && std::equal(frame.begin(), frame.end(), part.begin());
        const bool onlyOwnRead = startsWithOwn && part.size() == 8 && isRead;
        const size_t skip = startsWithOwn && (part.size() > 8 || isRead) ? 8 : 0;
        const uint8_t *body = part.data() + skip;
        const size_t bodySize = part.size() - skip;

        if (afterUs <= 0 || onlyOwnRead) {
            // Began as or before the request went out, or our read request alone.
            Check(!endedNow && line.requestOnLine());
            Check(fate == (onlyOwnRead && afterUs > 0 ? tc::ChunkFate::OwnRequest
                                                      : tc::ChunkFate::Unclaimed));
            continue;
        }
        if (afterUs > request.timeoutUs) {
            // Began after the request's timeout: it ends the request unanswered.
            Check(endedNow && ended->result == tc::RequestResult::NoAnswer);
            Check(fate == tc::ChunkFate::Late);
            continue;
        }
        if (isWrite && AnySoundReadReply(body, bodySize)) {
            // A sound read reply never ends a write: the echo may still come.
            Check(!endedNow && line.requestOnLine() && fate == tc::ChunkFate::Unclaimed);
            continue;
        }
        // In time: the chunk is the request's answer, whatever it holds.
        Check(endedNow && handled == 0);
        Check(ended->result != tc::RequestResult::NoAnswer &&
              ended->result != tc::RequestResult::Cancelled);
        Check(ended->adapterEchoSkipped == (skip > 0));
        Check(ended->reply ==
              QByteArray(reinterpret_cast<const char *>(body), static_cast<qsizetype>(bodySize)));
        if (isRead)
            Check((ended->result == tc::RequestResult::Answered) ==
                  SoundReply(body, bodySize, station));
        else
            Check((ended->result == tc::RequestResult::Answered) ==
                  (bodySize >= 8 && std::equal(frame.begin(), frame.end(), body)));
    }

    // A request still waiting ends once, when its owner gives it up.
    if (onLine != 0 && ends == 0) {
        Check(line.pending(*line.onLineId()));
        line.cancelAll(tc::CancelReason::PortClosed);
        Check(ended && ended->result == tc::RequestResult::Cancelled);
    }
    Check(ends == (onLine != 0 ? 1 : 0));
    Check(!line.requestOnLine() && line.pendingRequests() == 0);
    return 0;
}
