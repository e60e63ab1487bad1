/*
 * Serializes the traffic on one serial line without blocking the thread. Work enters as closures
 * through run(), and pump() executes them in order until a pause timer is active; when that timer
 * fires, pumping resumes. Requests wait in a second queue, from which dispatch() moves one at a
 * time into m_onLine, transmits it and arms the response timer. A matching chunk, a timeout or a
 * cancellation empties m_onLine, reports the outcome through end() and lets dispatch() try the
 * next request.
 */
#include "core/line_master.h"

#include "serial/line_clock.h"
#include "serial/serial_link.h"

#include <algorithm>
#include <cstring>

namespace tc {

namespace {

// A reply whose first byte came in time reaches the line master only after the 100 ms of
// silence that end its chunk; the response timer waits that much longer before it calls a
// request unanswered, and the chunk's own first-byte time decides.
constexpr int kChunkDeliveryMs = 150;

constexpr int kPollIntervalMs = 500;

// One static instance serves the whole process. The constructor copies it, so a later change of
// the defaults reaches only line masters created afterwards.
LineMaster::Pauses &DefaultPauses() {
    static LineMaster::Pauses pauses;
    return pauses;
}

QTimer *PreciseTimer(QObject *owner, bool singleShot) {
    auto *timer = new QTimer(owner);
    // The default coarse timer stretches 500 ms to about 525 ms; the poll cycle counts on 500.
    timer->setTimerType(Qt::PreciseTimer);
    timer->setSingleShot(singleShot);
    return timer;
}

} // namespace

// The poll timer gets its interval here but is not started. The other two timers are single-shot
// and are armed by pause() and dispatch().
LineMaster::LineMaster(SerialLink *link, QObject *parent)
    : QObject(parent), m_link(link), m_pollTimer(PreciseTimer(this, false)),
      m_pauseTimer(PreciseTimer(this, true)), m_responseTimer(PreciseTimer(this, true)) {
    m_pauses = DefaultPauses();
    qRegisterMetaType<LineRequest>();
    qRegisterMetaType<LineOutcome>();
    m_pollTimer->setInterval(kPollIntervalMs);
    connect(m_pollTimer, &QTimer::timeout, this, &LineMaster::queueTick);
    connect(m_pauseTimer, &QTimer::timeout, this, &LineMaster::pauseOver);
    connect(m_responseTimer, &QTimer::timeout, this, &LineMaster::timedOut);
}

void LineMaster::setDefaultPauses(const Pauses &pauses) { DefaultPauses() = pauses; }

void LineMaster::listenToLink() {
    if (m_link)
        connect(m_link, &SerialLink::receiveData, this,
                [this](QObject *, const QByteArray &chunk, qint64 firstByteUs) {
                    receive(chunk, firstByteUs);
                });
}

void LineMaster::queueTick() {
    if (m_tickWaiting)
        return;
    m_tickWaiting = true;
    run([this] {
        // Cleared before the handler runs, so a timeout arriving from here on can queue the next
        // tick. The handler also goes before dispatch(), which gives the poll cycle first claim on
        // a free line.
        m_tickWaiting = false;
        if (m_tickHandler)
            m_tickHandler();
        dispatch();
    });
}

void LineMaster::setStation(std::optional<uint8_t> station) {
    if (station == m_station)
        return;
    // Stored before the cancelling, because cancelWhere() ends in dispatch(), which compares each
    // remaining request with the new station.
    m_station = station;
    cancelFollowing(CancelReason::StationChanged);
    emit panelLineChanged(CancelReason::StationChanged);
}

void LineMaster::setCommunication(bool on) {
    if (on == m_communication)
        return;
    m_communication = on;
    if (!on) {
        cancelFollowing(CancelReason::CommunicationOff);
        emit panelLineChanged(CancelReason::CommunicationOff);
    }
}

void LineMaster::run(std::function<void()> action) {
    m_actions.push_back(std::move(action));
    pump();
}

void LineMaster::pump() {
    // An action may call run() itself. The nested call then only appends, and the outer loop picks
    // the new action up after the current one returns, so actions never nest.
    if (m_running)
        return;
    m_running = true;
    while (!pausing() && !m_actions.empty()) {
        // Taken off the deque before it is called, since the action may push to either end of
        // m_actions.
        std::function<void()> action = std::move(m_actions.front());
        m_actions.pop_front();
        action();
    }
    m_running = false;
}

void LineMaster::pause(int ms) {
    if (ms <= 0)
        return;
    // Overlapping pauses do not add up; the later end wins. With 30 ms left, pause(5) keeps 30 and
    // pause(40) restarts at 40.
    const int left = m_pauseTimer->isActive() ? m_pauseTimer->remainingTime() : 0;
    m_pauseTimer->start(std::max(ms, left));
}

void LineMaster::pauseOver() { pump(); }

void LineMaster::receive(const QByteArray &chunk, int64_t firstByteUs) {
    run([this, chunk, firstByteUs] {
        // The hold comes first; the chunk is handled as soon as it is over, before anything
        // that was queued behind it.
        pause(m_pauses.chunkHoldMs);
        // pump() stops after this action because the pause is active, and the front position makes
        // the chunk the first thing to run afterwards. With a hold of 0 the loop goes straight on
        // to it.
        m_actions.push_front([this, chunk, firstByteUs] { handleChunk(chunk, firstByteUs); });
    });
}

void LineMaster::handleChunk(const QByteArray &chunk, int64_t firstByteUs) {
    // A chunk that began before the request was sent cannot be its answer and goes to the chunk
    // handler instead.
    if (m_onLine && firstByteUs > m_onLine->sentUs) {
        const auto *p = reinterpret_cast<const uint8_t *>(chunk.constData());
        size_t n = static_cast<size_t>(chunk.size());
        // An adapter that echoes the line returns our own request ahead of the answer.
        if (n >= 8 && std::memcmp(p, m_onLine->frame.data(), 8) == 0 &&
            (n > 8 || m_onLine->request.kind == RequestKind::Read)) {
            if (n == 8)
                return; // only our read request: the answer is still to come
            p += 8;
            n -= 8;
        }
        // Measured to the first byte, so the hold does not count against the request. A late chunk
        // ends the request as unanswered and still reaches the chunk handler, whole.
        if (firstByteUs - m_onLine->sentUs > m_onLine->request.timeoutUs) {
            LineOutcome late;
            late.result = RequestResult::NoAnswer;
            finish(late);
        } else {
            LineOutcome outcome = CheckAnswer(m_onLine->request, p, n);
            outcome.firstByteUs = firstByteUs;
            outcome.reply =
                QByteArray(reinterpret_cast<const char *>(p), static_cast<qsizetype>(n));
            finish(outcome);
            return;
        }
    }
    if (m_chunkHandler)
        m_chunkHandler(chunk, firstByteUs);
    dispatch();
}

void LineMaster::finish(LineOutcome outcome) {
    m_responseTimer->stop();
    if (!m_onLine)
        return;
    // Moved out and reset before the callbacks run, so that they see the line without a request
    // and cannot end this one twice.
    Entry entry = std::move(*m_onLine);
    m_onLine.reset();
    end(entry, std::move(outcome));
    dispatch();
}

// Announces a request's end and hands its outcome to whoever asked, exactly once.
void LineMaster::end(const Entry &entry, LineOutcome outcome) {
    // Stays 0 for a request that was never transmitted, which lets the receiver tell unsent from
    // given up.
    outcome.sentUs = entry.sentUs;
    outcome.endedUs = LineClockUs();
    emit requestEnded(entry.request, outcome);
    if (entry.done)
        entry.done(outcome);
}

// Ends a request that never reached its answer.
void LineMaster::cancelEntry(const Entry &entry, CancelReason reason) {
    LineOutcome outcome;
    outcome.cancelReason = reason;
    end(entry, std::move(outcome));
}

void LineMaster::timedOut() {
    // The id is remembered because this action may wait behind a held chunk. If a chunk delivered
    // at 400 ms is held until 600 and the timer fires at 450, the chunk ends the request first and
    // the id no longer matches. Ids start at 1, so 0 matches none.
    const uint64_t id = m_onLine ? m_onLine->id : 0;
    run([this, id] {
        if (!m_onLine || m_onLine->id != id)
            return;
        LineOutcome outcome;
        outcome.result = RequestResult::NoAnswer;
        finish(outcome);
    });
}

uint64_t LineMaster::submit(const LineRequest &request, RequestDone done) {
    Entry entry;
    entry.id = m_nextId++;
    entry.request = request;
    entry.done = std::move(done);
    const uint64_t id = entry.id;
    // A request for the panel's line that cannot go out as things stand ends at once.
    CancelReason refused = CancelReason::None;
    if (request.followsPanel && !m_communication)
        refused = CancelReason::CommunicationOff;
    else if (request.followsPanel && m_station != request.station)
        refused = CancelReason::StationChanged;
    if (refused != CancelReason::None) {
        // Here done runs before submit() returns, so the caller does not yet have the id.
        cancelEntry(entry, refused);
        return id;
    }
    m_queue.push_back(std::move(entry));
    run([this] { dispatch(); });
    return id;
}

bool LineMaster::dispatch() {
    while (!m_onLine && !m_queue.empty()) {
        // The queue is left as it is; a later tick, chunk or submission tries again.
        if (m_lineBusy && m_lineBusy())
            return false;
        Entry entry = std::move(m_queue.front());
        m_queue.pop_front();
        // Checked again at sending time, since the port, station or switch may have changed while
        // the request waited. A refused entry ends and the loop tries the next.
        CancelReason refused = CancelReason::None;
        if (!m_link || !m_link->isOpen())
            refused = CancelReason::PortClosed;
        else if (entry.request.followsPanel && !m_communication)
            refused = CancelReason::CommunicationOff;
        else if (entry.request.followsPanel && m_station != entry.request.station)
            refused = CancelReason::StationChanged;
        if (refused != CancelReason::None) {
            cancelEntry(entry, refused);
            continue;
        }
        entry.frame = BuildRequestFrame(entry.request);
        entry.sentUs = LineClockUs();
        m_link->transmit(entry.frame.data(), static_cast<uint16_t>(entry.frame.size()));
        // Copies, because the entry is moved into m_onLine and a receiver of requestSent might end
        // the request while the signal is still being delivered.
        const LineRequest request = entry.request;
        const RequestFrame frame = entry.frame;
        const int64_t sentUs = entry.sentUs;
        m_onLine = std::move(entry);
        // A timeout of 300000 us gives 300 + 150 = 450 ms.
        m_responseTimer->start(static_cast<int>(request.timeoutUs / 1000) + kChunkDeliveryMs);
        emit requestSent(request, frame, sentUs);
        pause(request.kind == RequestKind::Read ? m_pauses.afterReadMs : m_pauses.afterWriteMs);
        return true;
    }
    return false;
}

void LineMaster::cancel(uint64_t id) {
    // Takes its turn in the sequence, so an answer handled earlier wins; an id that is no longer
    // pending is ignored.
    run([this, id] {
        if (m_onLine && m_onLine->id == id) {
            LineOutcome outcome;
            outcome.cancelReason = CancelReason::ByCaller;
            finish(outcome);
            return;
        }
        const auto it = std::find_if(m_queue.begin(), m_queue.end(),
                                     [id](const Entry &e) { return e.id == id; });
        if (it == m_queue.end())
            return;
        Entry entry = std::move(*it);
        m_queue.erase(it);
        cancelEntry(entry, CancelReason::ByCaller);
    });
}

void LineMaster::cancelAll(CancelReason reason) { cancelWhere(reason, false); }

void LineMaster::cancelFollowing(CancelReason reason) { cancelWhere(reason, true); }

void LineMaster::cancelWhere(CancelReason reason, bool followingOnly) {
    // Entries are collected first and ended afterwards, because their callbacks may submit new
    // requests and change m_queue during the walk. The request on the line is reported first, then
    // the queued ones in order.
    std::deque<Entry> ended;
    for (auto it = m_queue.begin(); it != m_queue.end();) {
        if (!followingOnly || it->request.followsPanel) {
            ended.push_back(std::move(*it));
            it = m_queue.erase(it);
        } else {
            ++it;
        }
    }
    if (m_onLine && (!followingOnly || m_onLine->request.followsPanel)) {
        m_responseTimer->stop();
        ended.push_front(std::move(*m_onLine));
        m_onLine.reset();
    }
    for (const Entry &entry : ended)
        cancelEntry(entry, reason);
    dispatch();
}

int LineMaster::pendingRequests() const {
    return static_cast<int>(m_queue.size()) + (m_onLine ? 1 : 0);
}

} // namespace tc

#include "moc_line_master.cpp"
