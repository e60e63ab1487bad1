// A backup of every readable item, and a restore of ten items, against the controller
// simulator (a separate tcsim process) at 9600 baud, through a line master with the line's own
// pauses: the time from the start to the end, the requests it took, the CPU this process spent
// meanwhile, and the line's floor: every byte of every request and its answer at the
// character time (8 data bits, no parity, 2 stop bits and the start bit: 11 bits, 1.146 ms a
// character at 9600 baud). A read of 20 registers is 8 + 45 characters, 60.7 ms; a write and
// its echo 16, 18.3 ms; a read back of one register 8 + 7, 17.2 ms. The figure is bounded by
// the panel's pauses (each answer ends after 100 ms of silence and is held 200 ms), not by
// the panel's work.
#include "core_bench_main.h"
#include "line/line_master.h"
#include "params/parameter_reader.h"
#include "params/parameter_restore.h"
#include "params/register_layout.h"
#include "process_figures.h"
#include "serial/serial_adapter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <memory>
#include <string>

namespace {

using bench::CpuSeconds;
using bench::RunEventsFor;

constexpr double kCharacterMs = 11.0 * 1000.0 / 9600.0;

// The characters of a request and its answer on the line.
int LineCharacters(const tc::LineRequest &r) {
    return r.kind == tc::RequestKind::Write ? 8 + 8 : 8 + 5 + 2 * r.count;
}

// The simulator at 9600 baud on a link of dir, and a line master on it.
struct BenchLine {
    QProcess sim;
    tc::SerialAdapter adapter;
    std::unique_ptr<tc::LineMaster> line;
    int characters = 0; // since the last clear
    int requests = 0;

    bool open(const QString &link, benchmark::State &state) {
        sim.start(
            QStringLiteral(TC_TCSIM_PATH),
            {QStringLiteral("--link"), link, QStringLiteral("--baud"), QStringLiteral("9600")});
        if (!sim.waitForReadyRead(5000)) {
            state.SkipWithError("tcsim did not start");
            return false;
        }
        adapter.setCommName(link);
        adapter.setBaudRate(9600);
        if (adapter.open() != tc::OpenError::None) {
            state.SkipWithError("port did not open");
            return false;
        }
        line = std::make_unique<tc::LineMaster>(&adapter);
        line->listenToLink();
        line->setStation(1);
        line->setCommunication(true);
        QObject::connect(line.get(), &tc::LineMaster::requestSent,
                         [this](const tc::LineRequest &r, const tc::RequestFrame &, int64_t) {
                             characters += LineCharacters(r);
                             ++requests;
                         });
        RunEventsFor(300); // the port settles
        return true;
    }
    ~BenchLine() {
        line.reset();
        adapter.close();
        sim.terminate();
        sim.waitForFinished(5000);
    }
};

// Runs loop until it quits or 60 s pass.
void RunUntilQuit(QEventLoop &loop) {
    QTimer giveUp; // a controller that stops answering
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, &loop, &QEventLoop::quit);
    giveUp.start(60000);
    loop.exec();
}

// Ten items of the file moved from the controller's, by +1 and back again at each iteration,
// so that every restore writes and reads back ten items.
constexpr const char *kRestored[] = {"AL1", "AL2",  "AL3",  "P1",   "I1",
                                     "D1",  "CYT1", "ATVL", "HYS1", "SV"};

void BM_RestoreTenItems(benchmark::State &state) {
    QTemporaryDir dir;
    BenchLine bench;
    if (!bench.open(dir.path() + QStringLiteral("/ttyTC0"), state))
        return;
    const tc::RegisterLayout layout;
    tc::ParameterReader reader(*bench.line, layout);
    QEventLoop loop;
    bool read = false;
    QObject::connect(&reader, &tc::ParameterReader::finished, &loop, [&](bool o, const QString &) {
        read = o;
        loop.quit();
    });
    reader.start();
    RunUntilQuit(loop);
    if (!read) {
        state.SkipWithError("the controller could not be read");
        return;
    }
    const tc::ParameterSet original = reader.set();
    tc::ParameterSet moved = original;
    for (tc::ParameterEntry &e : moved.entries)
        for (const char *name : kRestored)
            if (e.name == QLatin1String(name))
                e.raw = static_cast<uint16_t>(e.raw + 1);

    tc::ParameterRestore restore(*bench.line, layout, nullptr);
    tc::ParameterRestore::Ending ending{};
    QString text;
    QObject::connect(&restore, &tc::ParameterRestore::finished, &loop,
                     [&](tc::ParameterRestore::Ending e, const QString &t) {
                         ending = e;
                         text = t;
                         loop.quit();
                     });
    double cpu = 0, floorMs = 0;
    int requests = 0, iteration = 0;
    for (auto _ : state) {
        bench.characters = 0;
        bench.requests = 0;
        const double cpu0 = CpuSeconds();
        QElapsedTimer wall;
        wall.start();
        restore.start(iteration++ % 2 == 0 ? moved : original, {});
        RunUntilQuit(loop);
        state.SetIterationTime(wall.nsecsElapsed() / 1e9);
        cpu += CpuSeconds() - cpu0;
        floorMs += bench.characters * kCharacterMs;
        requests += bench.requests;
        if (ending != tc::ParameterRestore::Ending::Done || restore.written() != 10) {
            const std::string why = "the restore did not write ten items: " + text.toStdString();
            state.SkipWithError(why.c_str());
            break;
        }
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["items"] = 10;
    state.counters["requests"] = requests / n;
    state.counters["floor_ms"] = floorMs / n;
    state.counters["cpu_ms"] = 1000.0 * cpu / n;
}
BENCHMARK(BM_RestoreTenItems)->Iterations(4)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_BackupEveryItem(benchmark::State &state) {
    QTemporaryDir dir;
    const QString link = dir.path() + QStringLiteral("/ttyTC0");
    QProcess sim;
    sim.start(QStringLiteral(TC_TCSIM_PATH),
              {QStringLiteral("--link"), link, QStringLiteral("--baud"), QStringLiteral("9600")});
    if (!sim.waitForReadyRead(5000)) {
        state.SkipWithError("tcsim did not start");
        return;
    }
    tc::SerialAdapter adapter;
    adapter.setCommName(link);
    adapter.setBaudRate(9600);
    if (adapter.open() != tc::OpenError::None) {
        state.SkipWithError("port did not open");
        return;
    }
    tc::LineMaster line(&adapter);
    line.listenToLink();
    line.setStation(1);
    line.setCommunication(true);
    int characters = 0;
    QObject::connect(&line, &tc::LineMaster::requestSent,
                     [&](const tc::LineRequest &r, const tc::RequestFrame &, int64_t) {
                         characters += LineCharacters(r);
                     });
    const tc::RegisterLayout layout;
    tc::ParameterReader reader(line, layout);
    bool ok = false;
    QEventLoop loop;
    QObject::connect(&reader, &tc::ParameterReader::finished, &loop, [&](bool o, const QString &) {
        ok = o;
        loop.quit();
    });
    QTimer giveUp; // a controller that stops answering
    giveUp.setSingleShot(true);
    giveUp.setInterval(10000);
    QObject::connect(&giveUp, &QTimer::timeout, &loop, &QEventLoop::quit);
    RunEventsFor(300); // the port settles

    double cpu = 0;
    characters = 0;
    for (auto _ : state) {
        ok = false;
        const double cpu0 = CpuSeconds();
        QElapsedTimer wall;
        wall.start();
        reader.start();
        giveUp.start();
        loop.exec();
        giveUp.stop();
        state.SetIterationTime(wall.nsecsElapsed() / 1e9);
        cpu += CpuSeconds() - cpu0;
        if (!ok) {
            state.SkipWithError("the backup did not finish");
            break;
        }
    }
    state.counters["items"] = reader.itemCount();
    state.counters["reads"] = static_cast<double>(reader.spans().size());
    state.counters["cpu_ms"] = 1000.0 * cpu / static_cast<double>(state.iterations());
    state.counters["floor_ms"] =
        characters * kCharacterMs / static_cast<double>(state.iterations());
    adapter.close();
    sim.terminate();
    sim.waitForFinished(5000);
}
BENCHMARK(BM_BackupEveryItem)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return RunWithCoreApplication(argc, argv); }
