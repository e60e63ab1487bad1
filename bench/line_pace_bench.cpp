// The line at the wire's pace: the panel core with the real serial adapter on one side of a
// pseudo-terminal pair and the simulator on the other answering at the line's real timing
// (each reply leaves when its last byte would have arrived at 9600 baud, 11 bits a character,
// after a 5 ms turnaround), the port open, 通讯 ticked, station 1 polled by the panel's 500 ms
// timer. Each benchmark runs one job beside the poll.
//
// The line's floor for a request is what the wire alone and the controller need for it: the
// request's wire time, its silence, the turnaround, the answer's wire time and its silence. A
// read of 20 registers: 9.17 + 4.01 + 5 + 51.56 + 4.01 = 73.8 ms (13.6 a second).
//
// Figures, over the run:
//   refresh_s / refresh_max_s  the mean and longest time between two readings of one overview
//                              station's values (block 0), over every station but the panel's
//   requests_per_s     every request handed to the line, the panel's and the job's
//   floor_per_s        the line's floor in reads of 20 registers a second
//   poll_per_s         the panel's own reads (2 a second at its 500 ms tick)
//   cpu_percent        the process's CPU time over the run, of one core
//   job_s, floor_s     the job's duration (ten backups one after another, a restore of ten
//                      items, the program window writing eight cells), and the floor of its
//                      own requests
//   poll_gap_max_s     the longest gap between two of the panel's reads handed to the line
//   tick_p50_ms, tick_p99_ms, tick_max_ms
//                      from the poll timer's tick to the panel's read handed to the line
#include "core/panel_core.h"
#include "core_bench_main.h"
#include "line/line_pace.h"
#include "overview/station_poller.h"
#include "params/parameter_reader.h"
#include "params/parameter_restore.h"
#include "params/register_layout.h"
#include "polled_line.h"
#include "process_figures.h"
#include "program/program_table.h"
#include "program/program_writer.h"
#include "serial/line_clock.h"

#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <map>
#include <vector>

namespace {

constexpr uint32_t kBaud = 9600;
constexpr int64_t kTurnaroundUs = 5'000;

sim::ServerOptions RealLine() {
    sim::ServerOptions o;
    o.baud = kBaud;
    o.realTiming = true;
    o.turnaround = std::chrono::microseconds(kTurnaroundUs);
    o.tickMs = 1000;
    return o;
}

int64_t FloorUs(int answerBytes) {
    return tc::WireTimeUs(8, kBaud) + tc::InterFrameSilenceUs(kBaud) + kTurnaroundUs +
           tc::WireTimeUs(answerBytes, kBaud) + tc::InterFrameSilenceUs(kBaud);
}

bool RunEventsUntil(const std::function<bool()> &pred, int ms) {
    QEventLoop loop;
    QTimer look;
    look.setInterval(5);
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (pred())
            loop.quit();
    });
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, &loop, &QEventLoop::quit);
    if (!pred()) {
        look.start();
        giveUp.start(ms);
        loop.exec();
    }
    return pred();
}

// What the line carried: every request handed over, the panel's reads and their latency
// from the tick, and the floor of the job's own requests that ended on the line.
struct LineWatch {
    explicit LineWatch(tc::PanelCore &core) {
        QObject::connect(&core, &tc::PanelCore::frameSent, &scope,
                         [this, &core](const tc::FrameSentEvent &e) {
                             if (!counting)
                                 return;
                             ++requests;
                             if (e.purpose != tc::RequestPurpose::Poll)
                                 return;
                             pollUs.push_back(e.lineUs);
                             const int64_t tickUs = core.line().lastTimerTickUs();
                             if (tickUs > 0 && tickUs != lastTickUs) {
                                 latencyUs.push_back(e.lineUs - tickUs);
                                 lastTickUs = tickUs;
                             }
                         });
        QObject::connect(&core.line(), &tc::LineMaster::requestEnded, &scope,
                         [this](const tc::LineRequest &r, const tc::LineOutcome &o) {
                             if (!counting || tc::IsPanelSource(r.source))
                                 return;
                             if (o.result == tc::RequestResult::Answered ||
                                 o.result == tc::RequestResult::Exception)
                                 jobFloorUs += FloorUs(o.result == tc::RequestResult::Answered
                                                           ? tc::AnswerBytes(r)
                                                           : tc::kExceptionAnswerBytes);
                         });
    }
    void start() {
        counting = true;
        fromUs = tc::LineClockUs();
        cpuFrom = bench::CpuSeconds();
    }
    void stop() {
        counting = false;
        seconds = static_cast<double>(tc::LineClockUs() - fromUs) / 1e6;
        cpu = bench::CpuSeconds() - cpuFrom;
    }
    void report(benchmark::State &state) const {
        state.counters["requests_per_s"] = requests / seconds;
        state.counters["floor_per_s"] = 1e6 / static_cast<double>(FloorUs(45));
        state.counters["poll_per_s"] = static_cast<double>(pollUs.size()) / seconds;
        state.counters["cpu_percent"] = 100 * cpu / seconds;
        int64_t gap = 0;
        for (size_t i = 1; i < pollUs.size(); ++i)
            gap = std::max(gap, pollUs[i] - pollUs[i - 1]);
        state.counters["poll_gap_max_s"] = static_cast<double>(gap) / 1e6;
        std::vector<int64_t> sorted = latencyUs;
        std::sort(sorted.begin(), sorted.end());
        const auto at = [&](double q) {
            if (sorted.empty())
                return 0.0;
            const auto i = static_cast<size_t>(q * static_cast<double>(sorted.size() - 1) + 0.5);
            return static_cast<double>(sorted[i]) / 1000.0;
        };
        state.counters["tick_p50_ms"] = at(0.5);
        state.counters["tick_p99_ms"] = at(0.99);
        state.counters["tick_max_ms"] = at(1.0);
        state.counters["ticks"] = static_cast<double>(sorted.size());
    }

    QObject scope;
    bool counting = false;
    int requests = 0;
    std::vector<int64_t> pollUs, latencyUs;
    int64_t lastTickUs = 0;
    int64_t jobFloorUs = 0;
    int64_t fromUs = 0;
    double cpuFrom = 0, seconds = 1, cpu = 0;
};

// The overview reading stations 2..n beside the panel's poll of station 1 (and, with absent
// set, one more listed station that never answers) for three readings of every station.
void BM_OverviewAtTheWiresPace(benchmark::State &state) {
    const int n = static_cast<int>(state.range(0));
    const bool absent = state.range(1) != 0;
    bench::PolledLine polled;
    if (!polled.open(state, RealLine(), [n](sim::RtuServer &server) {
            for (int s = 2; s <= n; ++s)
                server.addController(static_cast<uint8_t>(s), static_cast<uint32_t>(s));
        }))
        return;
    tc::PanelCore &core = polled.core();
    tc::LineMaster &line = core.line();
    line.pollTimer()->start();
    tc::StationPoller poller(line);
    std::vector<tc::OverviewStation> stations;
    for (int s = 1; s <= n + (absent ? 1 : 0); ++s)
        stations.push_back({static_cast<uint8_t>(s), QStringLiteral("炉 %1").arg(s)});
    poller.setStations(stations);
    QObject::connect(&core, &tc::PanelCore::blockStored, [&](const tc::BlockStoredEvent &e) {
        poller.notePanelBlock(1, e.block, e.image, e.decimalPointKnown);
    });
    std::map<int, std::vector<int64_t>> valuesUs;
    std::vector<int> seen(stations.size(), 0);
    QObject::connect(&poller, &tc::StationPoller::readingChanged, [&](int index) {
        const tc::StationReading &r = poller.readings()[static_cast<size_t>(index)];
        if (index > 0 && r.valueReadings != seen[static_cast<size_t>(index)]) {
            seen[static_cast<size_t>(index)] = r.valueReadings;
            valuesUs[index].push_back(tc::LineClockUs());
        }
    });
    bench::RunEventsFor(2000);
    LineWatch watch(core);
    for (auto _ : state) {
        poller.setPolling(true);
        watch.start();
        RunEventsUntil(
            [&] {
                for (int i = 1; i < n; ++i)
                    if (valuesUs[i].size() < 4)
                        return false;
                return true;
            },
            120'000);
        watch.stop();
        poller.setPolling(false);
    }
    double sum = 0, longest = 0;
    int gaps = 0;
    for (int i = 1; i < n; ++i) {
        const std::vector<int64_t> &t = valuesUs[i];
        for (size_t k = 1; k < t.size(); ++k, ++gaps) {
            const double s = static_cast<double>(t[k] - t[k - 1]) / 1e6;
            sum += s;
            longest = std::max(longest, s);
        }
    }
    state.counters["refresh_s"] = gaps ? sum / gaps : 0;
    state.counters["refresh_max_s"] = longest;
    watch.report(state);
    line.pollTimer()->stop();
}
BENCHMARK(BM_OverviewAtTheWiresPace)
    ->Args({8, 0})
    ->Args({32, 0})
    ->Args({8, 1})
    ->ArgNames({"stations", "absent"})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// Reads the controller's parameter set while the panel polls.
bool Backup(tc::LineMaster &line, const tc::RegisterLayout &layout, tc::ParameterSet *set) {
    tc::ParameterReader reader(line, layout);
    bool ended = false, ok = false;
    QObject::connect(&reader, &tc::ParameterReader::finished, [&](bool good, const QString &) {
        ended = true;
        ok = good;
    });
    reader.start();
    RunEventsUntil([&] { return ended; }, 60'000);
    if (set)
        *set = reader.set();
    return ok;
}

void BM_BackupWhilePolling(benchmark::State &state) {
    bench::PolledLine polled;
    if (!polled.open(state, RealLine()))
        return;
    tc::LineMaster &line = polled.line();
    line.pollTimer()->start();
    bench::RunEventsFor(2000);
    const tc::RegisterLayout layout;
    LineWatch watch(polled.core());
    // Ten backups one after another: a backup is three reads, so where in the tick it starts
    // decides much of its own time; their sum says what the line gives.
    constexpr int kBackups = 10;
    bool ok = true;
    for (auto _ : state) {
        watch.start();
        for (int i = 0; i < kBackups; ++i)
            ok = Backup(line, layout, nullptr) && ok;
        watch.stop();
    }
    if (!ok)
        state.SkipWithError("a backup did not finish");
    state.counters["backups"] = kBackups;
    state.counters["job_s"] = watch.seconds;
    state.counters["floor_s"] = static_cast<double>(watch.jobFloorUs) / 1e6;
    state.counters["job_per_floor"] = watch.seconds * 1e6 / static_cast<double>(watch.jobFloorUs);
    watch.report(state);
    line.pollTimer()->stop();
}
BENCHMARK(BM_BackupWhilePolling)->Iterations(1)->Unit(benchmark::kSecond);

// The items a restore writes and verifies with the built-in layout (CURR left out: the
// simulator shows the heater current there).
std::vector<const tc::LayoutItem *> RestorableItems(const tc::RegisterLayout &layout) {
    std::vector<const tc::LayoutItem *> out;
    for (const tc::LayoutItem &l : layout.items())
        if (l.item->group != tc::RestoreGroup::Never && layout.restoreRefusal(l).isEmpty() &&
            l.name() != QLatin1String("CURR"))
            out.push_back(&l);
    return out;
}

void BM_RestoreTenWhilePolling(benchmark::State &state) {
    bench::PolledLine polled;
    if (!polled.open(state, RealLine()))
        return;
    tc::LineMaster &line = polled.line();
    line.pollTimer()->start();
    bench::RunEventsFor(2000);
    const tc::RegisterLayout layout;
    tc::ParameterSet file;
    if (!Backup(line, layout, &file)) {
        state.SkipWithError("the backup before the restore did not finish");
        return;
    }
    const std::vector<const tc::LayoutItem *> restorable = RestorableItems(layout);
    if (restorable.size() < 10) {
        state.SkipWithError("fewer than ten restorable items");
        return;
    }
    for (size_t i = 0; i < 10; ++i)
        for (tc::ParameterEntry &e : file.entries)
            if (e.name == restorable[i]->name())
                e.raw = static_cast<uint16_t>(e.raw + 1);
    tc::ParameterRestore restore(line, layout, nullptr);
    bool ended = false;
    QObject::connect(&restore, &tc::ParameterRestore::finished,
                     [&](tc::ParameterRestore::Ending, const QString &) { ended = true; });
    tc::ParameterRestore::Options options;
    options.fileName = QStringLiteral("bench.json");
    bench::RunEventsFor(1000);
    LineWatch watch(polled.core());
    for (auto _ : state) {
        watch.start();
        restore.start(file, options);
        RunEventsUntil([&] { return ended; }, 60'000);
        watch.stop();
    }
    int ok = 0;
    for (const auto &r : restore.results())
        ok += r.ok ? 1 : 0;
    state.counters["items_ok"] = ok;
    state.counters["job_s"] = watch.seconds;
    state.counters["floor_s"] = static_cast<double>(watch.jobFloorUs) / 1e6;
    state.counters["job_per_floor"] = watch.seconds * 1e6 / static_cast<double>(watch.jobFloorUs);
    watch.report(state);
    line.pollTimer()->stop();
}
BENCHMARK(BM_RestoreTenWhilePolling)->Iterations(1)->Unit(benchmark::kSecond);

// The program window writing the T of all eight segments (each a write and a read of its
// register) while the panel polls.
void BM_ProgramWriteWhilePolling(benchmark::State &state) {
    bench::PolledLine polled;
    if (!polled.open(state, RealLine()))
        return;
    tc::LineMaster &line = polled.line();
    line.pollTimer()->start();
    bench::RunEventsFor(2000);
    std::vector<tc::CellWrite> cells;
    for (int segment = 1; segment <= 8; ++segment) {
        const int cell = tc::CellOf(segment, tc::ProgramField::T);
        const uint16_t before = polled.server().registerValue(tc::CellRegister(cell));
        cells.push_back({cell, static_cast<uint16_t>(before + 5), static_cast<int16_t>(before)});
    }
    tc::ProgramWriter writer(&line);
    bool ended = false, all = false;
    QObject::connect(&writer, &tc::ProgramWriter::finished, [&](bool ok) {
        ended = true;
        all = ok;
    });
    LineWatch watch(polled.core());
    for (auto _ : state) {
        watch.start();
        writer.start(cells, polled.core().state().RegisterImage.DecimalPoint);
        RunEventsUntil([&] { return ended; }, 60'000);
        watch.stop();
    }
    if (!all)
        state.SkipWithError("the program write did not finish");
    state.counters["job_s"] = watch.seconds;
    state.counters["floor_s"] = static_cast<double>(watch.jobFloorUs) / 1e6;
    state.counters["job_per_floor"] = watch.seconds * 1e6 / static_cast<double>(watch.jobFloorUs);
    watch.report(state);
    line.pollTimer()->stop();
}
BENCHMARK(BM_ProgramWriteWhilePolling)->Iterations(1)->Unit(benchmark::kSecond);

// The panel alone: its tick-to-request latency with no job at all, over 20 s.
void BM_PollAlone(benchmark::State &state) {
    bench::PolledLine polled;
    if (!polled.open(state, RealLine()))
        return;
    tc::LineMaster &line = polled.line();
    line.pollTimer()->start();
    bench::RunEventsFor(1000);
    LineWatch watch(polled.core());
    for (auto _ : state) {
        watch.start();
        bench::RunEventsFor(20'000);
        watch.stop();
    }
    watch.report(state);
    line.pollTimer()->stop();
}
BENCHMARK(BM_PollAlone)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv) { return RunWithCoreApplication(argc, argv); }
