// Round trip of a read of 20 registers to the delivered 45-byte reply, and the panel process's
// CPU per request, over the local pseudo-terminal and over loopback TCP through ser2net to the
// same simulator. tcsim and ser2net run as processes of their own, so the CPU measured is the
// link's alone.
#include "core_bench_main.h"
#include "modbus/frames.h"
#include "net/port_link.h"
#include "process_figures.h"
#include "round_trips.h"
#include "serial/line_clock.h"
#include "tests/net/ser2net_fixture.h"

#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

enum class Via { LocalPty, RawTcp, Rfc2217 };

void BM_ReadRoundTrip(benchmark::State &state) {
    const Via via = Via(state.range(0));
    QTemporaryDir dir;
    const QString link = dir.path() + QStringLiteral("/ttyTC0");
    QProcess sim;
    sim.start(QStringLiteral(TC_TCSIM_PATH), {QStringLiteral("--link"), link});
    if (!sim.waitForReadyRead(5000)) {
        state.SkipWithError("tcsim did not start");
        return;
    }
    Ser2Net server;
    QString name = link;
    if (via != Via::LocalPty) {
        if (!server.start(link, via == Via::RawTcp ? Ser2Net::Mode::Raw : Ser2Net::Mode::Rfc2217)) {
            state.SkipWithError("ser2net did not start");
            return;
        }
        name = server.address();
    }
    tc::PortLink port;
    port.setCommName(name);
    if (port.open() != tc::OpenError::None) {
        state.SkipWithError("link did not open");
        return;
    }
    const double cpuBefore = bench::CpuSeconds();
    const std::vector<double> ms = bench::ReadRoundTripsMs(state, port);
    if (ms.empty())
        return;
    const double cpu = bench::CpuSeconds() - cpuBefore;
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p95_ms"] = ms[ms.size() * 95 / 100];
    state.counters["worst_ms"] = ms.back();
    state.counters["cpu_ms_per_request"] = cpu * 1000.0 / double(ms.size());
    port.close();
    sim.terminate();
    sim.waitForFinished(2000);
}
BENCHMARK(BM_ReadRoundTrip)
    ->ArgName("via_pty0_tcp1_rfc2217_2")
    ->Arg(int(Via::LocalPty))
    ->Arg(int(Via::RawTcp))
    ->Arg(int(Via::Rfc2217))
    ->UseManualTime()
    ->Iterations(30)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return RunWithCoreApplication(argc, argv); }
