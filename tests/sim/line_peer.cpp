/*
 * Plays the master on a serial device path: opens it raw, sends whole requests and gathers the
 * answer by waiting for a pause. send() returns the time before the first write and receive() the
 * time of each read, so a test can measure delays between them.
 */
#include "line_peer.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

LinePeer::LinePeer(const std::string &path) : m_path(path) { reopen(); }

LinePeer::~LinePeer() { close(); }

void LinePeer::close() {
    if (m_fd >= 0)
        ::close(m_fd);
    // Makes a second close() harmless and isOpen() false.
    m_fd = -1;
}

bool LinePeer::reopen() {
    close();
    // O_NOCTTY keeps the line from becoming the process's controlling terminal. With O_NONBLOCK a
    // read cannot hang; the waiting is done in poll().
    m_fd = ::open(m_path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0)
        return false;
    // Raw mode is needed because frames are binary: a terminal in its normal mode would echo them,
    // translate line ends and act on control bytes such as 0x03. The flush drops bytes left from
    // an earlier use.
    termios tio{};
    ::tcgetattr(m_fd, &tio);
    ::cfmakeraw(&tio);
    ::cfsetispeed(&tio, B9600);
    ::cfsetospeed(&tio, B9600);
    ::tcsetattr(m_fd, TCSANOW, &tio);
    ::tcflush(m_fd, TCIOFLUSH);
    return true;
}

LinePeer::Clock::time_point LinePeer::send(const sim::Bytes &bytes) {
    // Taken before the write, so a delay measured from it includes the sending.
    const auto at = Clock::now();
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_fd, bytes.data() + done, bytes.size() - done);
        if (n > 0)
            done += static_cast<size_t>(n);
        else
            break;
    }
    return at;
}

LinePeer::Received LinePeer::receive(std::chrono::milliseconds quiet,
                                     std::chrono::milliseconds limit) {
    Received out;
    const auto end = Clock::now() + limit;
    for (;;) {
        const auto now = Clock::now();
        // The limit bounds the whole call. Once a byte has come, the shorter of the remaining time
        // and `quiet` applies, and a rest below 1 ms becomes 0 and ends the loop.
        auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(end - now);
        if (!out.bytes.empty())
            wait = std::min(wait, quiet);
        if (wait.count() <= 0)
            break;
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(wait.count())) <= 0)
            break;
        uint8_t buffer[1024];
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        out.readTimes.push_back(Clock::now());
        out.bytes.insert(out.bytes.end(), buffer, buffer + n);
    }
    return out;
}

sim::Bytes LinePeer::exchange(const sim::Bytes &request) {
    send(request);
    return receive().bytes;
}
