// SilenceChunker driven by a fake clock: bursts of bytes, gaps and polls taken from the input.
// Whatever the timing, the bytes come out whole and in order, no chunk exceeds 2048 bytes, no
// chunk holds a silence of 100 ms or more, and a chunk is cut only by the size limit or by
// such a silence.
//
// Input: a list of operations, each one control byte c and perhaps one argument byte a:
//   c >> 6 == 0  feed ((c & 0x3F) << 8 | a) + 1 bytes at the current time
//   c >> 6 == 1  advance the clock by ((c & 0x3F) << 8 | a) x 25 us (0 to about 410 ms)
//   c >> 6 == 2  poll at the current time
//   c >> 6 == 3  advance the clock by 100 ms + (int8_t)a us, right around the silence
// After the last operation, one poll far in the future takes the chunk still open.
#include "serial/serial_link.h"
#include "serial/silence_chunker.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int64_t kSilenceUs = int64_t{tc::kChunkSilenceMs} * 1000;
constexpr size_t kMaxBytes = tc::kMaxChunkBytes;
constexpr size_t kMaxFedBytes = 12 * 1024; // six full chunks; keeps one run fast

void Check(bool ok) {
    if (!ok)
        std::abort();
}

// The bytes fed, in order: a fixed pseudo-random stream, so that bytes lost, repeated or
// swapped show up as a mismatch.
const std::vector<uint8_t> &Stream() {
    static const std::vector<uint8_t> kStream = [] {
        std::vector<uint8_t> bytes(kMaxFedBytes);
        uint32_t x = 0x9E3779B9u;
        for (uint8_t &b : bytes) {
            x = x * 1664525u + 1013904223u;
            b = static_cast<uint8_t>(x >> 24);
        }
        return bytes;
    }();
    return kStream;
}

// One feed call: bytes [offset, offset + count) of the stream, at one time.
struct Burst {
    size_t offset;
    size_t count;
    int64_t atUs;
};

struct Run {
    std::vector<Burst> bursts;
    size_t fed = 0;
    size_t emitted = 0; // bytes already returned in chunks
    size_t burst = 0;   // the burst that holds byte `emitted`
    bool chunkSeen = false;
    bool previousFull = true; // the previous chunk was cut by the size limit
    int64_t previousFirstByteUs = 0;
    int64_t previousLastByteUs = 0;

    void Feed(size_t count, int64_t atUs) {
        bursts.push_back({fed, count, atUs});
        fed += count;
    }

    void Take(const std::vector<tc::SilenceChunker::Chunk> &chunks, int64_t nowUs) {
        for (const tc::SilenceChunker::Chunk &c : chunks) {
            const size_t n = c.bytes.size();
            Check(n >= 1 && n <= kMaxBytes && emitted + n <= fed);
            Check(std::memcmp(c.bytes.data(), Stream().data() + emitted, n) == 0);
            // Stamped with the time its first byte was fed; stamps never go back.
            while (bursts[burst].offset + bursts[burst].count <= emitted)
                ++burst;
            const int64_t firstByteUs = bursts[burst].atUs;
            Check(c.firstByteUs == firstByteUs);
            Check(!chunkSeen || firstByteUs >= previousFirstByteUs);
            // A chunk below the limit was cut by a silence after its last byte.
            if (chunkSeen && !previousFull)
                Check(firstByteUs - previousLastByteUs >= kSilenceUs);
            // No silence of 100 ms or more between the bursts inside a chunk.
            emitted += n;
            while (bursts[burst].offset + bursts[burst].count < emitted) {
                Check(bursts[burst + 1].atUs - bursts[burst].atUs < kSilenceUs);
                ++burst;
            }
            const int64_t lastByteUs = bursts[burst].atUs;
            // Below the limit, a chunk is returned only once its silence has passed.
            const bool full = n == kMaxBytes;
            if (!full)
                Check(nowUs - lastByteUs >= kSilenceUs);
            previousFirstByteUs = firstByteUs;
            previousLastByteUs = lastByteUs;
            previousFull = full;
            chunkSeen = true;
        }
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    tc::SilenceChunker chunker;
    Run run;
    int64_t nowUs = 5'000'000;

    size_t i = 0;
    while (i < size) {
        const uint8_t c = data[i++];
        const uint8_t a = i < size ? data[i] : 0;
        const unsigned op = c >> 6;
        if (op != 2)
            ++i;
        const int arg = (c & 0x3F) << 8 | a;
        switch (op) {
        case 0: {
            const size_t count = std::min<size_t>(arg + 1, kMaxFedBytes - run.fed);
            if (count == 0)
                break;
            chunker.feed(Stream().data() + run.fed, count, nowUs);
            run.Feed(count, nowUs);
            break;
        }
        case 1:
            nowUs += int64_t{arg} * 25;
            break;
        case 2:
            run.Take(chunker.poll(nowUs), nowUs);
            break;
        default:
            nowUs += kSilenceUs + static_cast<int8_t>(a);
            break;
        }
        // Whatever was fed and not yet returned is held: open, or complete and waiting.
        if (run.emitted == run.fed)
            Check(!chunker.hasOpenChunk());
        if (chunker.hasOpenChunk())
            Check(chunker.deadlineUs() == run.bursts.back().atUs + kSilenceUs);
    }

    const int64_t endUs = nowUs + 10 * kSilenceUs;
    run.Take(chunker.poll(endUs), endUs);
    Check(run.emitted == run.fed);
    Check(!chunker.hasOpenChunk());
    return 0;
}
