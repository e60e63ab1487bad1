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
#include <vector>

namespace {

constexpr int64_t kSilenceUs = int64_t{tc::kChunkSilenceMs} * 1000;
constexpr size_t kMaxBytes = tc::kMaxChunkBytes;
constexpr size_t kMaxFedBytes = 12 * 1024; // six full chunks; keeps one run fast

void Check(bool ok) {
    if (!ok)
        std::abort();
}

struct Run {
    std::vector<uint8_t> fed;     // every byte fed, in order
    std::vector<int64_t> fedAtUs; // the time each of them was fed
    size_t emitted = 0;           // bytes already returned in chunks
    int64_t lastFirstByteUs = 0;
    bool chunkSeen = false;
    bool previousFull = true; // the previous chunk was cut by the size limit
    int64_t previousLastByteUs = 0;

    void Take(const std::vector<tc::SilenceChunker::Chunk> &chunks, int64_t nowUs) {
        for (const tc::SilenceChunker::Chunk &c : chunks) {
            const size_t n = c.bytes.size();
            Check(n >= 1 && n <= kMaxBytes);
            Check(emitted + n <= fed.size());
            for (size_t i = 0; i < n; ++i)
                Check(c.bytes[i] == fed[emitted + i]);
            // Stamped with the time its first byte was fed; stamps never go back.
            Check(c.firstByteUs == fedAtUs[emitted]);
            Check(!chunkSeen || c.firstByteUs >= lastFirstByteUs);
            // No silence of 100 ms or more inside a chunk.
            for (size_t i = emitted + 1; i < emitted + n; ++i)
                Check(fedAtUs[i] - fedAtUs[i - 1] < kSilenceUs);
            // A chunk below the limit was cut by a silence: after its last byte and before the
            // next one (or before this poll, if it was the last one fed).
            const int64_t lastByteUs = fedAtUs[emitted + n - 1];
            if (chunkSeen && !previousFull)
                Check(fedAtUs[emitted] - previousLastByteUs >= kSilenceUs);
            const bool full = n == kMaxBytes;
            if (!full && emitted + n == fed.size())
                Check(nowUs - lastByteUs >= kSilenceUs);
            emitted += n;
            lastFirstByteUs = c.firstByteUs;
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
    uint32_t pattern = 0x9E3779B9u; // byte values: each run fed differs from its neighbours
    std::vector<uint8_t> burst;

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
            const size_t count = std::min<size_t>(arg + 1, kMaxFedBytes - run.fed.size());
            if (count == 0)
                break;
            burst.resize(count);
            for (uint8_t &b : burst) {
                pattern = pattern * 1664525u + 1013904223u;
                b = static_cast<uint8_t>(pattern >> 24);
            }
            chunker.feed(burst.data(), burst.size(), nowUs);
            run.fed.insert(run.fed.end(), burst.begin(), burst.end());
            run.fedAtUs.insert(run.fedAtUs.end(), count, nowUs);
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
        if (run.emitted == run.fed.size())
            Check(!chunker.hasOpenChunk());
        if (chunker.hasOpenChunk())
            Check(chunker.deadlineUs() == run.fedAtUs.back() + kSilenceUs);
    }

    const int64_t endUs = nowUs + 10 * kSilenceUs;
    run.Take(chunker.poll(endUs), endUs);
    Check(run.emitted == run.fed.size());
    Check(!chunker.hasOpenChunk());
    return 0;
}
