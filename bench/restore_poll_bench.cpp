// A restore of 31 items written back to the controller simulator at 9600 baud while the panel
// polls it, set up as the panel runs: the panel core with the real serial adapter on one side
// of a pseudo-terminal pair, the simulator on the other, the port open, 通讯 ticked, station 1
// and the 500 ms poll timer running. The figures are what the operator sees meanwhile:
//   poll_gap_max_s      the longest gap between two poll reads handed to the line (lineUs of
//                       the frame-sent facts of purpose Poll) over the restore;
//                       poll_gap_before_s the longest within the 1.5 s of polling before it
//   sim_block_gap_max_s the longest gap between two reads of a whole polled block that the
//                       simulator received over the restore (the restore's own comparison
//                       reads ask for the same three blocks and count here too)
//   restore_s           start of the restore to its end
//   requests_per_s      requests the simulator received during the restore, every purpose
//   job_requests        of those, the ones that were not poll reads (the restore's reads,
//                       writes and read-backs)
#include "core/panel_core.h"
#include "core_bench_main.h"
#include "params/parameter_reader.h"
#include "params/parameter_restore.h"
#include "params/register_layout.h"
#include "polled_line.h"
#include "serial/line_clock.h"
#include "serial/serial_adapter.h"
#include "sim/pty_link.h"
#include "sim/rtu_server.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

namespace {

constexpr int kRestoreItems = 31;
constexpr int kRestoreGiveUpMs = 180000;

// Runs the event loop (sleeping between events, as the panel does) until pred holds, looked
// at every 10 ms, or ms passed; whether it holds.
bool RunEventsUntil(const std::function<bool()> &pred, int ms) {
    QEventLoop loop;
    QTimer look;
    look.setInterval(10);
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

void RunEventsFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

int64_t WireUs(const sim::WireEntry &e) {
    using namespace std::chrono;
    return duration_cast<microseconds>(e.time.time_since_epoch()).count();
}

bool IsBlockRead(const sim::WireEntry &e) {
    if (e.direction != sim::Direction::Received || e.bytes.size() != 8 || e.bytes[1] != 0x03)
        return false;
    const int first = e.bytes[2] << 8 | e.bytes[3];
    const int count = e.bytes[4] << 8 | e.bytes[5];
    return count == tc::kBlockRegisters &&
           std::find(std::begin(tc::kBlockFirstRegister), std::end(tc::kBlockFirstRegister),
                     first) != std::end(tc::kBlockFirstRegister);
}

// The longest gap between two neighbouring times of sorted: of the gaps that overlap
// [fromUs, toUs], or (within) of those that lie inside it.
double LongestGapSeconds(const std::vector<int64_t> &sorted, int64_t fromUs, int64_t toUs,
                         bool within = false) {
    int64_t longest = 0;
    for (size_t i = 0; i + 1 < sorted.size(); ++i) {
        const bool counts = within ? sorted[i] >= fromUs && sorted[i + 1] <= toUs
                                   : sorted[i + 1] > fromUs && sorted[i] < toUs;
        if (counts)
            longest = std::max(longest, sorted[i + 1] - sorted[i]);
    }
    return static_cast<double>(longest) / 1e6;
}

// The items a restore writes and verifies with the built-in layout, in the layout's order:
// set values and alarms, the range and offset, the program's segments. CURR is left out: the
// simulator shows the heater current there, made from the output, so a write does not stay.
std::vector<const tc::LayoutItem *> RestorableItems(const tc::RegisterLayout &layout) {
    std::vector<const tc::LayoutItem *> out;
    for (const tc::LayoutItem &l : layout.items())
        if (l.item->group != tc::RestoreGroup::Never && layout.restoreRefusal(l).isEmpty() &&
            l.name() != QLatin1String("CURR"))
            out.push_back(&l);
    return out;
}

void BM_RestoreWhilePolling(benchmark::State &state) {
    sim::ServerOptions options;
    options.baud = 9600;
    bench::PolledLine polled;
    if (!polled.open(state, options))
        return;
    sim::RtuServer &server = polled.server();
    tc::PanelCore &core = polled.core();
    tc::LineMaster &line = core.line();
    std::vector<int64_t> pollUs; // every poll read handed to the line
    QObject::connect(&core, &tc::PanelCore::frameSent, [&](const tc::FrameSentEvent &e) {
        if (e.purpose == tc::RequestPurpose::Poll)
            pollUs.push_back(e.lineUs);
    });
    line.pollTimer()->start();
    RunEventsFor(2000); // a full poll cycle: the decimal point is known

    // The file: the controller's set as a backup reads it, 31 restorable items changed.
    const tc::RegisterLayout layout;
    tc::ParameterReader reader(line, layout);
    bool read = false;
    bool readOk = false;
    QObject::connect(&reader, &tc::ParameterReader::finished, [&](bool ok, const QString &) {
        read = true;
        readOk = ok;
    });
    reader.start();
    if (!RunEventsUntil([&] { return read; }, 20000) || !readOk) {
        state.SkipWithError("the backup before the restore did not finish");
        return;
    }
    tc::ParameterSet file = reader.set();
    const std::vector<const tc::LayoutItem *> restorable = RestorableItems(layout);
    if (static_cast<int>(restorable.size()) < kRestoreItems) {
        state.SkipWithError("fewer than 31 restorable items in the layout");
        return;
    }
    for (int i = 0; i < kRestoreItems; ++i)
        for (tc::ParameterEntry &e : file.entries)
            if (e.name == restorable[static_cast<size_t>(i)]->name())
                e.raw = static_cast<uint16_t>(e.raw + 1);

    tc::ParameterRestore restore(line, layout, nullptr);
    bool ended = false;
    int64_t endUs = 0;
    tc::ParameterRestore::Ending ending{};
    QString endText;
    QObject::connect(&restore, &tc::ParameterRestore::finished,
                     [&](tc::ParameterRestore::Ending e, const QString &text) {
                         endUs = tc::LineClockUs();
                         ended = true;
                         ending = e;
                         endText = text;
                     });
    tc::ParameterRestore::Options restoreOptions;
    restoreOptions.fileName = QStringLiteral("bench.json");
    server.clearWireLog();
    const int64_t idleFromUs = tc::LineClockUs();
    RunEventsFor(1500); // the poll alone again after the backup

    int64_t startUs = 0;
    for (auto _ : state) {
        startUs = tc::LineClockUs();
        restore.start(file, restoreOptions);
        if (!RunEventsUntil([&] { return ended; }, kRestoreGiveUpMs)) {
            state.SkipWithError("the restore did not end");
            return;
        }
    }
    RunEventsFor(1500); // the first poll reads after the restore close its last gap

    const double restoreSeconds = static_cast<double>(endUs - startUs) / 1e6;
    std::vector<int64_t> blockUs;
    int onLine = 0;
    for (const sim::WireEntry &e : server.wireLog()) {
        if (e.direction != sim::Direction::Received)
            continue;
        const int64_t us = WireUs(e);
        if (us >= startUs && us <= endUs)
            ++onLine;
        if (IsBlockRead(e))
            blockUs.push_back(us);
    }
    const auto pollsDuring = std::count_if(
        pollUs.begin(), pollUs.end(), [&](int64_t us) { return us >= startUs && us <= endUs; });
    int ok = 0;
    for (const auto &r : restore.results())
        ok += r.ok ? 1 : 0;

    state.counters["poll_gap_max_s"] = LongestGapSeconds(pollUs, startUs, endUs);
    state.counters["poll_gap_before_s"] = LongestGapSeconds(pollUs, idleFromUs, startUs, true);
    state.counters["sim_block_gap_max_s"] = LongestGapSeconds(blockUs, startUs, endUs);
    state.counters["restore_s"] = restoreSeconds;
    state.counters["requests_per_s"] = onLine / restoreSeconds;
    state.counters["job_requests"] = static_cast<double>(onLine - pollsDuring);
    state.counters["poll_reads"] = static_cast<double>(pollsDuring);
    state.counters["items_planned"] = restore.planned();
    state.counters["items_ok"] = ok;
    std::fprintf(stderr, "restore ended %s: %s\n",
                 ending == tc::ParameterRestore::Ending::Done ? "Done" : "not done",
                 endText.toUtf8().constData());
    for (const auto &r : restore.results())
        if (!r.ok)
            std::fprintf(stderr, "  %s: %s\n", r.name.toUtf8().constData(),
                         r.text.toUtf8().constData());
    if (ending != tc::ParameterRestore::Ending::Done || restore.planned() != kRestoreItems ||
        ok != kRestoreItems) {
        std::fprintf(stderr, "the restore did not write and confirm all 31 items\n");
        state.SetLabel("restore incomplete");
    }

    line.pollTimer()->stop();
}
BENCHMARK(BM_RestoreWhilePolling)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv) { return RunWithCoreApplication(argc, argv); }
