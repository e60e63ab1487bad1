#pragma once
#include "core/line_request.h"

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
// requests, each of which ends with its own outcome.
//
// Contract:
// 1. Everything that touches the line runs in turn through one sequence (run): a poll tick, a
//    received chunk, an operator's press, a request handed over. An action runs at once when
//    the line is not pausing and nothing is waiting before it; otherwise it waits its turn.
// 2. Pauses are timers, never sleeps: pause(5) after a read is handed over, pause(40) after
//    a write, and a received chunk is held 200 ms before it is handled. Meanwhile the window
//    thread goes on (drawing, typing, the trend); only the sequence waits. Ticks that fall
//    into a pause are delayed and run once: a tick already waiting is not queued again.
// 3. Exactly one request is on the line at a time. submit() queues a request; it goes out when
//    the line is free: no request of the line master's own on it and lineBusy() of the
//    poll cycle's owner false (the panel core says so while its read or write is on the line).
//    A chunk belongs to the request on the line when its first byte came in; a chunk no queued
//    request takes goes to the chunk handler (the panel core's decoder).
// 4. A request ends exactly once: Answered, Refused, Exception, NoAnswer (after its response
//    timeout) or Cancelled (port closed, station changed, communication unticked, cancel()).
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

    // Requests go out on link (not owned; null: nowhere).
    explicit LineMaster(SerialLink *link, QObject *parent = nullptr);

    SerialLink *link() const { return m_link; }
    // Takes the link's chunks itself (a line master that no window feeds, like a scan's).
    void listenToLink();

    // The poll pacing: a precise 500 ms timer; each timeout queues one poll tick.
    QTimer *pollTimer() const { return m_pollTimer; }
    void setTickHandler(std::function<void()> handler) { m_tickHandler = std::move(handler); }
    // Queues one poll tick (as a timeout of the poll timer does).
    void queueTick();

    // Chunks that no request of the queue takes, after their hold.
    void setChunkHandler(std::function<void(const QByteArray &, int64_t)> handler) {
        m_chunkHandler = std::move(handler);
    }
    // Whether the poll cycle's owner has a request of its own on the line.
    void setLineBusy(std::function<bool()> busy) { m_lineBusy = std::move(busy); }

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
    bool pausing() const { return m_pauseTimer->isActive(); }
    // Actions waiting in the sequence.
    int waiting() const { return static_cast<int>(m_actions.size()); }

    // A received chunk: held, then handled in its turn.
    void receive(const QByteArray &chunk, int64_t firstByteUs);

    // Queues a request; done is called once with its outcome. Returns its id.
    uint64_t submit(const LineRequest &request, RequestDone done);
    // Cancels one queued or running request (ByCaller), or every one.
    void cancel(uint64_t id);
    void cancelAll(CancelReason reason);
    // Requests queued or on the line.
    int pendingRequests() const;
    bool requestOnLine() const { return m_onLine.has_value(); }

    // Hands the next queued request to the line when it is free; true when one went out.
    bool dispatch();

  signals:
    // The station changed or communication was unticked: whoever keeps requests of their own
    // for the panel's station cancels them too.
    void panelLineChanged(tc::CancelReason reason);
    // A request of the queue handed to the line, and its end.
    void requestSent(const tc::LineRequest &request, const tc::RequestFrame &frame, int64_t lineUs);
    void requestEnded(const tc::LineRequest &request, const tc::LineOutcome &outcome);

  private:
    struct Entry {
        uint64_t id = 0;
        LineRequest request;
        RequestDone done;
        int64_t sentUs = 0;
        RequestFrame frame{};
    };

    void pump();
    void pauseOver();
    void handleChunk(const QByteArray &chunk, int64_t firstByteUs);
    void finish(LineOutcome outcome);
    void end(const Entry &entry, LineOutcome outcome);
    void cancelEntry(const Entry &entry, CancelReason reason);
    void timedOut();
    void cancelFollowing(CancelReason reason);
    void cancelWhere(CancelReason reason, bool followingOnly);

    SerialLink *m_link;
    QTimer *m_pollTimer;
    QTimer *m_pauseTimer;
    QTimer *m_responseTimer;
    std::function<void()> m_tickHandler;
    std::function<void(const QByteArray &, int64_t)> m_chunkHandler;
    std::function<bool()> m_lineBusy;
    std::optional<uint8_t> m_station;
    bool m_communication = false;
    Pauses m_pauses;

    std::deque<std::function<void()>> m_actions;
    bool m_running = false;
    bool m_tickWaiting = false;

    std::deque<Entry> m_queue;
    std::optional<Entry> m_onLine;
    uint64_t m_nextId = 1;
};

} // namespace tc
