#pragma once
#include "sim/controller_model.h"
#include "sim/fault_injector.h"
#include "sim/fault_settings.h"
#include "sim/line_model.h"
#include "sim/register_history.h"
#include "sim/rtu_slave.h"
#include "sim/wire_log.h"

#include <array>
#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

namespace sim {

struct ServerOptions {
    uint8_t station = 1;
    uint32_t baud = 9600;
    std::string format = "8_N_2"; // the controller's own format, for the line model
    uint32_t seed = 1;
    int tickMs = 100; // how often the process steps
    double timeScale = ControllerModel::kDefaultTimeScale;
    // Answer at the pace of a real line: a reply goes out whole when its last byte would have
    // arrived over the wire (RealReplyDue). Off, it goes out as soon as the request is framed,
    // which a pseudo-terminal carries at once.
    bool realTiming = false;
    std::chrono::microseconds turnaround{5000};
};

// Time on a wire at baud of bytes characters of 11 bits (start, 8 data, parity or a second
// stop bit, stop): 8 bytes at 9600 baud take 9.17 ms, 45 bytes 51.6 ms.
std::chrono::microseconds WireTime(size_t bytes, uint32_t baud);

// When the last byte of a reply of replyBytes would have reached the master over a real line:
// the request's own wire time from its first byte, the controller's turnaround, then the
// reply's wire time. A read of 20 registers at 9600 baud with a 5 ms turnaround: 9.17 + 5 +
// 51.56 = 65.7 ms after the request's first byte.
SteadyTime RealReplyDue(SteadyTime requestFirstByte, size_t requestBytes, size_t replyBytes,
                        uint32_t baud, std::chrono::microseconds turnaround);

// 3.5 character times of 11 bits at the baud rate, at least 2 ms: 9600 baud gives
// 3.5 * 11 / 9600 s = 4.0 ms, 38400 baud 1.0 ms and so 2 ms.
std::chrono::microseconds FrameSilence(uint32_t baud);

// Serves the simulated controller on a file descriptor (a pty master or a serial device) from
// a thread of its own: frames requests by silence, answers them through RtuSlave with the
// configured faults and steps the process on a clock. Every public function may be called
// from any thread while serving.
class RtuServer {
  public:
    struct Counters {
        uint64_t framesReceived = 0;
        uint64_t answered = 0; // normal replies and exceptions produced by the slave
        uint64_t exceptions = 0;
        uint64_t ignored = 0;    // bad CRC, other station, broadcast
        uint64_t suppressed = 0; // replies the faults kept off the line
        uint64_t chunksSent = 0;
    };

    explicit RtuServer(ServerOptions options = {});
    ~RtuServer();
    RtuServer(const RtuServer &) = delete;
    RtuServer &operator=(const RtuServer &) = delete;

    // Serves fd (made non-blocking; not closed by the server) until stop(). False when
    // already serving or the wake-up pipe cannot be made.
    bool start(int fd);
    void stop();
    bool serving() const { return m_thread.joinable(); }

    // Registers, as the line sees them.
    uint16_t registerValue(int address) const;
    std::array<uint16_t, kRegisterCount> registers() const;
    bool setRegister(int address, uint16_t value);   // direct, no command runs
    bool writeRegister(int address, uint16_t value); // as function 06 does
    // Runs f(ControllerModel &) under the server's lock and returns what f returns.
    template <class F> decltype(auto) withModel(F &&f) {
        std::lock_guard<std::mutex> lock(m_mutex);
        struct Record {
            RtuServer *server;
            ~Record() { server->recordHistory(); }
        } record{this};
        return f(m_model);
    }

    void setFaults(const FaultSettings &faults);
    FaultSettings faults() const;
    void clearFaults() { setFaults(FaultSettings{}); }

    void setStation(uint8_t station);
    // Another controller on the same line at station, with registers, process and program of
    // its own (seeded with seed). Its requests meet the same line model and faults as the
    // first controller's; the wire log holds them all, the history only the first one's.
    // False when station is 0, above 247 or already taken.
    bool addController(uint8_t station, uint32_t seed);
    // Runs f(ControllerModel *) for the controller at station (nullptr: none there) under the
    // server's lock.
    template <class F> decltype(auto) withController(uint8_t station, F &&f) {
        std::lock_guard<std::mutex> lock(m_mutex);
        struct Record {
            RtuServer *server;
            ~Record() { server->recordHistory(); }
        } record{this};
        return f(modelAt(station));
    }
    // The controller at station stops answering (a controller switched off, its cable cut)
    // while the others on the line go on; false takes it back.
    void setStationSilent(uint8_t station, bool silent);
    void setBaud(uint32_t baud);
    void setTimeScale(double scale);
    // Real line timing (ServerOptions::realTiming), on or off while serving.
    void setRealTiming(bool on, std::chrono::microseconds turnaround);

    // The line model: before each request, masterLine tells the setting the master's side of
    // the line has now; a request at another baud rate goes unanswered and a reply at another
    // format reaches the master as its receiver would deliver it (AsReceived). Called on the
    // serving thread under the server's lock; empty (the default) or nullopt: no model.
    using MasterLine = std::function<std::optional<LineSide>()>;
    void setMasterLine(MasterLine masterLine);

    std::vector<WireEntry> wireLog() const;
    void clearWireLog();
    void setWireLogCapacity(size_t capacity);
    // Called for every new entry (a log file), under the server's lock, on the serving thread.
    void setWireSink(std::function<void(const WireEntry &)> sink);

    void enableHistory(size_t capacity = 0);
    void disableHistory();
    std::vector<HistoryEntry> history() const;
    void clearHistory();
    // Called for every new entry under the server's lock, on the thread that made the change
    // (the serving thread, or a caller of setRegister and the like).
    void setHistorySink(std::function<void(const HistoryEntry &)> sink);

    Counters counters() const;
    SteadyTime startTime() const { return m_startTime; }

  private:
    // One write of a reply. The pieces of a reply follow one another: each is due its gap
    // after the previous piece was actually written, so a late write never shortens a gap.
    struct Pending {
        SteadyTime due;
        Bytes bytes;
        std::string note;
        uint64_t reply = 0;
        std::chrono::milliseconds gap{0};
    };

    // A controller beside the first one (addController).
    struct Other {
        std::unique_ptr<ControllerModel> model;
        std::unique_ptr<RtuSlave> slave;
    };

    ControllerModel *modelAt(uint8_t station);
    // The slave a request to station goes to: another controller's when one is there, else
    // the first one's (which ignores another station).
    RtuSlave &slaveFor(uint8_t station, ControllerModel **model);
    void run();
    void readInput(SteadyTime now);
    void serveFrames(SteadyTime now);
    void serveOne(const Bytes &frame, SteadyTime received, SteadyTime now);
    void flushOutput(SteadyTime now);
    void schedule(Pending pending);
    void tick(SteadyTime now);
    void logWire(WireEntry entry);
    void recordHistory();
    std::chrono::microseconds pollTimeout(SteadyTime now) const;

    ServerOptions m_options;
    mutable std::mutex m_mutex;
    ControllerModel m_model;
    RtuSlave m_slave;
    std::vector<Other> m_others;
    FaultInjector m_injector;
    FaultSettings m_faults;
    std::set<uint8_t> m_silentStations;
    WireLog m_wireLog;
    RegisterHistory m_history;
    std::function<void(const WireEntry &)> m_wireSink;
    std::function<void(const HistoryEntry &)> m_historySink;
    MasterLine m_masterLine;
    Counters m_counters;

    int m_fd = -1;
    int m_wakePipe[2] = {-1, -1};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    SteadyTime m_startTime;
    SteadyTime m_nextTick;
    SteadyTime m_lastTick;
    SteadyTime m_backoffUntil;

    // Serving-thread state: the request bytes gathered since the last silence, and the
    // replies waiting for their time.
    Bytes m_input;
    SteadyTime m_firstByte;
    SteadyTime m_lastByte;
    std::deque<Pending> m_output;
    uint64_t m_replyCount = 0;
    bool m_outputBlocked = false; // the line took no more bytes: wait for POLLOUT
};

} // namespace sim
