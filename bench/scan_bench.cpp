// Probes a second of the connection wizard's scan against the simulator over a
// pseudo-terminal, on one line setting, and the time of a station sweep. The controller sits at
// station 1, so the sweep is one answered probe and silent ones after it, as a real sweep is.
// A pseudo-terminal carries the bytes at once whatever the baud rate: the baud rate sets the
// probe timeout (find/probe_timing.h), which is what a silent probe costs.
#include "core_bench_main.h"
#include "find/scan_engine.h"
#include "sim/pty_link.h"
#include "sim/rtu_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <benchmark/benchmark.h>

#include <unistd.h>

namespace {

void BM_ScanSweep(benchmark::State &state) {
    const auto baud = static_cast<uint32_t>(state.range(0));
    const int stations = static_cast<int>(state.range(1));
    sim::ServerOptions options;
    options.tickMs = 60000;
    options.baud = baud;
    sim::RtuServer server(options);
    sim::PtyLink link;
    const std::string path = "/tmp/tcscan-bench-" + std::to_string(::getpid()) + "/tty";
    if (!link.open() || !link.linkAt(path) || !server.start(link.masterFd())) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    tc::ScanScope scope;
    scope.ports = QStringList{QString::fromStdString(path)};
    scope.bauds = {baud};
    scope.formats = {0};
    scope.firstStation = 1;
    scope.lastStation = stations;
    scope.lastBaud = baud;
    int probes = 0;
    double seconds = 0;
    for (auto _ : state) {
        tc::ScanEngine engine;
        engine.setStopAtFirstFind(false);
        QEventLoop loop;
        QObject::connect(&engine, &tc::ScanEngine::finished, &loop, &QEventLoop::quit);
        QElapsedTimer clock;
        clock.start();
        engine.start(scope);
        loop.exec();
        seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        probes = engine.probesDone();
        state.SetIterationTime(seconds);
    }
    server.stop();
    link.close();
    state.counters["probes"] = probes;
    state.counters["probes_per_s"] = probes / seconds;
    state.counters["sweep_247_s"] = 247.0 / (probes / seconds);
}
BENCHMARK(BM_ScanSweep)
    ->ArgNames({"baud", "stations"})
    ->Args({9600, 40})
    ->Args({38400, 40})
    ->Args({9600, 247})
    ->Args({38400, 247})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv) { return RunWithCoreApplication(argc, argv); }
