#pragma once
#include "line/line_pace.h"
#include "line/line_request.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>

namespace tc {

class SerialLink;

// The one owner of a serial line: the poll pacing (the 500 ms tick), the station and the
// communication switch the operator chose, the link, the pauses the line needs and a queue of
// requests, each of which ends with its own outcome. Every frame the panel sends goes out here
// (dispatch and sendNow are the only callers of SerialLink::transmit).
//
// Contract:
// 1. Everything that touches the line runs in turn through one sequence (run): a poll tick, a
//    received chunk, an operator's press, a request handed over. An action runs at once when
//    the line is not pausing and nothing is waiting before it; otherwise it waits its turn.
// 2. Pauses are timers, never sleeps: pause(5) after a read is handed over, pause(40) after
//    a write, the line's inter-frame silence after an answer, and a received chunk that is
//    not a whole answer is held 200 ms before it is handled. A whole answer (its length known
//    from the request, or an exception) ends its request on the line at once: a job's is
//    handed to its owner at once, one of the panel's own 200 ms later (the panel shows its
//    replies that long after they came); meanwhile the line is free for jobs, and the panel's
//    next request and tick wait for that hand-over.
//    Meanwhile the window thread goes on (drawing, typing, the trend); only the sequence waits.
//    A chunk no request can take (none on the line, or it began before the one on the line went
//    out) is not held and does not wait in the sequence: it goes to the chunk handler at once,
//    so a line full of other devices' bytes never holds up the poll. At most
//    kMaxChunksWaiting chunks wait in the sequence; one beyond is dropped and counted
//    (chunksDropped), as are the chunks and bytes the link itself dropped on its way.
//    Ticks that fall into a pause are delayed and run once: a tick already waiting is not queued
//    again.
// 3. Exactly one request is on the line at a time. submit() queues a request; it goes out when
//    the line is free. Requests of the panel itself (source Panel or Operator: the poll reads,
//    the SET/ENTER writes, the program buttons) go in the order asked, ahead of the jobs'
//    (backup, restore, program window, wizard, plant). While the poll timer runs, the oldest
//    job's request goes out only when its worst case (JobWaitFor: its wire times, its station's
//    response allowance, the silence) ends before the next tick, so a job never makes the
//    panel's read late; one after another they fill the time between two of the panel's
//    transactions. A job whose worst case is longer than half the interval (a slow
//    controller's) fits no gap: it gets one request after the panel's own transaction, at most
//    one between two of the panel's. A job's request that keeps the default response timeout
//    is given its station's allowance instead (TurnaroundBook, from every answer the station
//    gave), so a station that does not answer costs about a tenth of a second at 9600 baud.
// 4. A chunk belongs to the request on the line when its first byte came in after that request
//    went out. Our own request at its front (an adapter that echoes the line) is skipped; a
//    chunk that is nothing but our read request leaves the read waiting. A sound read reply is
//    never taken as a write's echo. Every chunk no request takes (none on the line, one that
//    began before it went out or after its timeout, a read reply while a write waits) goes to
//    the chunk handler with its fate.
// 5. A request ends exactly once: Answered, Refused, Exception, NoAnswer (after its response
//    timeout, or given up by its owner) or Cancelled (port closed, station changed,
//    communication unticked, cancel()). requestEnded is emitted first, then its done. One that
//    asked to be retried when the controller is busy (exception 06) is announced with
//    retrying set and queued again after 0.5, 1 and 2 s; the fourth exception is its end.
class LineMaster : public QObject {
    Q_OBJECT
  public:
    // The pauses the line keeps, in ms. A test that drives the sequence by hand sets them to 0:
    // every action then runs at once, in the order given.
    struct Pauses {
        int afterReadMs = 5;
        int afterWriteMs = 40;
        int chunkHoldMs = 200;
    };

    // Received chunks that may wait in the sequence at one time (8 x 2048 bytes, 16 KiB, at most).
    static constexpr int kMaxChunksWaiting = 8;

    // Requests go out on link (not owned; null: nowhere).
    explicit LineMaster(SerialLink *link, QObject *parent = nullptr);

    SerialLink *link() const { return m_link; }
    // Takes the link's chunks itself (a line master that no window feeds, like a scan's), and
    // its notices of bytes arriving (for requests with their own deliveryUs).
    void listenToLink();

    // The poll pacing: a precise 500 ms timer; each timeout queues one poll tick.
    QTimer *pollTimer() const { return m_pollTimer; }
    void setTickHandler(std::function<void()> handler) { m_tickHandler = std::move(handler); }
    // Queues one poll tick (as a timeout of the poll timer does).
    void queueTick();

    // Chunks that no request takes, after their hold (4.): the chunk as it came, its first
    // byte's time, its fate and how many bytes at its front are our own request sent back by
    // an echoing adapter (0 or 8).
    using ChunkHandler = std::function<void(const QByteArray &, int64_t, ChunkFate, int)>;
    void setChunkHandler(ChunkHandler handler) { m_chunkHandler = std::move(handler); }

    // Operator choices, handed over whenever they change. A change of station or unticking
    // communication cancels the queued requests that depend on it.
    void setStation(std::optional<uint8_t> station);
    std::optional<uint8_t> station() const { return m_station; }
    void setCommunication(bool on);
    bool communication() const { return m_communication; }

    void setPauses(const Pauses &pauses) { m_pauses = pauses; }
    // The pauses a new line master starts with (the line's own unless a test that drives
    // windows by hand chose none for its whole process).
    static void setDefaultPauses(const Pauses &pauses);
    const Pauses &pauses() const { return m_pauses; }

    // Runs action in the sequence (1.).
    void run(std::function<void()> action);
    // Holds the sequence for ms (a pause after a request handed over).
    void pause(int ms);
    // Whether the line pauses, or holds the panel's answer (then only the jobs' chunks and
    // timeouts and their dispatch run, 2.).
    bool pausing() const { return m_pauseTimer->isActive() || m_held.has_value(); }
    // Actions waiting in the sequence.
    int waiting() const { return static_cast<int>(m_actions.size()); }

    // A received chunk: held, then handled in its turn.
    void receive(const QByteArray &chunk, int64_t firstByteUs);

    // The id the next request handed over will have (submit or sendNow).
    uint64_t nextRequestId() const { return m_nextId; }
    // Queues a request; done is called once with its outcome. Returns its id.
    uint64_t submit(const LineRequest &request, RequestDone done);
    // Hands a request to the line at once, in the current turn, whatever is queued: the
    // request on the line, if any, is cancelled (Superseded) first. A job's request does not go
    // out with the port closed, but the pause after it is kept, so that the rhythm of whoever
    // calls it never depends on it. Returns its id (0: nothing went out).
    uint64_t sendNow(const LineRequest &request, RequestDone done);
    // Ends the request on the line as unanswered when it is id and was handed over at least
    // its timeout and the chunk delivery time (150 ms) before nowUs: a poll tick gives up what
    // the response timer would give up. Returns whether it ended.
    bool giveUpIfOverdue(uint64_t id, int64_t nowUs);
    // Ends the request on the line as unanswered now, when it is id.
    bool giveUp(uint64_t id);
    // Cancels one queued or running request (ByCaller), or every one.
    void cancel(uint64_t id);
    void cancelAll(CancelReason reason);
    // Requests queued or on the line.
    int pendingRequests() const;
    bool requestOnLine() const { return m_onLine.has_value(); }
    // The request on the line, and when it went out (LineClockUs()).
    std::optional<uint64_t> onLineId() const;
    int64_t onLineSentUs() const { return m_onLine ? m_onLine->sentUs : 0; }
    // Whether id is queued or on the line.
    bool pending(uint64_t id) const;
    // The request handed to the line last, and when (0: none yet).
    uint64_t lastSentId() const { return m_lastSentId; }
    int64_t lastSentUs() const { return m_lastSentUs; }

    // Hands the next queued request to the line when it is free; true when one went out.
    bool dispatch();

    // Each station's turnaround as measured from its answers, and the allowance a job's
    // request to it is given.
    const TurnaroundBook &turnarounds() const { return m_turnarounds; }
    // When the poll timer's next tick is due (LineClockUs()); 0 while it does not run.
    int64_t nextTickUs() const;
    // When the poll timer last fired (LineClockUs(); 0: never), whatever the tick then waited
    // for: the start of the panel's tick-to-request latency.
    int64_t lastTimerTickUs() const { return m_lastTimerTickUs; }

  signals:
    // The station changed or communication was unticked: whoever keeps requests of their own
    // for the panel's station cancels them too.
    void panelLineChanged(tc::CancelReason reason);
    // A request of the queue handed to the line, and its end.
    void requestSent(const tc::LineRequest &request, const tc::RequestFrame &frame, int64_t lineUs);
    void requestEnded(const tc::LineRequest &request, const tc::LineOutcome &outcome);
    // Received chunks dropped on their way (by the link, or beyond kMaxChunksWaiting) since
    // the last report, and their bytes.
    void chunksDropped(quint64 chunks, quint64 bytes);

  private:
    void armResponseTimer(const LineRequest &request, int64_t sentUs);

    struct Entry {
        uint64_t id = 0;
        LineRequest request;
        RequestDone done;
        int64_t sentUs = 0;
        RequestFrame frame{};
        int busyRetries = 0;
    };

    // Runs action in the sequence, also while the panel's answer is held: what the line
    // itself needs (a chunk, a timeout, a dispatch).
    void runOnLine(std::function<void()> action);
    void pump();
    void pauseOver();
    void runTick();
    void handleChunk(const QByteArray &chunk, int64_t firstByteUs, int64_t receivedUs = 0,
                     bool holdPanelAnswer = false);
    bool mayBeAnswer(int64_t firstByteUs) const;
    void takeStray(const QByteArray &chunk, int64_t firstByteUs, int64_t receivedUs);
    void holdOrHandle(const QByteArray &chunk, int64_t firstByteUs, int64_t receivedUs);
    bool answeredInFull(const QByteArray &chunk, int64_t firstByteUs) const;
    void finish(LineOutcome outcome, bool holdPanelAnswer = false);
    void hold(Entry entry, LineOutcome outcome);
    void holdOver();
    void observeAnswer(const LineRequest &request, const LineOutcome &outcome, int64_t sentUs,
                       int64_t receivedUs);
    void noteLateAnswer(const QByteArray &chunk, int64_t firstByteUs, int64_t receivedUs);
    void paceJob(LineRequest &request) const;
    bool jobFits(const Entry &entry) const;
    void pauseAfterAnswer();
    void end(const Entry &entry, LineOutcome outcome);
    void cancelEntry(const Entry &entry, CancelReason reason);
    void timedOut();
    void cancelFollowing(CancelReason reason);
    void cancelWhere(CancelReason reason, bool followingOnly);
    void putOnLine(Entry entry);
    bool backOff(const Entry &entry, LineOutcome &outcome);
    bool linkTakes(const LineRequest &request) const;
    bool jobMayGo(const Entry &entry) const;
    std::deque<Entry>::iterator nextEntry();
    std::deque<Entry>::iterator firstPanelEntry();

    SerialLink *m_link;
    QTimer *m_pollTimer;
    QTimer *m_pauseTimer;
    QTimer *m_responseTimer;
    std::function<void()> m_tickHandler;
    ChunkHandler m_chunkHandler;
    std::optional<uint8_t> m_station;
    bool m_communication = false;
    Pauses m_pauses;

    struct Action {
        std::function<void()> run;
        bool duringHold = false;
    };
    std::deque<Action> m_actions;
    bool m_running = false;
    bool m_tickWaiting = false;

    std::deque<Entry> m_queue;
    std::optional<Entry> m_onLine;
    // Requests a busy controller refused, each waiting out its back-off (retryWhenBusy).
    std::deque<Entry> m_backingOff;
    uint64_t m_nextId = 1;
    uint64_t m_lastSentId = 0;
    int64_t m_lastSentUs = 0;
    // The first byte of a chunk that has not been handled yet (0: none on its way).
    int64_t m_arrivingUs = 0;
    // Received chunks waiting in the sequence.
    int m_chunksWaiting = 0;
    // A job's request went out since the panel's last one (3.).
    bool m_jobTurnTaken = false;

    // The panel's own request that ended on the line with its whole answer, until its owner
    // is told (2.).
    struct Held {
        Entry entry;
        LineOutcome outcome;
    };
    std::optional<Held> m_held;
    QTimer *m_holdTimer;
    int64_t m_lastTimerTickUs = 0;
    TurnaroundBook m_turnarounds;
    // The last request that ended unanswered, whose answer may still come late.
    struct GivenUp {
        LineRequest request;
        RequestFrame frame{};
        int64_t sentUs = 0;
    };
    std::optional<GivenUp> m_givenUp;
};

} // namespace tc
