// Publishing: what one state message costs the window thread, and the panel's CPU while it
// polls the controller simulator (a separate tcsim process) with publishing on, against a
// broker of its own (mosquitto, a separate process too), so that the figures are the panel's.
#include "app/tform1.h"
#include "core/panel_core.h"
#include "mqtt_broker.h"
#include "mqtt_subscriber.h"
#include "process_figures.h"
#include "publish/mqtt_link.h"
#include "publish/publish_messages.h"
#include "publish/publisher.h"
#include "serial/serial_adapter.h"
#include "widgets_bench_main.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>

#include <ctime>

namespace {

using bench::CpuSeconds;
using bench::ResidentMegabytes;
using bench::RunEventsFor;

double ThreadCpuSeconds() {
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

tc::PublishSettings BrokerSettings(int port) {
    tc::PublishSettings s;
    s.enabled = true;
    s.host = QStringLiteral("127.0.0.1");
    s.port = port;
    s.prefix = QStringLiteral("tcpanel/bench");
    return s;
}

bool WaitConnected(const tc::Publisher &publisher) {
    QElapsedTimer t;
    t.start();
    while (publisher.status().state != tc::LinkState::Connected && t.elapsed() < 5000)
        RunEventsFor(10);
    return publisher.status().state == tc::LinkState::Connected;
}

// One stored block 0 through the publisher's slot, as the core emits it: the availability
// check, the state's JSON and the hand-over to the link's thread. Each emit is timed alone
// (wall and this thread's CPU); between them the link has a millisecond to send, as it has
// 1.5 s between two blocks 0 in the panel, so the queue stays as short as in use.
void BM_PublishStateMessage(benchmark::State &state) {
    MqttBroker broker;
    if (!broker.start()) {
        state.SkipWithError("mosquitto did not start");
        return;
    }
    tc::PanelCore core{nullptr};
    tc::Publisher publisher;
    publisher.listenTo(core);
    publisher.apply(BrokerSettings(broker.port()));
    if (!WaitConnected(publisher)) {
        state.SkipWithError("no connection to the broker");
        return;
    }
    tc::FrameSentEvent read;
    read.station = 1;
    emit core.frameSent(read);
    tc::BlockStoredEvent block;
    block.image.DecimalPoint = 1;
    block.image.SV = 300;
    block.image.OUTL = 455;
    block.block = 2;
    emit core.blockStored(block);
    block.block = 0;

    double cpu = 0;
    int16_t pv = 0;
    for (auto _ : state) {
        block.image.PV = ++pv;
        block.wallMs = QDateTime::currentMSecsSinceEpoch();
        QElapsedTimer t;
        const double cpu0 = ThreadCpuSeconds();
        t.start();
        emit core.blockStored(block);
        state.SetIterationTime(static_cast<double>(t.nsecsElapsed()) / 1e9);
        cpu += ThreadCpuSeconds() - cpu0;
        QThread::usleep(1000);
    }
    RunEventsFor(500);
    state.counters["window_thread_cpu_us"] = 1e6 * cpu / static_cast<double>(state.iterations());
    state.counters["acknowledged"] = static_cast<double>(publisher.counts().acknowledged);
    state.counters["dropped"] = static_cast<double>(publisher.counts().dropped);
}
BENCHMARK(BM_PublishStateMessage)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMicrosecond);

// The two parts of it apart: the state's JSON (with its local time text), and the hand-over
// of a message to the link (queue under the mutex, one eventfd write to wake the link).
void BM_StateJson(benchmark::State &state) {
    TRegisterImage image{};
    image.DecimalPoint = 1;
    image.PV = 253;
    const int64_t wallMs = QDateTime::currentMSecsSinceEpoch();
    for (auto _ : state)
        benchmark::DoNotOptimize(tc::StateJson(image, wallMs));
}
BENCHMARK(BM_StateJson)->Unit(benchmark::kMicrosecond);

void BM_LinkHandOver(benchmark::State &state) {
    MqttBroker broker;
    if (!broker.start()) {
        state.SkipWithError("mosquitto did not start");
        return;
    }
    tc::MqttLink link;
    link.configure(BrokerSettings(broker.port()));
    const tc::OutMessage message{tc::MessageKind::State, "tcpanel/bench/1/state",
                                 tc::StateJson(TRegisterImage{}, 0), true};
    for (auto _ : state) {
        link.send(message);
        state.PauseTiming();
        QThread::usleep(1000);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LinkHandOver)->Iterations(2000)->Unit(benchmark::kMicrosecond);

// Polling the simulator with "通讯" ticked for the given seconds, publishing off (mode 0), on
// with every state (1), on change with a deadband of 0.5 and at most 60 s between states (2),
// or every state with the menus' parameters, the program and one topic per value (3): the
// panel's CPU share (every thread: the window's and the link's), its resident memory,
// the requests per second the simulator saw and the messages the broker confirmed.
void BM_PollingWithPublishing(benchmark::State &state) {
    const int seconds = static_cast<int>(state.range(0));
    const int mode = static_cast<int>(state.range(1));
    const QString tcsim = QStringLiteral(TC_TCSIM_PATH);
    for (auto _ : state) {
        MqttBroker broker;
        if (!broker.start()) {
            state.SkipWithError("mosquitto did not start");
            return;
        }
        QTemporaryDir dir;
        const QString link = dir.path() + QStringLiteral("/ttyTC0");
        const QString wire = dir.path() + QStringLiteral("/wire.log");
        QProcess sim;
        sim.start(tcsim, {QStringLiteral("--link"), link, QStringLiteral("--wire-log"), wire});
        if (!sim.waitForReadyRead(5000)) {
            state.SkipWithError("tcsim did not start");
            return;
        }
        TForm1 form(new tc::SerialAdapter);
        form.show();
        auto *publisher = form.Services->publisher();
        tc::PublishSettings settings = BrokerSettings(broker.port());
        settings.enabled = mode != 0;
        settings.onChange = mode == 2;
        settings.parameters = settings.program = settings.valueTopics = mode == 3;
        publisher->apply(settings);
        MqttSubscriber subscriber(broker.port(), "tcpanel/bench/#");
        form.ComboBox4->setEditText(link);
        form.ComboBox4Change();
        form.BitBtn7->click();
        form.CheckBox2->click();
        RunEventsFor(2000); // settle: the first replies, the connection, fonts, caches
        if (mode != 0 && publisher->status().state != tc::LinkState::Connected) {
            state.SkipWithError("no connection to the broker");
            return;
        }

        const int64_t acknowledged0 = publisher->counts().acknowledged;
        const double cpu0 = CpuSeconds();
        QElapsedTimer wall;
        wall.start();
        RunEventsFor(seconds * 1000);
        const double cpu = CpuSeconds() - cpu0;
        const double elapsed = static_cast<double>(wall.elapsed()) / 1000.0;
        const int64_t acknowledged = publisher->counts().acknowledged - acknowledged0;

        form.CheckBox2->click();
        form.BitBtn7->click();
        sim.terminate();
        sim.waitForFinished(5000);
        QFile log(wire);
        int requests = 0;
        if (log.open(QIODevice::ReadOnly))
            for (const QByteArray &line : log.readAll().split('\n'))
                if (line.contains(" RX ") && line.contains(" 01 03 "))
                    ++requests;
        state.counters["cpu_percent"] = 100.0 * cpu / elapsed;
        state.counters["rss_MB"] = ResidentMegabytes();
        state.counters["requests_per_s"] = requests / (elapsed + 2.0);
        state.counters["messages_per_s"] = static_cast<double>(acknowledged) / elapsed;
        state.counters["state_messages_seen"] =
            static_cast<double>(subscriber.on("tcpanel/bench/1/state").size());
        state.SetIterationTime(elapsed);
    }
}
BENCHMARK(BM_PollingWithPublishing)
    ->ArgNames({"s", "mode"})
    ->Args({60, 0})
    ->Args({60, 1})
    ->Args({60, 2})
    ->Args({60, 3})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv) {
    UseOffscreenUnlessChosen();
    // The panel's settings from a folder of this run's own: the operator's stay untouched.
    QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    QStandardPaths::setTestModeEnabled(true);
    return RunWithApplication(argc, argv);
}
