#pragma once
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace tc {

// The rate bound of one source's refusals in the event log (and so in the events topic,
// which carries the log's lines): within a window of kWindowMs from the first refusal, the
// first kLinesPerWindow are written as lines of their own; the rest are counted by reason
// and summed up in one line when the window is over:
//   "远程命令 10 秒内被拒绝 4,513 条（其中 5 条已逐条记录）：本面板未启用远程命令 4,508 条"
// At most kReasonsShown reasons are named, the others counted together. Times are
// parameters (monotonic ms).
class RefusalLog {
  public:
    static constexpr int64_t kWindowMs = 10'000;
    static constexpr int kLinesPerWindow = 5;
    static constexpr int kReasonsShown = 4;

    // what names the source in the summary ("远程命令").
    explicit RefusalLog(QString what);

    // A refusal at nowMs for reason: true when it gets a line of its own. A window that is
    // over is summed up first (take it with summary()).
    bool admit(const QString &reason, int64_t nowMs);
    // n refusals at nowMs that get no line of their own whatever the count (messages dropped
    // unread): counted for the summary only.
    void count(const QString &reason, uint64_t n, int64_t nowMs);
    // The summary of the window that was over when it was asked for, once; none when every
    // refusal of it had its own line.
    std::optional<QString> summary();
    // Ends the window now (its time is over): its summary, if any, as summary() gives it.
    std::optional<QString> close();
    // When the window open now is over (only while windowOpen()).
    int64_t windowEndMs() const { return m_fromMs + kWindowMs; }
    bool windowOpen() const { return m_open; }

  private:
    void openAt(int64_t nowMs);
    void countReason(const QString &reason, uint64_t n);

    struct Reason {
        QString text;
        uint64_t count = 0;
    };

    QString m_what;
    bool m_open = false;
    int64_t m_fromMs = 0;
    uint64_t m_total = 0;
    uint64_t m_counted = 0;
    uint64_t m_own = 0;
    std::vector<Reason> m_reasons;
    uint64_t m_otherReasons = 0;
    std::optional<QString> m_summary;
};

} // namespace tc
