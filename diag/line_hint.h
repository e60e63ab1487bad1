#pragma once
#include <QString>
#include <array>
#include <cstdint>
#include <optional>

namespace tc {

// How one read ended, as far as the line shows it.
enum class ReadOutcome {
    Stored,       // its reply was stored
    NoByte,       // not one byte came back
    Garbled,      // bytes came, but no frame with a good CRC (noise, another baud rate or format)
    OtherStation, // a sound frame, from a station other than ours
    OwnEchoOnly,  // only our own request came back (an echoing adapter, and no reply after it)
    Exception,    // a sound exception reply from our station
    Other,        // a sound frame of the wrong function, byte count or length, or a late answer
};

// What a run of failed reads points to. Each follows from one outcome alone.
enum class LineHint { NoByte, Garbled, OtherStation, OwnEchoOnly, Exception, Streaming };

// Streaming is no read's outcome: LineCounters says it when chunks that no request takes keep
// coming (kStrayChunks within kStrayWindowUs) or chunks were dropped on their way.
inline constexpr int kStrayChunks = 6;
inline constexpr int64_t kStrayWindowUs = 5'000'000;

// The hint's text for the operator.
QString LineHintText(LineHint hint);

// After kRun failed reads in a row whose last kRun outcomes are one and the same, names what
// that outcome points to, once: the same hint comes again only after the pattern changed (a
// stored reply, or a failure of another kind). Reads failing in mixed ways, or only by
// wrong function, byte count, length or lateness, give no hint: nothing there points to one
// cause.
class HintRule {
  public:
    static constexpr int kRun = 5;

    // The hint to say now, if any.
    std::optional<LineHint> noteRead(ReadOutcome outcome);
    // The hint said last, while its pattern lasts.
    std::optional<LineHint> current() const { return m_said; }
    int failedInARow() const { return m_failed; }
    void reset();

  private:
    std::array<ReadOutcome, kRun> m_last{};
    int m_failed = 0;
    std::optional<LineHint> m_said;
};

} // namespace tc
