// What an open view window costs the panel while it polls: the real panel window with the
// traffic monitor or the trend window opened from its button, fed the traffic of polling
// through the panel core's signals at the panel's rate (a read request every 500 ms and its
// 45-byte reply 45 ms later, 4 lines a second; block 0 stored every 1.5 s), the process's CPU
// over fixed spans of the event loop, sleeping between events as the panel does.
//   build/bench/bench_open_windows                      (offscreen)
//   DISPLAY=:91 QT_QPA_PLATFORM=xcb build/bench/bench_open_windows   (on an X server)
#include "app/null_serial_link.h"
#include "app/tform1.h"
#include "core/panel_core.h"
#include "modbus/crc.h"
#include "monitor/monitor_window.h"
#include "process_figures.h"
#include "serial/line_clock.h"
#include "widgets_bench_main.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>
#include <benchmark/benchmark.h>

namespace {

using bench::CpuSeconds;
using bench::ResidentMegabytes;
using bench::RunEventsFor;

enum Window { Monitor = 1, Trend = 2 };

// The poll cycle's traffic, emitted by the form's core as the poll cycle emits it.
class PollTraffic : public QObject {
  public:
    explicit PollTraffic(tc::PanelCore *core) : m_core(core) {
        m_tick.setInterval(500);
        connect(&m_tick, &QTimer::timeout, this, &PollTraffic::request);
        m_tick.start();
    }

  private:
    void request() {
        const int block = m_block;
        m_block = (m_block + 1) % 3;
        tc::FrameSentEvent sent;
        sent.lineUs = tc::LineClockUs();
        sent.wallMs = QDateTime::currentMSecsSinceEpoch();
        sent.kind = tc::RequestKind::Read;
        sent.block = block;
        sent.station = 1;
        const uint8_t frame[6] = {0x01, 0x03, 0x00, static_cast<uint8_t>(block * 20), 0x00, 0x14};
        std::copy(std::begin(frame), std::end(frame), sent.frame.begin());
        const uint16_t crc = ModbusCrc16(frame, 6);
        sent.frame[6] = static_cast<uint8_t>(crc >> 8); // ModbusCrc16 gives the bytes in line order
        sent.frame[7] = static_cast<uint8_t>(crc & 0xFF);
        emit m_core->frameSent(sent);
        QTimer::singleShot(45, this,
                           [this, block, requestUs = sent.lineUs] { reply(block, requestUs); });
    }

    void reply(int block, int64_t requestUs) {
        ++m_replies;
        tc::ChunkEvent chunk;
        chunk.firstByteUs = tc::LineClockUs();
        chunk.wallMs = QDateTime::currentMSecsSinceEpoch();
        chunk.bytes = QByteArray(45, '\0');
        chunk.bytes[0] = 0x01;
        chunk.bytes[1] = 0x03;
        chunk.bytes[2] = 0x28;
        for (int i = 3; i < 43; ++i) // values that move, as a process does
            chunk.bytes[i] = static_cast<char>((m_replies * 7 + i) & 0xFF);
        chunk.verdict = tc::ChunkVerdict::Decoded;
        chunk.status = tc::ReplyStatus::Ok;
        chunk.block = block;
        chunk.requestLineUs = requestUs;
        emit m_core->chunkReceived(chunk);
        if (block != 0)
            return;
        tc::BlockStoredEvent stored;
        stored.lineUs = chunk.firstByteUs;
        stored.wallMs = chunk.wallMs;
        stored.block = 0;
        stored.image.DecimalPoint = 1;
        stored.image.PV = static_cast<int16_t>(1000 + m_replies % 50);
        stored.image.SV = 1000;
        stored.image.OUTL = static_cast<int16_t>(400 + m_replies % 100);
        emit m_core->blockStored(stored);
    }

    tc::PanelCore *m_core;
    QTimer m_tick;
    int m_block = 0;
    int m_replies = 0;
};

QWidget *OpenWindow(TForm1 &form, Window window) {
    const char *button = window == Monitor ? "MonitorButton" : "TrendButton";
    const char *name = window == Monitor ? "MonitorWindow" : "TrendWindow";
    form.findChild<QPushButton *>(QString::fromLatin1(button))->click();
    return form.findChild<QWidget *>(QString::fromLatin1(name));
}

// The panel fed at its rate, the window opened from its button and then, for the given
// number of slices of the given seconds, closed and open in turn (a second to settle after
// each change, not counted), so that a machine whose load drifts weighs on both alike.
// cpu_percent_closed and cpu_percent_open are the process's CPU share over the slices with the
// window closed and open; window_cpu_percent is their difference, what the open window costs.
// rss_added_MB: resident memory with the window open less that before it was first opened.
// range(0): seconds a slice; range(1): slices of each kind; range(2): 1 monitor, 2 trend.
void BM_OpenWindowAtPollRate(benchmark::State &state) {
    const int sliceMs = static_cast<int>(state.range(0)) * 1000;
    const int slices = static_cast<int>(state.range(1));
    const auto which = static_cast<Window>(state.range(2));
    for (auto _ : state) {
        TForm1 form(new tc::NullSerialLink);
        form.show();
        PollTraffic traffic(form.Core);
        RunEventsFor(2000); // the panel settles: fonts, first paints
        const double rssBefore = ResidentMegabytes();
        QWidget *window = OpenWindow(form, which);
        RunEventsFor(3000); // the window's first paint and its first lines
        state.counters["rss_added_MB"] = ResidentMegabytes() - rssBefore;
        state.counters["rss_MB"] = ResidentMegabytes();

        double cpu[2] = {0, 0}; // closed, open
        double wall[2] = {0, 0};
        for (int i = 0; i < 2 * slices; ++i) {
            const bool open = i % 2 == 1;
            if (open)
                OpenWindow(form, which);
            else
                window->close();
            RunEventsFor(1000);
            const double cpu0 = CpuSeconds();
            QElapsedTimer elapsed;
            elapsed.start();
            RunEventsFor(sliceMs);
            cpu[open] += CpuSeconds() - cpu0;
            wall[open] += static_cast<double>(elapsed.elapsed()) / 1000.0;
        }
        state.SetIterationTime(wall[0] + wall[1]);
        state.counters["cpu_percent_closed"] = 100.0 * cpu[0] / wall[0];
        state.counters["cpu_percent_open"] = 100.0 * cpu[1] / wall[1];
        state.counters["window_cpu_percent"] = 100.0 * (cpu[1] / wall[1] - cpu[0] / wall[0]);
    }
}
BENCHMARK(BM_OpenWindowAtPollRate)
    ->ArgNames({"slice_s", "slices", "window"})
    ->Args({10, 6, Monitor})
    ->Args({10, 6, Trend})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// One refresh of the open traffic monitor: a request and its reply through the core's signals,
// the lines and counters shown, the window painted. The figure per refresh, for looking into
// what one costs; the panel refreshes at most every MonitorWindow::kRefreshMs.
void BM_MonitorRefresh(benchmark::State &state) {
    TForm1 form(new tc::NullSerialLink);
    form.show();
    form.findChild<QPushButton *>(QStringLiteral("MonitorButton"))->click();
    auto *monitor = form.findChild<tc::MonitorWindow *>();
    RunEventsFor(500);
    int64_t us = tc::LineClockUs();
    for (auto _ : state) {
        tc::FrameSentEvent sent;
        sent.lineUs = us += 500'000;
        sent.block = 1;
        sent.station = 1;
        sent.frame = {0x01, 0x03, 0x00, 0x14, 0x00, 0x14, 0x05, 0xC1};
        emit form.Core->frameSent(sent);
        tc::ChunkEvent chunk;
        chunk.firstByteUs = us + 45'000;
        chunk.bytes = QByteArray(45, '\x11');
        chunk.verdict = tc::ChunkVerdict::Decoded;
        chunk.status = tc::ReplyStatus::Ok;
        chunk.block = 1;
        chunk.requestLineUs = us;
        emit form.Core->chunkReceived(chunk);
        monitor->refresh();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_MonitorRefresh)->Unit(benchmark::kMicrosecond)->MinTime(5.0);

} // namespace

int main(int argc, char **argv) {
    UseOffscreenUnlessChosen();
    return RunWithApplication(argc, argv);
}
