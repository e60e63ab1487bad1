// Bad input from the line at the pace it comes: a device server that sends garbage at full
// speed, at 200 kB/s or as an endless stream without silence, and another station chattering
// on a serial line. The panel keeps sending its own requests at its rhythm, its memory stays
// flat, and the traffic monitor's counters and hint name the cause.
#include "support/core_rig.h"

#include "diag/line_diagnostics.h"
#include "diag/line_hint.h"
#include "line/line_master.h"
#include "modbus/crc.h"

#include <QTest>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

long RssKb() {
    long pages = 0, resident = 0;
    FILE *f = std::fopen("/proc/self/statm", "r");
    if (f) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// The arrival times of the panel's requests, taken from the bytes it sent: 8-byte frames whose
// CRC holds.
class RequestClock {
  public:
    void take(const uint8_t *p, size_t n, Clock::time_point at) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_buffer.insert(m_buffer.end(), p, p + n);
        while (m_buffer.size() >= 8) {
            if (tc::CrcMatches(m_buffer.data(), 8)) {
                m_times.push_back(at);
                m_buffer.erase(m_buffer.begin(), m_buffer.begin() + 8);
            } else {
                m_buffer.erase(m_buffer.begin());
            }
        }
    }
    std::vector<Clock::time_point> times() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_times;
    }

  private:
    mutable std::mutex m_mutex;
    std::vector<uint8_t> m_buffer;
    std::vector<Clock::time_point> m_times;
};

// The longest gap between two times, in ms.
int64_t LongestGapMs(const std::vector<Clock::time_point> &times) {
    int64_t longest = 0;
    for (size_t i = 1; i < times.size(); ++i)
        longest = std::max<int64_t>(
            longest,
            std::chrono::duration_cast<std::chrono::milliseconds>(times[i] - times[i - 1]).count());
    return longest;
}

// A device server on a loopback port that sends garbage, on a thread of its own, and notes
// the requests it gets.
class HostileServer {
  public:
    enum class Way { FullSpeed, Rate200k, NoSilence };

    explicit HostileServer(Way way) : m_way(way) {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof at;
        if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr *>(&at), size) != 0 ||
            ::listen(m_listen, 1) != 0 ||
            ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&at), &size) != 0)
            return;
        port = ntohs(at.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~HostileServer() {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_listen >= 0)
            ::close(m_listen);
    }
    uint16_t port = 0;
    RequestClock requests;
    std::atomic<uint64_t> sent{0};

  private:
    void serve() {
        pollfd accept{m_listen, POLLIN, 0};
        while (!m_stop && ::poll(&accept, 1, 50) <= 0) {
        }
        if (m_stop)
            return;
        const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return;
        std::mt19937 random(40);
        std::vector<uint8_t> garbage(64 * 1024);
        for (uint8_t &b : garbage)
            b = uint8_t(random());
        // Full speed: as much as the socket takes. 200 kB/s: 2,000 bytes every 10 ms. Without
        // silence: 16 bytes every 30 ms, never the 100 ms that end a chunk.
        const size_t piece = m_way == Way::FullSpeed  ? garbage.size()
                             : m_way == Way::Rate200k ? 2000
                                                      : 16;
        const int everyMs = m_way == Way::FullSpeed ? 0 : m_way == Way::Rate200k ? 10 : 30;
        size_t offset = 0;
        Clock::time_point next = Clock::now();
        uint8_t in[512];
        while (!m_stop) {
            const bool due = Clock::now() >= next;
            pollfd p{fd, short(POLLIN | (due ? POLLOUT : 0)), 0};
            const int waitMs =
                due ? 20
                    : int(std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now())
                              .count()) +
                          1;
            if (::poll(&p, 1, waitMs) < 0)
                break;
            if (p.revents & POLLIN) {
                const ssize_t n = ::recv(fd, in, sizeof in, 0);
                if (n == 0)
                    break;
                if (n > 0)
                    requests.take(in, size_t(n), Clock::now());
            }
            if (due && (p.revents & POLLOUT)) {
                const size_t len = std::min(piece, garbage.size() - offset);
                const ssize_t n = ::send(fd, garbage.data() + offset, len, MSG_NOSIGNAL);
                if (n > 0) {
                    sent += uint64_t(n);
                    offset = (offset + size_t(n)) % garbage.size();
                    if (everyMs > 0)
                        next += std::chrono::milliseconds(everyMs);
                }
            }
        }
        ::close(fd);
    }

    Way m_way;
    int m_listen = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

struct HostileCase {
    const char *name;
    HostileServer::Way way;
};

class HostileDeviceServer : public ::testing::TestWithParam<HostileCase> {};

constexpr int kRunMs = 5000;

TEST_P(HostileDeviceServer, ThePanelKeepsItsRhythmAndItsMemoryAndNamesTheCause) {
    HostileServer server(GetParam().way);
    ASSERT_NE(server.port, 0);
    CoreRig rig(CoreRig::Quiet(), [&](const QString &) {
        return QStringLiteral("tcp://127.0.0.1:%1").arg(server.port);
    });
    tc::LineDiagnostics diagnostics(&rig.core());
    rig.line().pollTimer()->start();
    // A second to settle (buffers of the socket and of the test's own threads), then the run.
    QTest::qWait(1000);
    const long rssBefore = RssKb();
    const size_t requestsBefore = server.requests.times().size();
    QTest::qWait(kRunMs);
    const long rssAfter = RssKb();
    rig.line().pollTimer()->stop();
    std::vector<Clock::time_point> times = server.requests.times();
    times.erase(times.begin(), times.begin() + std::ptrdiff_t(requestsBefore));
    const int64_t longestMs = LongestGapMs(times);
    const tc::LineCounts &counts = diagnostics.counters().counts();
    std::printf("[ figures  ] %s: %zu requests in %d ms, longest gap %lld ms, memory %+ld kB "
                "(%ld kB), garbage sent %.1f kB, dropped %llu chunks / %llu bytes\n",
                GetParam().name, times.size(), kRunMs, static_cast<long long>(longestMs),
                rssAfter - rssBefore, rssAfter, double(server.sent.load()) / 1e3,
                static_cast<unsigned long long>(counts.droppedChunks),
                static_cast<unsigned long long>(counts.droppedBytes));
    // A read every tick of 500 ms, give or take one tick.
    EXPECT_GE(times.size(), size_t(kRunMs / 500 - 2));
    EXPECT_LE(longestMs, 1000);
    EXPECT_LT(rssAfter - rssBefore, 8 * 1024);
    EXPECT_EQ(diagnostics.currentHint(), tc::LineHintText(tc::LineHint::Streaming));
}

INSTANTIATE_TEST_SUITE_P(Garbage, HostileDeviceServer,
                         ::testing::Values(HostileCase{"FullSpeed", HostileServer::Way::FullSpeed},
                                           HostileCase{"Rate200k", HostileServer::Way::Rate200k},
                                           HostileCase{"NoSilence", HostileServer::Way::NoSilence}),
                         [](const auto &info) { return std::string(info.param.name); });

// Station 2 sends a reply every 105 ms on the line of the panel, which polls station 1 (the
// simulator): station 1 still gets every read at the panel's rhythm and its answers are
// stored, and the monitor names the chatter.
TEST(ChatteringStation, TheAnsweredStationKeepsItsRhythmAndIsShown) {
    CoreRig rig;
    tc::LineDiagnostics diagnostics(&rig.core());
    std::atomic<bool> stop{false};
    const std::vector<uint8_t> other = [] {
        std::vector<uint8_t> f{0x02, 0x03, 0x04, 0x00, 0x01, 0x00, 0x02};
        const uint16_t crc = ::ModbusCrc16(f.data(), int32_t(f.size()));
        f.push_back(uint8_t(crc >> 8));
        f.push_back(uint8_t(crc & 0xFF));
        return f;
    }();
    const int master = rig.pty().masterFd();
    std::thread chatter([&] {
        Clock::time_point next = Clock::now();
        while (!stop) {
            next += std::chrono::milliseconds(105);
            std::this_thread::sleep_until(next);
            if (::write(master, other.data(), other.size()) < 0)
                break;
        }
    });
    rig.sim().clearWireLog();
    rig.line().pollTimer()->start();
    QTest::qWait(1000);
    const long rssBefore = RssKb();
    const uint64_t storedBefore = diagnostics.counters().counts().repliesStored;
    rig.sim().clearWireLog();
    QTest::qWait(kRunMs);
    const long rssAfter = RssKb();
    rig.line().pollTimer()->stop();
    stop = true;
    chatter.join();
    std::vector<Clock::time_point> reads;
    for (const sim::WireEntry &e : rig.sim().wireLog())
        if (e.direction == sim::Direction::Received)
            reads.push_back(e.time);
    const int64_t longestMs = LongestGapMs(reads);
    const tc::LineCounts &counts = diagnostics.counters().counts();
    const uint64_t stored = counts.repliesStored - storedBefore;
    std::printf("[ figures  ] chatter every 105 ms: station 1 got %zu reads in %d ms, longest "
                "gap %lld ms, %llu replies stored, %llu stray chunks, memory %+ld kB\n",
                reads.size(), kRunMs, static_cast<long long>(longestMs),
                static_cast<unsigned long long>(stored),
                static_cast<unsigned long long>(counts.strayChunks), rssAfter - rssBefore);
    EXPECT_GE(reads.size(), size_t(kRunMs / 500 - 2));
    EXPECT_LE(longestMs, 1000);
    // A reply of station 2 may fall between a read and its answer and spoil that read; most
    // answers come through.
    EXPECT_GE(stored * 10, reads.size() * 8);
    EXPECT_LT(rssAfter - rssBefore, 8 * 1024);
    EXPECT_EQ(diagnostics.currentHint(), tc::LineHintText(tc::LineHint::Streaming));
}

} // namespace
