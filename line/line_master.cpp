#include "line/line_master.h"

#include "modbus/crc.h"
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

LineMaster::LineMaster(SerialLink *link, QObject *parent)
    : QObject(parent), m_link(link), m_pollTimer(PreciseTimer(this, false)),
      m_pauseTimer(PreciseTimer(this, true)), m_responseTimer(PreciseTimer(this, true)),
      m_holdTimer(PreciseTimer(this, true)) {
    m_pauses = DefaultPauses();
    qRegisterMetaType<LineRequest>();
    qRegisterMetaType<LineOutcome>();
    m_pollTimer->setInterval(kPollIntervalMs);
    connect(m_pollTimer, &QTimer::timeout, this, [this] {
        m_lastTimerTickUs = LineClockUs();
        queueTick();
    });
    connect(m_pauseTimer, &QTimer::timeout, this, &LineMaster::pauseOver);
    connect(m_responseTimer, &QTimer::timeout, this, &LineMaster::timedOut);
    connect(m_holdTimer, &QTimer::timeout, this, [this] {
        // Told in the line's turn, ahead of whatever waits, but not behind a pause: the
        // panel shows its reply 200 ms after it came, whatever a job put on the line since.
        if (m_running)
            m_actions.push_front({[this] { holdOver(); }, true});
        else
            holdOver();
    });
}

void LineMaster::setDefaultPauses(const Pauses &pauses) { DefaultPauses() = pauses; }

void LineMaster::listenToLink() {
    if (!m_link)
        return;
    connect(m_link, &SerialLink::receiveData, this,
            [this](QObject *, const QByteArray &chunk, qint64 firstByteUs) {
                receive(chunk, firstByteUs);
            });
    connect(m_link, &SerialLink::bytesArriving, this,
            [this](qint64 firstByteUs) { m_arrivingUs = firstByteUs; });
    connect(m_link, &SerialLink::receiveOverflow, this, &LineMaster::chunksDropped);
}

void LineMaster::queueTick() {
    if (m_tickWaiting)
        return;
    m_tickWaiting = true;
    run([this] {
        m_tickWaiting = false;
        runTick();
    });
}

void LineMaster::runTick() {
    if (m_tickHandler)
        m_tickHandler();
    // A tick with nothing of the panel's to send gives the jobs their turn.
    if (firstPanelEntry() == m_queue.end() &&
        !(m_onLine && IsPanelSource(m_onLine->request.source)))
        m_jobTurnTaken = false;
    dispatch();
}

int64_t LineMaster::nextTickUs() const {
    if (!m_pollTimer->isActive())
        return 0;
    return LineClockUs() + int64_t{m_pollTimer->remainingTime()} * 1000;
}

void LineMaster::setStation(std::optional<uint8_t> station) {
    if (station == m_station)
        return;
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
    m_actions.push_back({std::move(action), false});
    pump();
}

void LineMaster::runOnLine(std::function<void()> action) {
    m_actions.push_back({std::move(action), true});
    pump();
}

void LineMaster::pump() {
    if (m_running)
        return;
    m_running = true;
    // While the panel's answer is held, only what the line itself needs runs: the chunks
    // and timeouts of the jobs' requests and their dispatch. Everything else waits for the
    // hand-over, in its order.
    while (!m_pauseTimer->isActive() && !m_actions.empty()) {
        auto it = m_actions.begin();
        if (m_held)
            it = std::find_if(m_actions.begin(), m_actions.end(),
                              [](const Action &a) { return a.duringHold; });
        if (it == m_actions.end())
            break;
        std::function<void()> action = std::move(it->run);
        m_actions.erase(it);
        action();
    }
    m_running = false;
}

void LineMaster::pause(int ms) {
    if (ms <= 0)
        return;
    const int left = m_pauseTimer->isActive() ? m_pauseTimer->remainingTime() : 0;
    m_pauseTimer->start(std::max(ms, left));
}

void LineMaster::pauseOver() { pump(); }

void LineMaster::receive(const QByteArray &chunk, int64_t firstByteUs) {
    const int64_t receivedUs = LineClockUs();
    // Inside a turn the request on the line may not be set yet (a link that answers within
    // transmit): the chunk then takes its turn like any other.
    if (!m_running && !mayBeAnswer(firstByteUs)) {
        takeStray(chunk, firstByteUs, receivedUs);
        return;
    }
    if (m_chunksWaiting >= kMaxChunksWaiting) {
        emit chunksDropped(1, static_cast<quint64>(chunk.size()));
        return;
    }
    ++m_chunksWaiting;
    runOnLine(
        [this, chunk, firstByteUs, receivedUs] { holdOrHandle(chunk, firstByteUs, receivedUs); });
}

// Whether a chunk whose first byte came at firstByteUs can still be the answer to a request:
// one on the line now that went out before it began. A request put on the line later goes out
// after the chunk began, so a chunk that is no answer now never becomes one.
bool LineMaster::mayBeAnswer(int64_t firstByteUs) const {
    return m_onLine && firstByteUs > m_onLine->sentUs;
}

// A chunk no request can take: to the handler at once, without a hold and outside the
// sequence, which it does not change (a late answer to the request given up last still tells
// how slowly its station answers).
void LineMaster::takeStray(const QByteArray &chunk, int64_t firstByteUs, int64_t receivedUs) {
    if (firstByteUs >= m_arrivingUs)
        m_arrivingUs = 0;
    if (!m_onLine)
        noteLateAnswer(chunk, firstByteUs, receivedUs);
    if (m_chunkHandler)
        m_chunkHandler(chunk, firstByteUs, ChunkFate::Unclaimed, 0);
}

// A chunk's turn has come (it counts as waiting until it is handled).
void LineMaster::holdOrHandle(const QByteArray &chunk, int64_t firstByteUs, int64_t receivedUs) {
    // The request it came after has ended meanwhile: nothing waits on its timing.
    if (!mayBeAnswer(firstByteUs)) {
        --m_chunksWaiting;
        handleChunk(chunk, firstByteUs, receivedUs);
        return;
    }
    // A whole answer ends its request at once and frees the line: a job's is handed over at
    // once, the panel's own after the hold (2.).
    if (answeredInFull(chunk, firstByteUs)) {
        --m_chunksWaiting;
        handleChunk(chunk, firstByteUs, receivedUs, IsPanelSource(m_onLine->request.source));
        return;
    }
    // The hold comes first; the chunk is handled as soon as it is over, before anything that
    // was queued behind it.
    pause(m_pauses.chunkHoldMs);
    m_actions.push_front({[this, chunk, firstByteUs, receivedUs] {
                              --m_chunksWaiting;
                              handleChunk(chunk, firstByteUs, receivedUs);
                          },
                          true});
}

namespace {

// The echo rule, in one place: an adapter that echoes the line returns our own request ahead
// of the answer, so a chunk that begins with the request's 8 bytes and goes on has them
// skipped. A chunk of just those 8 bytes is a write's exact echo (the controller's answer) or,
// for a read, our request alone (handleChunk).
size_t OwnEchoBytes(const RequestFrame &frame, const uint8_t *p, size_t n) {
    return n > 8 && std::memcmp(p, frame.data(), 8) == 0 ? 8 : 0;
}

// A complete, sound read reply at p: station, 03, byte count, the registers, CRC.
bool IsSoundReadReply(const uint8_t *p, size_t n) {
    if (n < 5 || p[1] != kFnReadHolding)
        return false;
    const size_t length = 5 + static_cast<size_t>(p[2]);
    return n >= length && CrcMatches(p, static_cast<int32_t>(length));
}

} // namespace

// The whole answer (or exception) to the request on the line, begun in its time, our own
// echoed read request at its front skipped.
bool LineMaster::answeredInFull(const QByteArray &chunk, int64_t firstByteUs) const {
    if (!m_onLine || firstByteUs <= m_onLine->sentUs ||
        firstByteUs - m_onLine->sentUs > m_onLine->request.timeoutUs)
        return false;
    const auto *p = reinterpret_cast<const uint8_t *>(chunk.constData());
    const size_t own = OwnEchoBytes(m_onLine->frame, p, static_cast<size_t>(chunk.size()));
    const LineOutcome o =
        CheckAnswer(m_onLine->request, p + own, static_cast<size_t>(chunk.size()) - own);
    return o.result == RequestResult::Answered || o.result == RequestResult::Exception;
}

void LineMaster::handleChunk(const QByteArray &chunk, int64_t firstByteUs, int64_t receivedUs,
                             bool holdPanelAnswer) {
    if (firstByteUs >= m_arrivingUs)
        m_arrivingUs = 0;
    if (!m_onLine)
        noteLateAnswer(chunk, firstByteUs, receivedUs);
    ChunkFate fate = ChunkFate::Unclaimed;
    int ownBytes = 0;
    if (m_onLine && firstByteUs > m_onLine->sentUs) {
        const auto *p = reinterpret_cast<const uint8_t *>(chunk.constData());
        size_t n = static_cast<size_t>(chunk.size());
        bool skipped = false;
        if (n == 8 && m_onLine->request.kind == RequestKind::Read &&
            std::memcmp(p, m_onLine->frame.data(), 8) == 0) {
            // Only our read request: the answer is still to come.
            if (m_chunkHandler)
                m_chunkHandler(chunk, firstByteUs, ChunkFate::OwnRequest, 8);
            return;
        }
        if (OwnEchoBytes(m_onLine->frame, p, n) != 0) {
            p += 8;
            n -= 8;
            skipped = true;
            ownBytes = 8;
        }
        if (firstByteUs - m_onLine->sentUs > m_onLine->request.timeoutUs) {
            // Its late answer says how slowly the station answers.
            observeAnswer(m_onLine->request, CheckAnswer(m_onLine->request, p, n), m_onLine->sentUs,
                          receivedUs);
            LineOutcome late;
            late.result = RequestResult::NoAnswer;
            finish(late);
            m_givenUp.reset();
            fate = ChunkFate::Late;
        } else if (m_onLine->request.kind == RequestKind::Write && IsSoundReadReply(p, n)) {
            // A read's late answer; the write's echo may still come.
        } else {
            LineOutcome outcome = CheckAnswer(m_onLine->request, p, n);
            outcome.firstByteUs = firstByteUs;
            outcome.reply =
                QByteArray(reinterpret_cast<const char *>(p), static_cast<qsizetype>(n));
            outcome.adapterEchoSkipped = skipped;
            observeAnswer(m_onLine->request, outcome, m_onLine->sentUs, receivedUs);
            finish(outcome, holdPanelAnswer);
            return;
        }
    }
    if (m_chunkHandler)
        m_chunkHandler(chunk, firstByteUs, fate, ownBytes);
    dispatch();
}

void LineMaster::finish(LineOutcome outcome, bool holdPanelAnswer) {
    m_responseTimer->stop();
    if (!m_onLine)
        return;
    Entry entry = std::move(*m_onLine);
    m_onLine.reset();
    const bool answered = outcome.result == RequestResult::Answered ||
                          outcome.result == RequestResult::Refused ||
                          outcome.result == RequestResult::Exception;
    if (outcome.result == RequestResult::NoAnswer)
        m_givenUp = GivenUp{entry.request, entry.frame, entry.sentUs};
    else if (answered)
        m_givenUp.reset();
    if (holdPanelAnswer)
        hold(std::move(entry), std::move(outcome));
    else
        end(entry, std::move(outcome));
    if (answered)
        pauseAfterAnswer();
    dispatch();
}

// The panel's own request has its whole answer: the line is free now, its owner is told after
// the hold (2.).
void LineMaster::hold(Entry entry, LineOutcome outcome) {
    if (m_pauses.chunkHoldMs <= 0) {
        end(entry, std::move(outcome));
        return;
    }
    m_held = Held{std::move(entry), std::move(outcome)};
    m_holdTimer->start(m_pauses.chunkHoldMs);
}

void LineMaster::holdOver() {
    m_holdTimer->stop();
    if (!m_held)
        return;
    Held held = std::move(*m_held);
    m_held.reset();
    end(held.entry, std::move(held.outcome));
    runOnLine([this] { dispatch(); });
}

// The silence a frame needs behind the answer before the next request, on a line that keeps
// its pauses.
void LineMaster::pauseAfterAnswer() {
    if (m_pauses.afterReadMs <= 0 && m_pauses.afterWriteMs <= 0)
        return;
    const uint32_t baud = m_link ? m_link->baudRate() : 0;
    pause(static_cast<int>((InterFrameSilenceUs(baud) + 999) / 1000));
}

// What the station took to answer: from the request's end on the wire to the answer's end,
// less the answer's own wire time.
void LineMaster::observeAnswer(const LineRequest &request, const LineOutcome &outcome,
                               int64_t sentUs, int64_t receivedUs) {
    if (receivedUs <= sentUs || !m_link ||
        (outcome.result != RequestResult::Answered && outcome.result != RequestResult::Exception))
        return;
    const uint32_t baud = m_link->baudRate();
    const int bytes =
        outcome.result == RequestResult::Exception ? kExceptionAnswerBytes : AnswerBytes(request);
    m_turnarounds.observe(request.station,
                          receivedUs - sentUs - WireTimeUs(8, baud) - WireTimeUs(bytes, baud));
}

// A chunk with no request on the line that is the answer to the last one given up: a fact of
// its own (it went to the chunk handler as every chunk no request takes), which tells how
// slowly its station answers.
void LineMaster::noteLateAnswer(const QByteArray &chunk, int64_t firstByteUs, int64_t receivedUs) {
    if (!m_givenUp || firstByteUs <= m_givenUp->sentUs || m_lastSentUs != m_givenUp->sentUs)
        return;
    const auto *p = reinterpret_cast<const uint8_t *>(chunk.constData());
    const size_t own = OwnEchoBytes(m_givenUp->frame, p, static_cast<size_t>(chunk.size()));
    const LineOutcome late =
        CheckAnswer(m_givenUp->request, p + own, static_cast<size_t>(chunk.size()) - own);
    observeAnswer(m_givenUp->request, late, m_givenUp->sentUs, receivedUs);
    if (late.result == RequestResult::Answered || late.result == RequestResult::Exception)
        m_givenUp.reset();
}

// A busy controller's refusal of a request that asked for it: announced, and the request goes
// back to the queue after its wait. False when its tries are used up.
bool LineMaster::backOff(const Entry &entry, LineOutcome &outcome) {
    if (!entry.request.retryWhenBusy || outcome.result != RequestResult::Exception ||
        outcome.exceptionCode != kBusyException ||
        entry.busyRetries >= static_cast<int>(std::size(kBusyBackOffMs)))
        return false;
    outcome.retrying = true;
    emit requestEnded(entry.request, outcome);
    Entry again = entry;
    const int waitMs = kBusyBackOffMs[again.busyRetries++];
    const uint64_t id = again.id;
    m_backingOff.push_back(std::move(again));
    QTimer::singleShot(waitMs, this, [this, id] {
        const auto it = std::find_if(m_backingOff.begin(), m_backingOff.end(),
                                     [id](const Entry &e) { return e.id == id; });
        if (it == m_backingOff.end())
            return; // cancelled meanwhile
        Entry entry = std::move(*it);
        m_backingOff.erase(it);
        m_queue.push_back(std::move(entry));
        runOnLine([this] { dispatch(); });
    });
    return true;
}

// Announces a request's end and hands its outcome to whoever asked, exactly once.
void LineMaster::end(const Entry &entry, LineOutcome outcome) {
    outcome.sentUs = entry.sentUs;
    outcome.frame = entry.frame;
    outcome.endedUs = LineClockUs();
    outcome.busyRetries = entry.busyRetries;
    if (backOff(entry, outcome))
        return;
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
    const uint64_t id = m_onLine ? m_onLine->id : 0;
    runOnLine([this, id] {
        if (!m_onLine || m_onLine->id != id)
            return;
        // Bytes arriving since it went out are on their way: their chunk decides (an answer
        // in time, or a late one, 4.). A line that keeps streaming is given up once the
        // request has waited a second more.
        const LineRequest &request = m_onLine->request;
        const int64_t sentUs = m_onLine->sentUs;
        if (request.deliveryUs && m_arrivingUs > sentUs &&
            LineClockUs() - sentUs < request.timeoutUs + kResponseTimeoutUs) {
            m_responseTimer->start(
                static_cast<int>(std::max<int64_t>(1, (*request.deliveryUs + 999) / 1000)));
            return;
        }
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
        cancelEntry(entry, refused);
        return id;
    }
    m_queue.push_back(std::move(entry));
    // Asked in the line's turn with the line free: it goes out now, before whatever the same
    // turn does next (a station change after a press cancels only what waits behind it).
    if (m_running && !pausing())
        dispatch();
    else
        runOnLine([this] { dispatch(); });
    return id;
}

// The panel's own requests first, in order; then the oldest job's, when its turn has come.
std::deque<LineMaster::Entry>::iterator LineMaster::firstPanelEntry() {
    return std::find_if(m_queue.begin(), m_queue.end(),
                        [](const Entry &e) { return IsPanelSource(e.request.source); });
}

// The panel's own requests wait while its last answer is held (2.).
std::deque<LineMaster::Entry>::iterator LineMaster::nextEntry() {
    const auto panel = firstPanelEntry();
    if (panel != m_queue.end())
        return m_held ? m_queue.end() : panel;
    if (m_queue.empty())
        return m_queue.end();
    return jobMayGo(m_queue.front()) ? m_queue.begin() : m_queue.end();
}

bool LineMaster::jobMayGo(const Entry &entry) const {
    if (!m_pollTimer->isActive() || !m_tickHandler)
        return true;
    return jobFits(entry);
}

// Whether a job's request, at its worst, leaves the line before the panel's next tick (3.).
bool LineMaster::jobFits(const Entry &entry) const {
    LineRequest paced = entry.request;
    paceJob(paced);
    const int64_t worstUs =
        paced.timeoutUs + paced.deliveryUs.value_or(int64_t{kChunkDeliveryMs} * 1000);
    if (worstUs > int64_t{kPollIntervalMs} * 1000 / 2)
        return !m_jobTurnTaken; // fits no gap: one after the panel's own transaction
    const int64_t now = LineClockUs();
    return now + worstUs <= nextTickUs();
}

// A job's request that keeps the default response timeout waits as long as its station's
// answers say it needs (JobWaitFor); a request with a wait of its own (a scan's probe, an
// operator's write) keeps it.
void LineMaster::paceJob(LineRequest &request) const {
    if (IsPanelSource(request.source) || request.source == RequestSource::Wizard ||
        request.deliveryUs || request.timeoutUs != kResponseTimeoutUs)
        return;
    const JobWait wait = JobWaitFor(request, m_link ? m_link->baudRate() : 0,
                                    m_turnarounds.allowanceUs(request.station));
    request.timeoutUs = wait.timeoutUs;
    request.deliveryUs = wait.deliveryUs;
}

bool LineMaster::dispatch() {
    while (!m_onLine && !m_queue.empty()) {
        const auto it = nextEntry();
        if (it == m_queue.end())
            return false;
        Entry entry = std::move(*it);
        m_queue.erase(it);
        CancelReason refused = CancelReason::None;
        if (!linkTakes(entry.request))
            refused = CancelReason::PortClosed;
        else if (entry.request.followsPanel && !m_communication)
            refused = CancelReason::CommunicationOff;
        else if (entry.request.followsPanel && m_station != entry.request.station)
            refused = CancelReason::StationChanged;
        if (refused != CancelReason::None) {
            cancelEntry(entry, refused);
            continue;
        }
        putOnLine(std::move(entry));
        return true;
    }
    return false;
}

void LineMaster::putOnLine(Entry entry) {
    m_jobTurnTaken = !IsPanelSource(entry.request.source);
    paceJob(entry.request);
    entry.frame = BuildRequestFrame(entry.request);
    entry.sentUs = LineClockUs();
    m_lastSentId = entry.id;
    m_lastSentUs = entry.sentUs;
    m_link->transmit(entry.frame.data(), static_cast<uint16_t>(entry.frame.size()));
    const LineRequest request = entry.request;
    const RequestFrame frame = entry.frame;
    const int64_t sentUs = entry.sentUs;
    m_onLine = std::move(entry);
    armResponseTimer(request, sentUs);
    emit requestSent(request, frame, sentUs);
    pause(request.kind == RequestKind::Read ? m_pauses.afterReadMs : m_pauses.afterWriteMs);
}

void LineMaster::armResponseTimer(const LineRequest &request, int64_t sentUs) {
    if (!request.deliveryUs) {
        m_responseTimer->start(static_cast<int>(request.timeoutUs / 1000) + kChunkDeliveryMs);
        return;
    }
    // Due its timeout and delivery after it went out, rounded up to whole ms.
    const int64_t waitUs = sentUs + request.timeoutUs + *request.deliveryUs - LineClockUs();
    m_responseTimer->start(static_cast<int>(std::max<int64_t>(0, (waitUs + 999) / 1000)));
}

// The panel's own requests are handed to the link whether the port is open or not, as the
// poll cycle never asks (a closed link drops them, and they end unanswered); a job's request
// needs an open port.
bool LineMaster::linkTakes(const LineRequest &request) const {
    return m_link && (m_link->isOpen() || IsPanelSource(request.source));
}

uint64_t LineMaster::sendNow(const LineRequest &request, RequestDone done) {
    uint64_t id = 0;
    if (linkTakes(request)) {
        if (m_onLine) {
            Entry superseded = std::move(*m_onLine);
            m_onLine.reset();
            m_responseTimer->stop();
            cancelEntry(superseded, CancelReason::Superseded);
        }
        Entry entry;
        entry.id = id = m_nextId++;
        entry.request = request;
        entry.done = std::move(done);
        putOnLine(std::move(entry));
        return id;
    }
    pause(request.kind == RequestKind::Read ? m_pauses.afterReadMs : m_pauses.afterWriteMs);
    return id;
}

bool LineMaster::giveUpIfOverdue(uint64_t id, int64_t nowUs) {
    // An answer that began in time may still be on its way through the silence that ends its
    // chunk: it is waited for as long as the response timer waits.
    if (!m_onLine || m_onLine->id != id ||
        nowUs - m_onLine->sentUs < m_onLine->request.timeoutUs + kChunkDeliveryMs * 1000)
        return false;
    return giveUp(id);
}

bool LineMaster::giveUp(uint64_t id) {
    if (!m_onLine || m_onLine->id != id)
        return false;
    LineOutcome outcome;
    outcome.result = RequestResult::NoAnswer;
    m_responseTimer->stop();
    Entry entry = std::move(*m_onLine);
    m_onLine.reset();
    m_givenUp = GivenUp{entry.request, entry.frame, entry.sentUs};
    end(entry, std::move(outcome));
    return true;
}

std::optional<uint64_t> LineMaster::onLineId() const {
    if (!m_onLine)
        return std::nullopt;
    return m_onLine->id;
}

bool LineMaster::pending(uint64_t id) const {
    if ((m_onLine && m_onLine->id == id) || (m_held && m_held->entry.id == id))
        return true;
    const auto is = [id](const Entry &e) { return e.id == id; };
    return std::any_of(m_queue.begin(), m_queue.end(), is) ||
           std::any_of(m_backingOff.begin(), m_backingOff.end(), is);
}

void LineMaster::cancel(uint64_t id) {
    run([this, id] {
        if (m_onLine && m_onLine->id == id) {
            LineOutcome outcome;
            outcome.cancelReason = CancelReason::ByCaller;
            finish(outcome);
            return;
        }
        for (std::deque<Entry> *waiting : {&m_queue, &m_backingOff}) {
            const auto it = std::find_if(waiting->begin(), waiting->end(),
                                         [id](const Entry &e) { return e.id == id; });
            if (it == waiting->end())
                continue;
            Entry entry = std::move(*it);
            waiting->erase(it);
            cancelEntry(entry, CancelReason::ByCaller);
            return;
        }
    });
}

void LineMaster::cancelAll(CancelReason reason) { cancelWhere(reason, false); }

void LineMaster::cancelFollowing(CancelReason reason) { cancelWhere(reason, true); }

void LineMaster::cancelWhere(CancelReason reason, bool followingOnly) {
    std::deque<Entry> ended;
    for (std::deque<Entry> *waiting : {&m_backingOff, &m_queue})
        for (auto it = waiting->begin(); it != waiting->end();) {
            if (!followingOnly || it->request.followsPanel) {
                ended.push_back(std::move(*it));
                it = waiting->erase(it);
            } else {
                ++it;
            }
        }
    // An operator's write already on the line keeps waiting for its echo: it went to the
    // station it was made for, and its answer says whether it took.
    const bool keepOnLine =
        followingOnly && m_onLine && m_onLine->request.source == RequestSource::Operator;
    if (m_onLine && !keepOnLine && (!followingOnly || m_onLine->request.followsPanel)) {
        m_responseTimer->stop();
        ended.push_front(std::move(*m_onLine));
        m_onLine.reset();
    }
    // So does one whose answer is held; any other held answer is not taken.
    if (m_held && !(followingOnly && m_held->entry.request.source == RequestSource::Operator) &&
        (!followingOnly || m_held->entry.request.followsPanel)) {
        m_holdTimer->stop();
        ended.push_front(std::move(m_held->entry));
        m_held.reset();
    }
    for (const Entry &entry : ended)
        cancelEntry(entry, reason);
    dispatch();
}

int LineMaster::pendingRequests() const {
    return static_cast<int>(m_queue.size() + m_backingOff.size()) + (m_onLine ? 1 : 0) +
           (m_held ? 1 : 0);
}

} // namespace tc

#include "moc_line_master.cpp"
