// Round trip of a read request to the delivered 45-byte reply over a pseudo-terminal, and the
// CPU a process spends holding a port open and idle.
#include "core_bench_main.h"
#include "modbus/frames.h"
#include "process_figures.h"
#include "round_trips.h"
#include "serial/line_clock.h"
#include "serial/serial_adapter.h"
#include "support/pty_fixture.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <poll.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Answers every 8-byte request at once with a 45-byte reply, like a quick controller.
class EchoPeer {
  public:
    explicit EchoPeer(int masterFd) : m_fd(masterFd), m_thread([this] { run(); }) {}
    // The join waits for run() to see the flag, at most about one 20 ms poll timeout when the line
    // is quiet.
    ~EchoPeer() {
        m_stop = true;
        m_thread.join();
    }

  private:
    void run() {
        QByteArray pending;
        const QByteArray reply(45, '\x5A');
        while (!m_stop) {
            pollfd p{m_fd, POLLIN, 0};
            // The timeout brings an idle thread back to the m_stop check; a poll without end would
            // leave the destructor's join hanging.
            if (::poll(&p, 1, 20) <= 0)
                continue;
            char buf[256];
            const ssize_t n = ::read(m_fd, buf, sizeof buf);
            if (n <= 0)
                continue;
            pending.append(buf, n);
            // A read may bring part of a request or several, so bytes are counted across reads:
            // with 11 pending, one reply goes out and 3 bytes wait for the next read. The content
            // is not looked at.
            while (pending.size() >= 8) {
                pending.remove(0, 8);
                if (::write(m_fd, reply.constData(), size_t(reply.size())) != reply.size())
                    return;
            }
        }
    }

    int m_fd;
    std::atomic<bool> m_stop{false};
    // Declared last because members are initialised in this order: the thread starts in the
    // constructor and uses m_fd and m_stop at once.
    std::thread m_thread;
};

void BM_ReadRequestToDeliveredReply(benchmark::State &state) {
    tc::test::PtyPair pty;
    tc::SerialAdapter adapter;
    adapter.setCommName(pty.slavePath());
    if (!pty.ok() || adapter.open() != tc::OpenError::None) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    // Declared after pty, so it is destroyed first and its thread has ended before the
    // descriptor's owner goes.
    EchoPeer peer(pty.masterFd());
    const std::vector<double> ms = bench::ReadRoundTripsMs(state, adapter);
    // Empty after a failed round trip, which has already marked the benchmark skipped; ms.back()
    // needs at least one value.
    if (ms.empty())
        return;
    // The times come sorted ascending; with 30 of them this is index 15, the upper of the two
    // middle values.
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["worst_ms"] = ms.back();
}
BENCHMARK(BM_ReadRequestToDeliveredReply)
    ->UseManualTime()
    ->Iterations(30)
    ->Unit(benchmark::kMillisecond);

void BM_IdleOpenPortCpu(benchmark::State &state) {
    tc::test::PtyPair pty;
    tc::SerialAdapter adapter;
    adapter.setCommName(pty.slavePath());
    if (!pty.ok() || adapter.open() != tc::OpenError::None) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    constexpr int kIdleMs = 5000;
    double cpu = 0;
    for (auto _ : state) {
        const double before = bench::CpuSeconds();
        QEventLoop loop;
        QTimer::singleShot(kIdleMs, &loop, &QEventLoop::quit);
        loop.exec();
        cpu = bench::CpuSeconds() - before;
    }
    state.counters["cpu_ms_in_5s"] = cpu * 1000.0;
    // CPU seconds over the idle time in seconds: 0.01 s of CPU in 5 s gives 0.2 percent.
    state.counters["cpu_percent"] = cpu * 100.0 / (kIdleMs / 1000.0);
}
BENCHMARK(BM_IdleOpenPortCpu)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return RunWithCoreApplication(argc, argv); }
