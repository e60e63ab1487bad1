// A backup of every readable item against the controller simulator (a separate tcsim process)
// at 9600 baud, through a line master with the line's own pauses: the time from the start to
// the set in hand, the reads it took, and the CPU this process spent meanwhile. The figure is
// bounded by the line (a handful of reads, each answer held 200 ms as the panel does), not by
// the panel.
#include "core_bench_main.h"
#include "line/line_master.h"
#include "params/parameter_reader.h"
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

namespace {

using bench::CpuSeconds;
using bench::RunEventsFor;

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
    adapter.close();
    sim.terminate();
    sim.waitForFinished(5000);
}
BENCHMARK(BM_BackupEveryItem)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return RunWithCoreApplication(argc, argv); }
