#pragma once
// A real line master on a recording link that counts as open, with no pauses, and the decoder
// fed as the panel core feeds it: a poll read's outcome goes through TakePollReply, every
// chunk that no request takes through TakeUnclaimedChunk. A chunk is stamped relative to the
// request on the line, so that a test chooses on which side of its sending and of its timeout
// the first byte falls without waiting.
#include "controller/response_decoder.h"
#include "line/line_master.h"
#include "line/poll_cycle.h"
#include "serial/line_clock.h"
#include "support/fake_link.h"

#include <QByteArray>

#include <cstdint>
#include <optional>
#include <vector>

namespace monitor_test {

class OpenFakeLink : public FakeLink {
  public:
    bool isOpen() const override { return true; }
};

class PollLine {
  public:
    using Bytes = std::vector<uint8_t>;

    struct Unclaimed {
        Bytes chunk;
        tc::ChunkFate fate;
        tc::DecodeOutcome out;
    };
    struct PollEnd {
        int block;
        tc::LineOutcome outcome;
        tc::DecodeOutcome out;
    };

    explicit PollLine(tc::SharedState &state) : s(state) {
        line.setPauses({0, 0, 0});
        line.setCommunication(true);
        line.setStation(1);
        line.setChunkHandler(
            [this](const QByteArray &whole, int64_t, tc::ChunkFate fate, int ownBytes) {
                // As the panel core takes it: our own request at its front is skipped.
                const QByteArray chunk =
                    fate == tc::ChunkFate::OwnRequest ? whole : whole.mid(ownBytes);
                const auto *p = reinterpret_cast<const uint8_t *>(chunk.constData());
                const size_t n = static_cast<size_t>(chunk.size());
                unclaimed.push_back(
                    {Bytes(p, p + n), fate, tc::TakeUnclaimedChunk(s, p, n, line.station(), fate)});
            });
    }

    // The panel's poll read of block (registers 0, 20 or 40, 20 of them).
    static tc::LineRequest PollRequest(int block, uint8_t station = 1) {
        tc::LineRequest r;
        r.kind = tc::RequestKind::Read;
        r.purpose = tc::RequestPurpose::Poll;
        r.source = tc::RequestSource::Panel;
        r.station = station;
        r.first = tc::kBlockFirstRegister[block];
        r.count = tc::kPollRegisterCount;
        return r;
    }
    // An operator's write of value to register, given up after kWriteReleaseUs.
    static tc::LineRequest OperatorWrite(uint16_t reg, uint16_t value, uint8_t station = 1) {
        tc::LineRequest r;
        r.kind = tc::RequestKind::Write;
        r.purpose = tc::RequestPurpose::OperatorWrite;
        r.source = tc::RequestSource::Operator;
        r.station = station;
        r.first = reg;
        r.value = value;
        r.timeoutUs = tc::kWriteReleaseUs;
        return r;
    }

    uint64_t Read(int block) {
        return line.submit(PollRequest(block), [this, block](const tc::LineOutcome &o) {
            polls.push_back({block, o, tc::TakePollReply(s, block, o)});
        });
    }
    uint64_t Write(uint16_t reg, uint16_t value) {
        return line.submit(OperatorWrite(reg, value),
                           [this](const tc::LineOutcome &o) { writes.push_back(o); });
    }

    // A chunk whose first byte came afterUs after the request on the line went out (with none
    // on the line, now).
    void Receive(const Bytes &chunk, int64_t afterUs = 1) {
        const int64_t base = line.requestOnLine() ? line.onLineSentUs() : tc::LineClockUs();
        ReceiveAt(chunk, base + afterUs);
    }
    void ReceiveAt(const Bytes &chunk, int64_t firstByteUs) {
        line.receive(QByteArray(reinterpret_cast<const char *>(chunk.data()),
                                static_cast<qsizetype>(chunk.size())),
                     firstByteUs);
    }

    tc::SharedState &s;
    OpenFakeLink link;
    tc::LineMaster line{&link};
    std::vector<Unclaimed> unclaimed;
    std::vector<PollEnd> polls;
    std::vector<tc::LineOutcome> writes;
};

} // namespace monitor_test
