/*
 * Runs simulated controllers on one descriptor from a single thread. Bytes gather in m_input until
 * the line falls silent, are cut into frames and go to a slave; its reply passes the fault
 * injector and the line model and waits in m_output, sorted by due time, until it is written. The
 * same loop steps the process on a clock. One mutex guards the state shared with the public
 * functions; the thread releases it only while it sleeps in ppoll, and the sinks run with it held,
 * so a sink must not call a function that locks it again.
 */
#include "sim/rtu_server.h"

#include "sim/write_faults.h"

#include "modbus/crc.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace sim {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::microseconds;

constexpr size_t kMaxInput = 512; // more without a silence is noise, not a request
constexpr auto kBackoff = std::chrono::milliseconds(20); // after EIO/HUP: nobody on the line
constexpr auto kStaleOutput = std::chrono::seconds(2);   // a reply nobody reads is dropped

const char *OutcomeText(RequestOutcome outcome) {
    switch (outcome) {
    case RequestOutcome::Answered:
        return "answered";
    case RequestOutcome::Exception:
        return "exception";
    case RequestOutcome::Broadcast:
        return "broadcast";
    case RequestOutcome::OtherStation:
        return "other station";
    case RequestOutcome::BadFrame:
        return "bad frame";
    }
    return "";
}

// Length of the request at the start of bytes: a sound 8-byte read or write when one is
// there (two requests can arrive without a silence between them), else everything.
size_t FrameLength(const uint8_t *bytes, size_t available) {
    // The length test comes first, so bytes[1] is read only when it exists. Sixteen bytes holding
    // two sound requests give 8, then 8; if the CRC fails, the whole rest becomes one frame.
    if (available >= kRequestLength && (bytes[1] == 0x03 || bytes[1] == 0x06) &&
        tc::CrcMatches(bytes, static_cast<int32_t>(kRequestLength)))
        return kRequestLength;
    return available;
}

} // namespace

// The factor 3'500'000 is 3.5 characters in microseconds. At 19200 baud the result is 2005 us, so
// the floor takes over at rates just above that; baud 0 also gets the floor, which avoids a
// division by zero.
microseconds FrameSilence(uint32_t baud) {
    const microseconds floor(2000);
    if (baud == 0)
        return floor;
    return std::max(floor, microseconds(3'500'000LL * 11 / baud));
}

// The count is widened to 64 bits before multiplying, and the division truncates: 8 bytes at 9600
// baud give 9166 us. Baud 0 means no wire time at all.
microseconds WireTime(size_t bytes, uint32_t baud) {
    if (baud == 0)
        return microseconds(0);
    return microseconds(static_cast<int64_t>(bytes) * 11 * 1'000'000 / baud);
}

SteadyTime RealReplyDue(SteadyTime requestFirstByte, size_t requestBytes, size_t replyBytes,
                        uint32_t baud, microseconds turnaround) {
    return requestFirstByte + WireTime(requestBytes, baud) + turnaround +
           WireTime(replyBytes, baud);
}

RtuServer::RtuServer(ServerOptions options)
    : m_options(options), m_model(options.seed), m_slave(m_model, options.station),
      m_injector(options.seed) {
    m_model.setTimeScale(options.timeScale);
    m_startTime = Clock::now();
}

// A std::thread destroyed while still joinable ends the program, so the thread is joined first.
RtuServer::~RtuServer() { stop(); }

bool RtuServer::start(int fd) {
    if (m_thread.joinable() || fd < 0)
        return false;
    if (::pipe2(m_wakePipe, O_NONBLOCK | O_CLOEXEC) != 0)
        return false;
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    m_fd = fd;
    m_stop = false;
    const auto now = Clock::now();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_startTime = now;
        // Starting from now keeps the time spent stopped out of the first step's dt.
        m_lastTick = now;
        m_nextTick = now + std::chrono::milliseconds(m_options.tickMs);
        m_backoffUntil = now;
        // Drops what an earlier session left, so no old bytes or replies reach the new descriptor.
        m_input.clear();
        m_output.clear();
    }
    m_thread = std::thread([this] { run(); });
    return true;
}

// Does nothing when not serving, and start() may follow it. It must not be called on the serving
// thread, for example from a sink, because a thread cannot join itself.
void RtuServer::stop() {
    if (!m_thread.joinable())
        return;
    // Set before the wake-up byte, so the woken loop finds it true.
    m_stop = true;
    const char wake = 1;
    // The result can be ignored: if the pipe were full, it would be readable and wake the loop
    // anyway.
    [[maybe_unused]] auto n = ::write(m_wakePipe[1], &wake, 1);
    // The join comes before the pipe is closed, because the thread polls it until it ends.
    m_thread.join();
    ::close(m_wakePipe[0]);
    ::close(m_wakePipe[1]);
    m_wakePipe[0] = m_wakePipe[1] = -1;
    m_fd = -1;
}

void RtuServer::run() {
    while (!m_stop) {
        auto now = Clock::now();
        microseconds timeout;
        bool wantOut;
        bool backingOff;
        {
            // Held only to work out what to wait for; other threads get in during ppoll. Their
            // changes do not wake the loop, which sees them at its next wake-up, at the latest
            // around the next tick.
            std::lock_guard<std::mutex> lock(m_mutex);
            timeout = pollTimeout(now);
            // POLLOUT is asked for only when output is due or blocked; a writable descriptor would
            // otherwise end each wait at once.
            wantOut = !m_output.empty() && (m_outputBlocked || m_output.front().due <= now);
            backingOff = now < m_backoffUntil;
        }
        // poll ignores a negative descriptor. Clearing the events would not be enough during a
        // back-off, since POLLHUP and POLLERR are reported regardless.
        pollfd fds[2] = {
            {backingOff ? -1 : m_fd, static_cast<short>(POLLIN | (wantOut ? POLLOUT : 0)), 0},
            {m_wakePipe[0],          POLLIN,                                               0}
        };
        // ppoll takes nanoseconds, so a wait of 1500 us becomes 0 s and 1,500,000 ns, which poll's
        // whole milliseconds could not express.
        const timespec ts{static_cast<time_t>(timeout.count() / 1'000'000),
                          static_cast<long>(timeout.count() % 1'000'000) * 1000};
        const int ready = ::ppoll(fds, 2, &ts, nullptr);
        // A signal only cuts the wait short: revents are still 0 from the initialisation, and the
        // pass goes on with what is due.
        if (ready < 0 && errno != EINTR)
            break;
        if (fds[1].revents & POLLIN) {
            char drain[16];
            while (::read(m_wakePipe[0], drain, sizeof drain) > 0) {
            }
        }
        // The clock is read again because the wait may have lasted up to a whole tick.
        now = Clock::now();
        std::lock_guard<std::mutex> lock(m_mutex);
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR))
            readInput(now);
        // Follows readInput(), so new bytes restart the silence before it is judged, and precedes
        // flushOutput(), so a reply due at once leaves in the same pass.
        serveFrames(now);
        flushOutput(now);
        tick(now);
    }
}

// Until the next thing due: the process tick, the end of a request (its silence), a reply.
std::chrono::microseconds RtuServer::pollTimeout(SteadyTime now) const {
    SteadyTime next = m_nextTick;
    if (!m_input.empty())
        next = std::min(next, m_lastByte + FrameSilence(m_options.baud));
    if (!m_output.empty())
        next = std::min(next,
                        m_output.front().due + (m_outputBlocked ? kStaleOutput : microseconds(0)));
    if (now < m_backoffUntil)
        next = std::min(next, m_backoffUntil);
    // The cast drops fractions of a microsecond, and the added one keeps the loop from waking just
    // short of the due time: 2.7 us left gives a wait of 3 us. An overdue event gives 0.
    return std::max(microseconds(0),
                    std::chrono::duration_cast<microseconds>(next - now) + microseconds(1));
}

// Reads until EAGAIN, which relies on start() having made the descriptor non-blocking. m_firstByte
// and m_lastByte are the times of the reads: the first anchors the reply's timing, the second
// restarts the silence.
void RtuServer::readInput(SteadyTime now) {
    uint8_t buffer[512];
    for (;;) {
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n > 0) {
            if (m_input.empty())
                m_firstByte = now;
            m_input.insert(m_input.end(), buffer, buffer + n);
            m_lastByte = now;
            // Keeps the newest 512 bytes and drops older ones; m_firstByte stays as it was.
            if (m_input.size() > kMaxInput)
                m_input.erase(m_input.begin(), m_input.end() - static_cast<long>(kMaxInput));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            return;
        // EOF or EIO: the far side is closed (a pty whose slave nobody holds). Wait a little
        // instead of spinning on a descriptor that stays readable.
        m_backoffUntil = now + kBackoff;
        return;
    }
}

void RtuServer::serveFrames(SteadyTime now) {
    if (m_input.empty() || now - m_lastByte < FrameSilence(m_options.baud))
        return;
    const Bytes input = std::move(m_input);
    // A moved-from vector has no specified content, so it is emptied explicitly.
    m_input.clear();
    size_t pos = 0;
    // At least one byte is left here, so length is at least 1 and the loop ends. Frames from one
    // burst share the same m_firstByte.
    while (pos < input.size()) {
        const size_t length = FrameLength(input.data() + pos, input.size() - pos);
        serveOne(Bytes(input.begin() + static_cast<long>(pos),
                       input.begin() + static_cast<long>(pos + length)),
                 m_firstByte, now);
        pos += length;
    }
}

// Takes one frame from the checks to the queued reply. The frame must not be empty, since frame[0]
// is read as the station before any CRC check.
void RtuServer::serveOne(const Bytes &frame, SteadyTime received, SteadyTime now) {
    ++m_counters.framesReceived;
    const LineSide own{m_options.baud, m_options.format};
    const std::optional<LineSide> master = m_masterLine ? m_masterLine() : std::nullopt;
    // A request at another baud rate stops here, before a slave sees it, so it changes no
    // register. Another format lets the request through and alters only the reply, further down.
    if (master && MatchLine(own, *master) == LineMatch::OtherBaud) {
        ++m_counters.ignored;
        logWire({received, Direction::Received, frame,
                 "not read: the master sends at " + std::to_string(master->baud) + " baud"});
        return;
    }
    if (m_silentStations.count(frame[0])) {
        ++m_counters.ignored;
        logWire({received, Direction::Received, frame, "not answered: the station is silent"});
        return;
    }
    ControllerModel *model = nullptr;
    RtuSlave &slave = slaveFor(frame[0], &model);
    // A write taken as busy never gets to slave.handle(), so its register keeps the old value
    // while the master receives an exception.
    const bool busy = TakeBusyWrite(frame, slave.station(), m_faults);
    std::optional<Bytes> reply =
        busy ? RtuSlave::ExceptionReply(frame[0], 0x06, ExceptionCode::Busy) : slave.handle(frame);
    // lastOutcome() belongs to the latest handle() call and is therefore read after it.
    const RequestOutcome outcome = busy ? RequestOutcome::Exception : slave.lastOutcome();
    // Comes before recordHistory(), so the history sees the register as it stands after both the
    // write and ClampWrite().
    if (outcome == RequestOutcome::Answered)
        ClampWrite(frame, m_faults, *model);
    recordHistory();
    std::string note = OutcomeText(outcome);
    if (!reply) {
        ++m_counters.ignored;
        logWire({received, Direction::Received, frame, note});
        return;
    }
    // Counts the reply before the faults shape it, so a suppressed exception raises answered,
    // exceptions and suppressed by one each.
    ++m_counters.answered;
    if (outcome == RequestOutcome::Exception)
        ++m_counters.exceptions;

    const double elapsed = std::chrono::duration<double>(now - m_startTime).count();
    std::string faultNote;
    // No chunks means the reply stays off the line. The fault note then joins the request's log
    // entry; otherwise it travels with the reply's first piece.
    auto chunks = m_injector.shape(frame, std::move(*reply), m_faults, elapsed, &faultNote);
    if (chunks.empty()) {
        ++m_counters.suppressed;
        note += ", not answered: " + faultNote;
    }
    logWire({received, Direction::Received, frame, note});

    if (master && MatchLine(own, *master) == LineMatch::OtherFormat) {
        for (auto &chunk : chunks)
            chunk.bytes = AsReceived(chunk.bytes, own, *master);
        if (!chunks.empty())
            faultNote += (faultNote.empty() ? "" : ", ") + std::string("read as ") +
                         master->format + " by the master";
    }

    // Without real timing the base is now, which is already one silence after the last byte.
    SteadyTime due = now;
    if (m_options.realTiming && !chunks.empty()) {
        // The reply leaves whole when its last byte would have reached the master: the first
        // piece carries the whole wire time, a later piece its own gap as before.
        due = std::max(now, RealReplyDue(received, frame.size(), chunks.front().bytes.size(),
                                         m_options.baud, m_options.turnaround));
    }
    ++m_replyCount;
    // Delays add up: pieces with delays of 0, 50 and 30 ms fall due at +0, +50 and +80 ms. They
    // share one m_replyCount, by which flushOutput() finds a reply's next piece.
    for (auto &chunk : chunks) {
        due += std::chrono::milliseconds(chunk.delayMs);
        schedule({due, std::move(chunk.bytes), faultNote, m_replyCount,
                  std::chrono::milliseconds(chunk.delayMs)});
        faultNote.clear();
    }
}

// Keeps m_output sorted by due time, since pollTimeout() and flushOutput() look only at its front.
// upper_bound places an equal time after those already queued, so pieces without a gap stay in
// order.
void RtuServer::schedule(Pending pending) {
    auto at = std::upper_bound(m_output.begin(), m_output.end(), pending.due,
                               [](SteadyTime t, const Pending &q) { return t < q.due; });
    m_output.insert(at, std::move(pending));
}

void RtuServer::flushOutput(SteadyTime now) {
    while (!m_output.empty() && m_output.front().due <= now) {
        Pending &p = m_output.front();
        const ssize_t n = ::write(m_fd, p.bytes.data(), p.bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // While this is set, run() waits for POLLOUT and pollTimeout() for the moment the
            // piece goes stale.
            m_outputBlocked = errno == EAGAIN;
            // A full line is retried until the piece is over 2 s late: due at 10.0 s, it is
            // dropped at 12.1 s. Other errors drop it at once.
            if (errno != EAGAIN || now - p.due > kStaleOutput) {
                m_output.pop_front(); // nobody takes it: drop it
                m_outputBlocked = false;
            }
            return;
        }
        m_outputBlocked = false;
        const auto written = static_cast<size_t>(n);
        logWire({now, Direction::Sent, Bytes(p.bytes.begin(), p.bytes.begin() + n), p.note});
        ++m_counters.chunksSent;
        // If 30 of 45 bytes were taken, the log shows those 30 and the other 15 stay at the front
        // for a later pass, without repeating the note.
        if (written < p.bytes.size()) {
            p.bytes.erase(p.bytes.begin(), p.bytes.begin() + n);
            p.note.clear();
            return;
        }
        // Copied first, because p refers to the element that pop_front() destroys.
        const uint64_t reply = p.reply;
        m_output.pop_front();
        // Hold the reply's next piece back until its full gap has passed since this write.
        auto next = std::find_if(m_output.begin(), m_output.end(),
                                 [reply](const Pending &q) { return q.reply == reply; });
        // With a gap of 50 ms, a piece planned for 100 ms but written at 120 ms moves a next piece
        // due at 150 ms to 170 ms.
        if (next != m_output.end() && next->due < now + next->gap) {
            // Moved out before erase(), which invalidates the iterator.
            Pending moved = std::move(*next);
            m_output.erase(next);
            moved.due = now + moved.gap;
            schedule(std::move(moved));
        }
    }
}

void RtuServer::tick(SteadyTime now) {
    if (now < m_nextTick)
        return;
    // The step covers the time really elapsed, so a late tick loses no simulated time.
    const double dt = std::chrono::duration<double>(now - m_lastTick).count();
    m_lastTick = now;
    m_nextTick += std::chrono::milliseconds(m_options.tickMs);
    // Missed ticks are skipped, not made up: a tick due at 100 ms that runs at 350 ms sets the
    // next to 450 ms.
    if (m_nextTick <= now)
        m_nextTick = now + std::chrono::milliseconds(m_options.tickMs);
    m_model.step(dt);
    // The random walk touches the first controller only; the added ones just step.
    m_injector.walk(m_model, dt, m_faults.randomWalkPerSecond);
    for (Other &other : m_others)
        other.model->step(dt);
    recordHistory();
}

void RtuServer::logWire(WireEntry entry) {
    // The sink comes first because add() takes the entry by move.
    if (m_wireSink)
        m_wireSink(entry);
    m_wireLog.add(std::move(entry));
}

// The caller must hold m_mutex. When history is off or nothing changed, record() returns no
// entries and the sink stays quiet.
void RtuServer::recordHistory() {
    const auto added = m_history.record(Clock::now(), m_model.registers());
    if (m_historySink)
        for (const auto &e : added)
            m_historySink(e);
}

uint16_t RtuServer::registerValue(int address) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_model.value(address);
}

std::array<uint16_t, kRegisterCount> RtuServer::registers() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_model.registers();
}

// Recording before the lock is released gives each change its own entry; two quick changes would
// otherwise merge into one at the next tick.
bool RtuServer::setRegister(int address, uint16_t value) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const bool ok = m_model.set(address, value);
    recordHistory();
    return ok;
}

bool RtuServer::writeRegister(int address, uint16_t value) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const bool ok = m_model.write(address, value);
    recordHistory();
    return ok;
}

// The status bits reach the first controller's model at once; other settings apply from the next
// request or tick. Replies already queued keep their shape.
void RtuServer::setFaults(const FaultSettings &faults) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_faults = faults;
    m_model.setForcedStatusBits(faults.statusErrorBits);
    recordHistory();
}

FaultSettings RtuServer::faults() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_faults;
}

void RtuServer::setStationSilent(uint8_t station, bool silent) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (silent)
        m_silentStations.insert(station);
    else
        m_silentStations.erase(station);
}

void RtuServer::setStation(uint8_t station) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_slave.setStation(station);
}

bool RtuServer::addController(uint8_t station, uint32_t seed) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (station == kBroadcastStation || station > 247 || modelAt(station) != nullptr)
        return false;
    Other other;
    // The model lives on the heap, so its address stays the same when m_others grows and its
    // elements move.
    other.model = std::make_unique<ControllerModel>(seed);
    other.model->setTimeScale(m_options.timeScale);
    other.slave = std::make_unique<RtuSlave>(*other.model, station);
    m_others.push_back(std::move(other));
    return true;
}

// The caller must hold m_mutex. The first controller is checked first, matching slaveFor() when
// setStation() has given it another's number.
ControllerModel *RtuServer::modelAt(uint8_t station) {
    if (station == m_slave.station())
        return &m_model;
    for (Other &other : m_others)
        if (other.slave->station() == station)
            return other.model.get();
    return nullptr;
}

// A broadcast matches none of the added controllers, which cannot have station 0, so only the
// first one handles it.
RtuSlave &RtuServer::slaveFor(uint8_t station, ControllerModel **model) {
    for (Other &other : m_others)
        if (other.slave->station() == station && station != m_slave.station()) {
            *model = other.model.get();
            return *other.slave;
        }
    *model = &m_model;
    return m_slave;
}

// Affects the silence, the wire time and the line model from the next pass on; queued replies keep
// their due times.
void RtuServer::setBaud(uint32_t baud) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_options.baud = baud;
}

void RtuServer::setRealTiming(bool on, microseconds turnaround) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_options.realTiming = on;
    m_options.turnaround = turnaround;
}

void RtuServer::setMasterLine(MasterLine masterLine) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_masterLine = std::move(masterLine);
}

void RtuServer::setTimeScale(double scale) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Kept in the options as well, so controllers added later start with the same scale.
    m_options.timeScale = scale;
    m_model.setTimeScale(scale);
    for (Other &other : m_others)
        other.model->setTimeScale(scale);
}

std::vector<WireEntry> RtuServer::wireLog() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_wireLog.entries();
}

void RtuServer::clearWireLog() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_wireLog.clear();
}

void RtuServer::setWireLogCapacity(size_t capacity) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_wireLog.setCapacity(capacity);
}

void RtuServer::setWireSink(std::function<void(const WireEntry &)> sink) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_wireSink = std::move(sink);
}

// Recording at once stores all 64 current values as a baseline, also on a repeated call; later
// entries are differences from it.
void RtuServer::enableHistory(size_t capacity) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_history.enable(capacity);
    recordHistory();
}

void RtuServer::disableHistory() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_history.disable();
}

std::vector<HistoryEntry> RtuServer::history() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_history.entries();
}

// The last snapshot stays, so a register reappears only when its value next changes.
void RtuServer::clearHistory() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_history.clear();
}

void RtuServer::setHistorySink(std::function<void(const HistoryEntry &)> sink) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_historySink = std::move(sink);
}

// Copied under the lock, so the numbers belong together. start() does not reset them.
RtuServer::Counters RtuServer::counters() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_counters;
}

} // namespace sim
