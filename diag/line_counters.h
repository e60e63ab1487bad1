#pragma once
#include "core/panel_events.h"
#include "diag/line_hint.h"
#include "diag/response_stats.h"

#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace tc {

// Why a reply was refused, as the counters tell it.
enum class RefusalReason { Crc, Station, Function, ByteCount, Length, Late, Count };

struct LineCounts {
    uint64_t requestsSent = 0; // reads and writes handed to the line
    uint64_t readsSent = 0;
    uint64_t writesSent = 0;
    uint64_t chunksReceived = 0;
    uint64_t bytesSent = 0;
    uint64_t bytesReceived = 0;
    uint64_t repliesStored = 0;
    uint64_t jobReplies = 0; // sound answers to the reads of a backup, read-back or window
    std::array<uint64_t, static_cast<size_t>(RefusalReason::Count)> refused{};
    std::array<uint64_t, 256> exceptions{}; // refused exception replies, by code
    uint64_t ownEchoOnly = 0;               // chunks that were only our own request
    uint64_t readsUnanswered = 0;
    uint64_t writesConfirmed = 0;
    uint64_t writesRefused = 0;
    uint64_t writesReleased = 0;
    uint64_t strayChunks = 0;   // chunks no request could take
    uint64_t droppedChunks = 0; // chunks dropped on their way (see LineOverflowEvent)
    uint64_t droppedBytes = 0;

    uint64_t refusedTotal() const; // every reason, exceptions included
    uint64_t exceptionsTotal() const;
};

// The line's counters, response times and the hint rule, fed with the panel core's facts.
// Cheap enough to run all the time (a few additions per event), so they count whether the
// monitor window is open or not.
//
// A read is judged once: when the next request goes out, or when its response time passes
// (readUnanswered), by the chunks that came between. A stored reply makes it a success;
// no chunk at all "no byte"; otherwise the first chunk that is not our own echo says what
// it was (a frame whose CRC does not hold is garbled whatever its first byte says).
class LineCounters {
  public:
    void frameSent(const FrameSentEvent &event);
    void chunkReceived(const ChunkEvent &event);
    void readUnanswered(const ReadUnansweredEvent &event);
    void writeEnded(const WriteEndedEvent &event);
    void portChanged(const PortEvent &event);
    void lineOverflow(const LineOverflowEvent &event);
    void reset();

    const LineCounts &counts() const { return m_counts; }
    const ResponseTimeStats &responseTimes() const { return m_times; }
    const HintRule &hints() const { return m_hints; }
    // A hint said by the last event, if any; cleared by the next event.
    std::optional<LineHint> newHint() const { return m_newHint; }
    // The hint of the pattern going on: the stream of stray chunks while it lasts, else the
    // failing reads' (HintRule).
    std::optional<LineHint> currentHint() const;

    // How a chunk bears on the read it came after.
    static ReadOutcome Classify(const ChunkEvent &event);

  private:
    struct OpenRead {
        int64_t sentUs = 0;
        bool stored = false;
        std::optional<ReadOutcome> first; // of the chunks other than our own echo
        bool ownEcho = false;
    };
    void closeRead();
    void noteStray(int64_t lineUs, int weight);

    // Stray chunks within the window that began at strayFromUs; the stream's hint is said
    // once and holds until a window passes without one.
    struct StrayWatch {
        int64_t fromUs = 0;
        int64_t lastUs = 0;
        int count = 0;
        bool said = false;
    };

    LineCounts m_counts;
    ResponseTimeStats m_times;
    HintRule m_hints;
    std::optional<OpenRead> m_read;
    std::optional<int64_t> m_timedRequestUs; // the request whose response time is taken
    std::optional<LineHint> m_newHint;
    StrayWatch m_stray;
};

// One line for the monitor's status bar: requests, stored, refused, unanswered, writes and
// the mean and 95th percentile of the last 100 response times.
QString CountsSummary(const LineCounts &counts, const ResponseSummary &recent);

// The counters as (caption, value) rows for the monitor window, response times in ms.
struct CounterRow {
    QString caption;
    QString value;
};
std::vector<CounterRow> CounterRows(const LineCounts &counts, const ResponseSummary &recent,
                                    const ResponseSummary &sinceOpen);

// "12.3" from microseconds: milliseconds with one decimal.
QString MsText(int64_t us);

} // namespace tc
