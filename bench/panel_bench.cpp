// The panel as an operator runs it: start-up to the window shown, and the panel's own CPU
// and memory while it polls the controller simulator (a separate tcsim process, so that the
// figures are the panel's alone).
#include "app/tform1.h"
#include "demo_panel.h"
#include "process_figures.h"
#include "serial/serial_adapter.h"
#include "widgets_bench_main.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>

namespace {

using bench::CpuSeconds;
using bench::ResidentMegabytes;
using bench::RunEventsFor;

QElapsedTimer g_sinceMain; // started at the first line of main()

// Creating the window with every control, painting its lamps and showing it. The first
// iteration also loads the fonts; the figure reported is the mean over the iterations.
// The counter first_shown_ms is the time from the start of main() (before the application
// object exists) to the first window shown, as an operator starting the panel waits for it.
void BM_WindowStartup(benchmark::State &state) {
    bool first = true;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        auto *form = new TForm1(new tc::SerialAdapter);
        form->show();
        QCoreApplication::processEvents();
        state.SetIterationTime(t.nsecsElapsed() / 1e9);
        if (first)
            state.counters["first_shown_ms"] = g_sinceMain.nsecsElapsed() / 1e6;
        first = false;
        delete form;
    }
}
BENCHMARK(BM_WindowStartup)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The idle window: shown, both timers running, port closed.
void BM_IdleWindowMemory(benchmark::State &state) {
    for (auto _ : state) {
        TForm1 form(new tc::SerialAdapter);
        form.show();
        RunEventsFor(3000);
        state.counters["rss_MB"] = ResidentMegabytes();
    }
}
BENCHMARK(BM_IdleWindowMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

// The longest the window thread went without running its events: a 1 ms timer notes the
// largest gap between two of its runs. A thread that sleeps or works 200 ms shows a gap of
// 200 ms; one that only ever waits on its event loop stays near 1 ms.
class StallProbe {
  public:
    StallProbe() {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            if (m_last > 0) {
                m_maxGapNs = std::max(m_maxGapNs, now - m_last);
                if (now - m_last > kFrameNs)
                    ++m_overFrame;
            }
            m_last = now;
        });
    }
    void start() {
        m_maxGapNs = 0;
        m_overFrame = 0;
        m_last = 0;
        m_clock.start();
        m_timer.start();
    }
    double maxGapMs() const { return m_maxGapNs / 1e6; }
    // Gaps longer than a 60 Hz frame (16 ms).
    int gapsOverAFrame() const { return m_overFrame; }

  private:
    static constexpr qint64 kFrameNs = 16'000'000;
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_maxGapNs = 0;
    int m_overFrame = 0;
};

// Polling the simulator with "通讯" ticked for the given seconds: the panel's CPU share, its
// resident memory, the requests per second the simulator saw, and the longest stall of the
// window thread (max_stall_ms, measured by a 1 ms timer beside the panel).
void BM_PollingSimulator(benchmark::State &state) {
    const int seconds = static_cast<int>(state.range(0));
    const QString tcsim = QStringLiteral(TC_TCSIM_PATH);
    for (auto _ : state) {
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
        bench::OpenPortAndCommunicate(form, link);
        const int views = static_cast<int>(state.range(1));
        if (views & 1) // the trend window open beside the panel
            form.findChild<QPushButton *>(QStringLiteral("TrendButton"))->click();
        if (views & 2) // the traffic monitor open beside the panel
            form.findChild<QPushButton *>(QStringLiteral("MonitorButton"))->click();
        RunEventsFor(2000); // settle: the first replies, fonts, caches

        // The probe's own 1000 wake-ups a second cost CPU: it runs only when asked, and the CPU
        // figure is read from a run without it.
        const bool probe = state.range(2) != 0;
        const double cpu0 = CpuSeconds();
        StallProbe stall;
        if (probe)
            stall.start();
        QElapsedTimer wall;
        wall.start();
        RunEventsFor(seconds * 1000);
        const double cpu = CpuSeconds() - cpu0;
        const double elapsed = wall.elapsed() / 1000.0;
        if (probe) {
            state.counters["max_stall_ms"] = stall.maxGapMs();
            state.counters["stalls_over_16ms"] = stall.gapsOverAFrame();
        }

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
        // The log also holds the settling time: count over the whole time the port was open.
        state.counters["requests_per_s"] = requests / (elapsed + 2.0);
        state.SetIterationTime(elapsed);
    }
}
// Args: seconds; the windows open beside the panel (1 the trend, 2 the traffic monitor, 3
// both); 1 to measure the longest stall of the window thread instead of the CPU.
BENCHMARK(BM_PollingSimulator)
    ->Args({60, 0, 0})
    ->Args({60, 1, 0})
    ->Args({60, 2, 0})
    ->Args({60, 0, 1})
    ->Args({60, 3, 1})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv) {
    g_sinceMain.start();
    UseOffscreenUnlessChosen();
    return RunWithApplication(argc, argv);
}
