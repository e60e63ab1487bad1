// The panel's CPU while the plant floods its command topic: 1,000 messages a second of 1 MiB
// each for 10 s (as fast as the broker takes them, if slower), with commands off and on. The
// panel is the command child of the publishing tests (the core polling the simulator, the
// event log, the publisher); the broker is Debian's mosquitto on a free loopback port.
#include "mqtt_broker.h"
#include "mqtt_flood.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <csignal>
#include <thread>

namespace {

void BM_PanelCpuDuringCommandFlood(benchmark::State &state) {
    const bool commands = state.range(0) != 0;
    const int seconds = 10;
    for (auto _ : state) {
        state.PauseTiming();
        MqttBroker broker;
        if (!broker.start()) {
            state.SkipWithError("mosquitto did not start");
            return;
        }
        QTemporaryDir config, logs;
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        child.setProcessEnvironment(env);
        child.start(QStringLiteral(TC_COMMAND_CHILD),
                    {QString::number(broker.port()), QStringLiteral("tcpanel/flood"), logs.path(),
                     commands ? QStringLiteral("on") : QStringLiteral("off"),
                     QStringLiteral("10")});
        QByteArray out;
        QElapsedTimer wait;
        wait.start();
        while (!out.contains("ready\n") && wait.elapsed() < 15000) {
            child.waitForReadyRead(100);
            out += child.readAllStandardOutput();
        }
        if (!out.contains("ready\n")) {
            state.SkipWithError("the panel did not get ready");
            return;
        }
        const QString eventFile = logs.path() + QDate::currentDate().toString(
                                                    QStringLiteral("/'events-'yyyy-MM-dd'.log'"));
        const qint64 logBefore = QFileInfo(eventFile).size();
        const auto [cpuBefore, rssBefore] = CpuAndRss(child.processId());
        state.ResumeTiming();
        const int sent = Flood(broker.port(), "tcpanel/flood/1/command/sv",
                               QByteArray(1 << 20, 'x'), 1000, seconds);
        state.PauseTiming();
        const auto [cpuAfter, rssAfter] = CpuAndRss(child.processId());
        state.counters["sent_per_s"] = double(sent) / seconds;
        state.counters["panel_cpu_pct"] = 100.0 * (cpuAfter - cpuBefore) / seconds;
        state.counters["panel_rss_MB"] = rssAfter;
        state.counters["panel_rss_grown_MB"] = rssAfter - rssBefore;
        state.counters["log_grown_B"] = double(QFileInfo(eventFile).size() - logBefore);
        ::kill(pid_t(child.processId()), SIGTERM);
        child.waitForFinished(5000);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PanelCpuDuringCommandFlood)
    ->ArgName("commands")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
