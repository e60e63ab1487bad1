// The connection wizard's scan against the simulator over a pseudo-terminal, the simulator
// modelling the line: it reads the baud rate the scan set on the pseudo-terminal and is told
// the scan's format (a pseudo-terminal carries no parity), so a wrong setting gets what a real
// line would give. A pseudo-terminal carries the bytes at once whatever the baud rate: a
// silent probe costs its wait (find/probe_timing.h), which is what the figures measure.
//
// FullSweep: the default scope (4 baud rates, 3 formats, stations 1-247, the panel at 9600
// 8_N_2 station 1), going on after a find; device 0: nobody answers; device 1: a controller at
// 38400 8_O_1 station 247, the last setting and station the plan tries. Reported against the
// line's floor: every probe's wire time and the turnaround floor (ScanPlan::floorUs).
// StationOne: a controller at station 1 at each setting, the scan stopping at the find.
#include "core_bench_main.h"
#include "find/scan_engine.h"
#include "serial/line_format.h"
#include "sim/pty_link.h"
#include "sim/rtu_server.h"

#include <QElapsedTimer>
#include <QEventLoop>

#include <atomic>
#include <benchmark/benchmark.h>
#include <unistd.h>

namespace {

struct ScanRun {
    double seconds = 0;
    int probes = 0;
    int found = 0;
    double floorSeconds = 0;
};

ScanRun RunScan(bool device, uint32_t baud, int format, uint8_t station, bool stopAtFind) {
    sim::ServerOptions options;
    options.tickMs = 60000;
    options.baud = baud;
    options.format = tc::FormatText(format).toStdString();
    options.station = station;
    sim::RtuServer server(options);
    sim::PtyLink link;
    std::atomic<int> scanFormat{0};
    server.setMasterLine([&]() -> std::optional<sim::LineSide> {
        return sim::LineSide{link.slaveBaud(), tc::FormatText(scanFormat).toStdString()};
    });
    if (!device) {
        sim::FaultSettings f;
        f.silent = true;
        server.setFaults(f);
    }
    const std::string path = "/tmp/tcscan-bench-" + std::to_string(::getpid()) + "/tty";
    ScanRun run;
    if (!link.open() || !link.linkAt(path) || !server.start(link.masterFd()))
        return run;
    tc::ScanScope scope;
    scope.ports = QStringList{QString::fromStdString(path)};
    scope.bauds.assign(std::begin(tc::kListedBaudRates), std::end(tc::kListedBaudRates));
    scope.formats = {0, 1, 2};
    scope.firstStation = 1;
    scope.lastStation = 247;
    scope.lastBaud = 9600;
    scope.lastFormat = 0;
    scope.usedStation = 1;
    tc::ScanEngine engine;
    engine.setStopAtFirstFind(stopAtFind);
    QObject::connect(&engine, &tc::ScanEngine::probeSent, &engine,
                     [&scanFormat](const tc::ScanSetting &s, uint8_t) { scanFormat = s.format; });
    QEventLoop loop;
    QObject::connect(&engine, &tc::ScanEngine::finished, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    engine.start(scope);
    run.floorSeconds = static_cast<double>(engine.floorUs()) / 1e6;
    loop.exec();
    run.seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    run.probes = engine.probesDone();
    run.found = engine.tally().controllers;
    server.stop();
    link.close();
    return run;
}

void BM_FullSweep(benchmark::State &state) {
    const bool device = state.range(0) != 0;
    ScanRun run;
    for (auto _ : state) {
        run = RunScan(device, 38400, 2, 247, false);
        state.SetIterationTime(run.seconds);
    }
    if (run.probes == 0) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    state.counters["probes"] = run.probes;
    state.counters["found"] = run.found;
    state.counters["floor_s"] = run.floorSeconds;
    state.counters["of_floor"] = run.seconds / run.floorSeconds;
    state.counters["ms_per_probe"] = 1000.0 * run.seconds / run.probes;
}
BENCHMARK(BM_FullSweep)
    ->ArgNames({"device"})
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

void BM_StationOne(benchmark::State &state) {
    const auto baud = static_cast<uint32_t>(state.range(0));
    const int format = static_cast<int>(state.range(1));
    ScanRun run;
    for (auto _ : state) {
        run = RunScan(true, baud, format, 1, true);
        state.SetIterationTime(run.seconds);
    }
    state.counters["probes"] = run.probes;
    state.counters["found"] = run.found;
}
BENCHMARK(BM_StationOne)
    ->ArgNames({
        "baud", "format"
})
    ->ArgsProduct({{4800, 9600, 19200, 38400}, {0, 1, 2}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return RunWithCoreApplication(argc, argv); }
