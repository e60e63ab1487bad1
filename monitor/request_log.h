#pragma once
#include "modbus/frames.h"

#include <array>
#include <cstdint>
#include <optional>

namespace tc {

// How long a read may wait for the first byte of its answer. Until then it is the only
// request on the line; a poll tick that finds it older gives it up and the line is free again.
// 1 s covers a slow controller (some answer 600-900 ms after a read) and leaves the 500 ms
// poll tick its rhythm with a controller that answers at once.
inline constexpr int64_t kResponseTimeoutUs = 1'000'000;

// A read given up may still be answered after its timeout, once the next request is on the
// line; such an answer begins at most this long after its own request. A chunk that could be
// that answer is not trusted as another block's reply.
inline constexpr int64_t kLateAnswerLimitUs = 2'000'000;

enum class RequestKind { Read, Write };

// One request as it was handed to the line.
struct LoggedRequest {
    int64_t sentUs = 0; // LineClockUs() when it was handed over
    RequestKind kind = RequestKind::Read;
    int block = 0; // for a read: 0, 1 or 2
    RequestFrame frame{};
    bool answered = false; // a chunk has been taken as its answer
    bool givenUp = false;  // a read whose timeout passed before any chunk answered it
    // A read whose own answer may still come after its timeout: one given up, or the retry of
    // one given up whose answer was taken while the given-up read's late answer could have
    // been the chunk (the two reads ask for the same block, so the values stored are right
    // either way, but one answer may still be on its way).
    bool mayAnswerLate = false;
};

// What a chunk is taken to answer.
enum class AnswerMatch {
    NoRequest, // nothing was handed to the line before its first byte
    Read,      // the read it answers: in time, or late with nothing sent after that read
    Write,     // the newest request before it is a write
    Duplicate, // the newest request before it has had its answer already
    TooLate,   // it began after its read's timeout, and another request went out since
    OlderRead, // it may be the late answer of an earlier read of another block
};

struct ChunkMatch {
    AnswerMatch match = AnswerMatch::NoRequest;
    std::optional<LoggedRequest> request; // the request it is taken to answer
};

// The last few requests the panel handed to the line, so that a received chunk can be
// matched to the request it answers by time: the serial adapter stamps the chunk's first
// byte with the same clock. A reply cannot begin before its request went out, and only one
// read is on the line at a time, so a chunk answers the newest request handed over before its
// first byte, unless that read's timeout had passed or an earlier read may still be answering.
//
// Worked example, a controller that answers every read 1.2 s late (each answer one read
// behind): read A of block 1 at 0 s is given up at 1.0 s and asked again (A') at 1.0 s.
// A's answer begins at 1.2 s: by time it answers A', block 1 either way, so it is stored and
// A' may still answer late. Block 2 is asked at 1.5 s; the answer to A' begins at 2.2 s,
// inside the late window of A' (2.0 to 3.0 s) and is of another block than the read at 1.5 s:
// OlderRead, not stored. With a controller that lost A and answers A' at 1.01 s instead, block 2's
// answer at 1.51 s comes before A''s window opens and is stored at once.
class RequestLog {
  public:
    static constexpr int kCapacity = 8;

    void NoteRead(int64_t sentUs, int block, const RequestFrame &frame);
    void NoteWrite(int64_t sentUs, const RequestFrame &frame);

    // The newest request handed over strictly before firstByteUs; none when every request
    // kept is as new as the chunk or newer, or nothing was sent yet.
    std::optional<LoggedRequest> Lookup(int64_t firstByteUs) const;

    // The read on the line: the request handed over last, if it is a read that no chunk has
    // answered and that was not given up. A write handed over after a read takes its place.
    std::optional<LoggedRequest> ReadInFlight() const;
    // The poll tick gives up the read in flight once its timeout passed.
    void GiveUpReadInFlight();

    // What a chunk whose first byte came at firstByteUs answers (see AnswerMatch).
    ChunkMatch Match(int64_t firstByteUs) const;

    // Notes a chunk matched by Match: the request it answers is answered; `stored` says the
    // chunk was stored as that read's block. A stored answer settles earlier reads that might
    // have answered late: one of the same block hands its doubt on to the read answered (its
    // late answer could have been this chunk); any other is settled by an answer that came
    // before its late window opened, since a controller answers in the order it is asked.
    void NoteAnswer(int64_t firstByteUs, const ChunkMatch &match, bool stored);

    // The request handed over last (an adapter that echoes the line sends it back to us).
    std::optional<LoggedRequest> LastSent() const;
    // The write request handed over last.
    std::optional<LoggedRequest> LastWrite() const;

  private:
    void Note(const LoggedRequest &request);
    LoggedRequest &At(int newest); // 0: the newest entry
    const LoggedRequest &At(int newest) const;
    LoggedRequest *Find(int64_t sentUs);

    std::array<LoggedRequest, kCapacity> m_entries{};
    int m_count = 0; // entries in use, at most kCapacity
    int m_next = 0;  // slot the next request goes to; the oldest once the ring is full
    std::optional<LoggedRequest> m_lastWrite;
};

} // namespace tc
