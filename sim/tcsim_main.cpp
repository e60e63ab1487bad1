// tcsim: the simulated temperature controller on a pseudo-terminal or a serial device.
#include "sim/pty_link.h"
#include "sim/rtu_server.h"
#include "sim/tcsim_options.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <poll.h>
#include <sstream>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {

// Carries a signal from the handler to the poll in ServeUntilSignal: element 0 is read, element 1
// written. Both are -1 until main creates the pipe.
int g_signalPipe[2] = {-1, -1};

// Does nothing but write one byte, because write() is among the few calls allowed inside a signal
// handler.
void OnSignal(int) {
    const char byte = 1;
    // The result can be ignored: the pipe is non-blocking, and if it is full it already holds
    // bytes that wake the poll.
    [[maybe_unused]] auto n = ::write(g_signalPipe[1], &byte, 1);
}

// termios takes B constants rather than plain numbers, so a rate has to be in this table to be
// usable on a device. For an unlisted rate speed stays as it was.
bool BaudToSpeed(uint32_t baud, speed_t &speed) {
    constexpr struct {
        uint32_t baud;
        speed_t speed;
    } kSpeeds[] = {
        {1200,   B1200  },
        {2400,   B2400  },
        {4800,   B4800  },
        {9600,   B9600  },
        {19200,  B19200 },
        {38400,  B38400 },
        {57600,  B57600 },
        {115200, B115200}
    };
    for (const auto &s : kSpeeds)
        if (s.baud == baud) {
            speed = s.speed;
            return true;
        }
    return false;
}

// Opens a real serial line raw at the chosen baud rate and format.
int OpenDevice(const sim::TcsimOptions &o, std::string &error) {
    // The rate is looked up before the device is opened, so this failure leaves no descriptor to
    // close.
    speed_t speed{};
    if (!BaudToSpeed(o.baud, speed)) {
        error = "unsupported baud rate " + std::to_string(o.baud);
        return -1;
    }
    // O_NOCTTY keeps the line from becoming the process's controlling terminal, and O_NONBLOCK
    // keeps open() from waiting for a carrier. The descriptor stays non-blocking for whoever reads
    // it later.
    const int fd = ::open(o.device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = o.device + ": " + std::strerror(errno);
        return -1;
    }
    // Reading the settings first also tells a terminal from an ordinary file, for which tcgetattr
    // fails.
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) {
        error = o.device + ": not a terminal";
        ::close(fd);
        return -1;
    }
    ::cfmakeraw(&tio);
    // CLOCAL ignores the modem control lines and CREAD enables the receiver. The eight data bits
    // come from cfmakeraw just above.
    tio.c_cflag |= CLOCAL | CREAD;
    // Parity and stop bits are cleared first, so nothing left by an earlier user of the line
    // survives: 8_E_1 then sets PARENB alone, and 8_O_1 sets PARENB and PARODD.
    tio.c_cflag &= ~(PARENB | PARODD | CSTOPB);
    if (o.format == "8_N_2")
        tio.c_cflag |= CSTOPB;
    else if (o.format == "8_E_1")
        tio.c_cflag |= PARENB;
    else if (o.format == "8_O_1")
        tio.c_cflag |= PARENB | PARODD;
    ::cfsetispeed(&tio, speed);
    ::cfsetospeed(&tio, speed);
    if (::tcsetattr(fd, TCSANOW, &tio) != 0) {
        // The message is built before close(), which could overwrite errno.
        error = o.device + ": cannot set the line: " + std::strerror(errno);
        ::close(fd);
        return -1;
    }
    ::tcflush(fd, TCIOFLUSH);
    return fd;
}

// Steady-clock microseconds, the clock the panel stamps its chunks with.
long long SteadyUs(sim::SteadyTime t) {
    return std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch()).count();
}

// The pseudo-terminal tcsim serves, pulled and plugged in again on the fault schedule. A pull
// closes both sides, so a panel holding the port reads EIO as from a vanished USB adapter;
// the new pair gets another /dev/pts number behind the same link path.
class PlugSchedule {
  public:
    PlugSchedule(sim::RtuServer &server, sim::PtyLink &link, std::string linkPath)
        : m_server(server), m_link(link), m_linkPath(std::move(linkPath)),
          m_start(std::chrono::steady_clock::now()) {}

    bool plugged() const { return m_link.isOpen(); }

    // Compares what the schedule wants with whether the link is open and acts only on a
    // difference, so it can be called at any pace; the pull or return happens at the first call
    // after it is due.
    void update() {
        if (m_linkPath.empty())
            return; // a real device cannot be pulled from here
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
        // The settings are fetched at each call, so an unplug schedule changed on standard input
        // counts from the next look, still measured from m_start.
        const bool pulled = sim::DeviceUnplugged(m_server.faults(), elapsed);
        if (pulled && plugged()) {
            // The server works on the link's master descriptor, so it has to stop before that
            // descriptor is closed.
            m_server.stop();
            m_link.close();
            std::cerr << "tcsim: device pulled" << std::endl;
        } else if (!pulled && !plugged()) {
            std::string error;
            // The order matters: the link path needs an open pair, and the server needs its master
            // descriptor. A failure at any step ends in close(), which leaves plugged() false, so
            // the next update() tries again.
            if (!m_link.open(&error) || !m_link.linkAt(m_linkPath, &error) ||
                !m_server.start(m_link.masterFd())) {
                std::cerr << "tcsim: cannot plug the device in again: " << error << std::endl;
                m_link.close();
                return;
            }
            std::cerr << "tcsim: device back at " << m_linkPath << std::endl;
        }
    }

  private:
    sim::RtuServer &m_server;
    sim::PtyLink &m_link;
    std::string m_linkPath;
    std::chrono::steady_clock::time_point m_start;
};

// A control line for one controller of the line: "station N silent on|off" (it alone stops
// answering, as one switched off) or "station N error-bits MASK" (0x04: its thermocouple
// broken, UUUL). False, with nothing changed, for any other line; error says why for a line
// that begins with "station" but is not one of these.
bool ApplyStationLine(const std::string &line, sim::RtuServer &server, std::string *error) {
    std::istringstream in(line);
    std::string word, what, value;
    unsigned station = 0;
    // The error is left untouched here. The caller takes false with an empty error to mean that
    // the line is not a station line and may be a fault option.
    if (!(in >> word) || word != "station")
        return false;
    // Reading into an unsigned number also refuses a word in place of the station, and a missing
    // value fails the last extraction.
    if (!(in >> station >> what >> value) || station < 1 || station > 247) {
        *error = "use: station N silent on|off, or station N error-bits MASK";
        return false;
    }
    if (what == "silent" && (value == "on" || value == "off")) {
        server.setStationSilent(static_cast<uint8_t>(station), value == "on");
        return true;
    }
    if (what == "error-bits") {
        char *end = nullptr;
        // Base 0 accepts 0x04 as well as 4. end shows where parsing stopped, so "0x04z" is refused
        // below for its leftover character.
        const unsigned long mask = std::strtoul(value.c_str(), &end, 0);
        // The callback receives null when the station has no controller, and hands that fact back
        // through its result. The mask is tested again outside it so that the message can tell a
        // bad mask from an unknown station.
        const bool known =
            server.withController(static_cast<uint8_t>(station), [&](sim::ControllerModel *m) {
                if (m && *end == '\0' && mask <= 0xFFFF)
                    m->setForcedStatusBits(static_cast<uint16_t>(mask));
                return m != nullptr;
            });
        if (known && *end == '\0' && mask <= 0xFFFF)
            return true;
        *error = known ? "error-bits takes a mask of 16 bits (0x04: UUUL)"
                       : "no controller at station " + std::to_string(station);
        return false;
    }
    *error = "use: station N silent on|off, or station N error-bits MASK";
    return false;
}

// Reads control lines from standard input until a signal arrives; looks at the plug schedule
// every 100 ms.
void ServeUntilSignal(sim::RtuServer &server, PlugSchedule &plug) {
    // Turns false at end of input; poll() then gets descriptor -1, which it skips, instead of
    // reporting the closed input again and again.
    bool stdinOpen = true;
    std::string pending;
    for (;;) {
        plug.update();
        pollfd fds[2] = {
            {g_signalPipe[0],    POLLIN, 0},
            {stdinOpen ? 0 : -1, POLLIN, 0}
        };
        // The 100 ms timeout brings the loop back to plug.update() when nothing arrives. An
        // interrupted poll is no failure: revents are still zero, the loop goes round, and the
        // next poll finds the handler's byte.
        if (::poll(fds, 2, 100) < 0 && errno != EINTR)
            return;
        if (fds[0].revents & POLLIN)
            return;
        // POLLHUP counts too, because a closed pipe may report it without POLLIN; the read below
        // then returns 0 and ends the input.
        if (!(fds[1].revents & (POLLIN | POLLHUP)))
            continue;
        char buffer[256];
        const ssize_t n = ::read(0, buffer, sizeof buffer);
        if (n <= 0) {
            stdinOpen = false; // no controller of faults: just serve
            continue;
        }
        // A read may end in the middle of a line, so the rest waits here for its newline. After
        // "late 600\nsi" the first line is applied and "si" stays pending.
        pending.append(buffer, static_cast<size_t>(n));
        for (auto nl = pending.find('\n'); nl != std::string::npos; nl = pending.find('\n')) {
            const std::string line = pending.substr(0, nl);
            pending.erase(0, nl + 1);
            // A copy is edited and handed back only when the line parsed, so a refused line leaves
            // the running faults alone.
            sim::FaultSettings faults = server.faults();
            std::string error;
            if (ApplyStationLine(line, server, &error)) {
                std::cerr << "tcsim: applied '" << line << "'\n";
            } else if (!error.empty()) {
                std::cerr << "tcsim: " << error << '\n';
            } else if (sim::ApplyControlLine(line, faults, &error)) {
                server.setFaults(faults);
                std::cerr << "tcsim: applied '" << line << "'\n";
            } else {
                std::cerr << "tcsim: " << error << '\n';
            }
        }
    }
}

} // namespace

// Returns 2 for bad options, 1 when something cannot be set up, and 0 after help or a normal stop.
// The server is fully configured before it starts.
int main(int argc, char **argv) {
    sim::TcsimOptions options;
    std::string error;
    if (!sim::ParseTcsimOptions(std::vector<std::string>(argv + 1, argv + argc), options, &error)) {
        std::cerr << "tcsim: " << error << "\nTry 'tcsim --help'.\n";
        return 2;
    }
    if (options.help) {
        std::cout << sim::TcsimUsage();
        return 0;
    }

    // The pipe must exist before the handlers are installed, since OnSignal writes to it.
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::perror("tcsim: pipe");
        return 1;
    }
    struct sigaction action {};
    action.sa_handler = OnSignal;
    ::sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    ::signal(SIGPIPE, SIG_IGN);

    // Declared before the server, and so destroyed after it, because the sinks set below keep
    // references to these streams.
    std::ofstream wireFile;
    std::ofstream historyFile;
    if (!options.wireLogPath.empty()) {
        wireFile.open(options.wireLogPath, std::ios::out | std::ios::trunc);
        if (!wireFile) {
            std::cerr << "tcsim: cannot write " << options.wireLogPath << '\n';
            return 1;
        }
        wireFile << "# steady-clock microseconds, RX (request framed) or TX (bytes written), "
                    "bytes, note\n";
    }
    if (!options.historyLogPath.empty()) {
        historyFile.open(options.historyLogPath, std::ios::out | std::ios::trunc);
        if (!historyFile) {
            std::cerr << "tcsim: cannot write " << options.historyLogPath << '\n';
            return 1;
        }
        historyFile << "# steady-clock microseconds, register, value (unsigned 16 bits)\n";
    }

    sim::ServerOptions serverOptions;
    serverOptions.station = options.station;
    serverOptions.baud = options.baud;
    serverOptions.format = options.format;
    serverOptions.seed = options.seed;
    serverOptions.tickMs = options.tickMs;
    serverOptions.timeScale = options.timeScale;
    serverOptions.realTiming = options.realTiming;
    serverOptions.turnaround = std::chrono::milliseconds(options.turnaroundMs);
    sim::RtuServer server(serverOptions);
    // Each further controller gets a seed of its own, following the first one's: with seed 1 and
    // stations 2,3 they get 2 and 3.
    for (size_t i = 0; i < options.moreStations.size(); ++i)
        server.addController(options.moreStations[i], options.seed + 1 + static_cast<uint32_t>(i));
    // A negative value leaves the model's own noise setting in place.
    if (options.noise >= 0)
        server.withModel([&](sim::ControllerModel &m) { m.setNoise(options.noise); });
    server.withModel([&](sim::ControllerModel &m) { m.setProgramEnd(options.programEnd); });
    for (uint8_t station : options.moreStations)
        server.withController(station, [&](sim::ControllerModel *m) {
            if (m)
                m->setProgramEnd(options.programEnd);
        });
    server.setFaults(options.faults);
    if (wireFile.is_open())
        server.setWireSink([&wireFile](const sim::WireEntry &e) {
            // std::endl flushes each entry, so the log can be followed while the simulator runs.
            wireFile << SteadyUs(e.time) << ' ' << sim::FormatWireEntry(e) << std::endl;
        });
    if (historyFile.is_open())
        server.setHistorySink([&historyFile](const sim::HistoryEntry &e) {
            historyFile << SteadyUs(e.time) << ' ' << e.address << ' ' << e.value << std::endl;
        });

    sim::PtyLink link;
    int deviceFd = -1;
    int fd = -1;
    std::string shownPath;
    if (!options.device.empty()) {
        deviceFd = OpenDevice(options, error);
        if (deviceFd < 0) {
            std::cerr << "tcsim: " << error << '\n';
            return 1;
        }
        fd = deviceFd;
        shownPath = options.device;
    } else {
        if (!link.open(&error) || !link.linkAt(options.linkPath, &error)) {
            std::cerr << "tcsim: " << error << '\n';
            return 1;
        }
        fd = link.masterFd();
        shownPath = options.linkPath;
    }

    if (options.lineModel && options.device.empty())
        server.setMasterLine([&link, &options]() -> std::optional<sim::LineSide> {
            const uint32_t baud = link.slaveBaud();
            // With no rate to report, the callback returns nothing rather than a made-up line
            // setting.
            if (baud == 0)
                return std::nullopt;
            return sim::LineSide{baud, sim::MasterFormat(options.format, link.slaveTwoStopBits(),
                                                         options.otherFormat)};
        });
    if (!server.start(fd)) {
        std::cerr << "tcsim: cannot start serving\n";
        return 1;
    }
    // The history keeps a bounded tail in memory; the file gets everything.
    if (historyFile.is_open())
        server.enableHistory(10000);

    // Printed only once the server has started, and flushed, so a script may wait for this line
    // and then open the path.
    std::cout << shownPath << std::endl;
    // An empty path turns the plug schedule off, as a real device needs.
    PlugSchedule plug(server, link, options.device.empty() ? options.linkPath : std::string());
    ServeUntilSignal(server, plug);

    // The server stops before either descriptor it may be using is closed.
    server.stop();
    link.close();
    if (deviceFd >= 0)
        ::close(deviceFd);
    return 0;
}
