// The station overview polling n stations at 9600 baud through the panel's line master, set
// up as the panel runs: the panel core with the real serial adapter on one side of a
// pseudo-terminal pair, the simulator with controllers at stations 1..n on the other, the port
// open, 通讯 ticked, station 1 polled by the panel's 500 ms timer, the overview's window open
// (offscreen) with every station listed, each station's record written to a file of its own
// in a temporary folder as the panel writes it. Runs two whole rounds of the overview. Figures:
//   refresh_s         mean time between two readings of the same station's values (block 0
//                     of a round that read block 2 first), over stations 2..n
//   requests_per_s    every request the simulator received (the panel's and the overview's)
//   floor_per_s       what the wire alone would allow at 9600 baud: one read of 20
//                     registers is 8 + 45 bytes of 11 bits plus two 3.5-character silences
//   poll_per_s        the panel's own reads, which should stay at 2 a second
//   cpu_percent       the process's CPU time over the run, of one core
//   record_rows       rows written to the stations' record files over the run
#include "core/panel_core.h"
#include "overview/overview_window.h"
#include "overview/station_services.h"
#include "polled_line.h"
#include "process_figures.h"
#include "record/station_recorders.h"
#include "serial/line_clock.h"
#include "serial/serial_adapter.h"
#include "sim/pty_link.h"
#include "sim/rtu_server.h"
#include "widgets_bench_main.h"

#include <QTemporaryDir>
#include <map>
#include <vector>

namespace {

constexpr double kBaud = 9600;
constexpr double kReadBytes = 8 + 5 + 2 * 20;

void BM_OverviewRounds(benchmark::State &state) {
    const int n = static_cast<int>(state.range(0));
    sim::ServerOptions options;
    options.baud = 9600;
    bench::PolledLine polled;
    const bool open = polled.open(state, options, [n](sim::RtuServer &server) {
        for (int s = 2; s <= n; ++s)
            server.addController(static_cast<uint8_t>(s), static_cast<uint32_t>(s));
    });
    if (!open)
        return;
    tc::PanelCore &core = polled.core();
    tc::LineMaster &line = core.line();
    line.pollTimer()->start();

    tc::StationPoller poller(line);
    std::vector<tc::OverviewStation> stations;
    for (int s = 1; s <= n; ++s)
        stations.push_back({static_cast<uint8_t>(s), QStringLiteral("炉 %1").arg(s)});
    poller.setStations(stations);
    tc::OverviewWindow window(poller, [&line] { return line.station(); });
    window.show();
    QTemporaryDir recordFolder;
    tc::StationRecorders records;
    records.setFolder(recordFolder.path());
    tc::StationRecordFeed feed(poller, records);
    QObject::connect(&core, &tc::PanelCore::blockStored, [&](const tc::BlockStoredEvent &e) {
        poller.notePanelBlock(1, e.block, e.image, e.decimalPointKnown);
    });

    std::map<int, std::vector<int64_t>> valuesUs; // station index: each new reading of block 0
    std::vector<int> seen(static_cast<size_t>(n), 0);
    QObject::connect(&poller, &tc::StationPoller::readingChanged, [&](int index) {
        const tc::StationReading &r = poller.readings()[static_cast<size_t>(index)];
        if (index > 0 && r.valueReadings != seen[static_cast<size_t>(index)]) {
            seen[static_cast<size_t>(index)] = r.valueReadings;
            valuesUs[index].push_back(tc::LineClockUs());
        }
    });
    int requests = 0, polls = 0;
    QObject::connect(&core, &tc::PanelCore::frameSent, [&](const tc::FrameSentEvent &e) {
        ++requests;
        polls += e.purpose == tc::RequestPurpose::Poll ? 1 : 0;
    });

    double seconds = 0, cpu = 0;
    for (auto _ : state) {
        const int64_t fromUs = tc::LineClockUs();
        const double cpuFrom = bench::CpuSeconds();
        requests = polls = 0;
        poller.setPolling(true);
        // Two whole rounds after the first: three readings of the last station.
        const auto done = [&] { return valuesUs[n - 1].size() >= 3; };
        while (!done() && tc::LineClockUs() - fromUs < 600'000'000)
            bench::RunEventsFor(50);
        poller.setPolling(false);
        seconds = static_cast<double>(tc::LineClockUs() - fromUs) / 1e6;
        cpu = bench::CpuSeconds() - cpuFrom;
    }
    double sum = 0;
    int gaps = 0;
    for (const auto &[index, times] : valuesUs)
        for (size_t i = 1; i < times.size(); ++i, ++gaps)
            sum += static_cast<double>(times[i] - times[i - 1]) / 1e6;
    const double floorSeconds = kReadBytes * 11 / kBaud + 2 * 3.5 * 11 / kBaud;
    state.counters["refresh_s"] = gaps ? sum / gaps : 0;
    state.counters["requests_per_s"] = requests / seconds;
    state.counters["floor_per_s"] = 1 / floorSeconds;
    state.counters["poll_per_s"] = polls / seconds;
    state.counters["cpu_percent"] = 100 * cpu / seconds;
    int64_t rows = 0;
    for (const uint8_t station : records.stations())
        rows += records.recorder(station)->rowsWritten();
    state.counters["record_rows"] = static_cast<double>(rows);
    line.pollTimer()->stop();
}
BENCHMARK(BM_OverviewRounds)->Arg(8)->Arg(32)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv) {
    UseOffscreenUnlessChosen();
    return RunWithApplication(argc, argv);
}
