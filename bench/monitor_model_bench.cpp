// A burst of lines into the traffic monitor's table: the model with the monitor's view and
// delegate showing it, the view painting as the lines come. This is the table's throughput;
// what the open monitor costs at the panel's rate is bench_open_windows' figure.
#include "diag/traffic_text.h"
#include "monitor/traffic_delegate.h"
#include "monitor/traffic_model.h"
#include "monitor/traffic_view.h"
#include "widgets_bench_main.h"

#include <QApplication>
#include <QHeaderView>
#include <benchmark/benchmark.h>

namespace {

// A poll's worth of lines: a read request and its stored 45-byte reply, alternating.
std::vector<tc::TrafficEntry> Lines(int n) {
    std::vector<tc::TrafficEntry> out;
    out.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const int64_t t = i * 250'000LL;
        if (i % 2 == 0) {
            tc::FrameSentEvent sent;
            sent.lineUs = t;
            sent.station = 1;
            sent.frame = {0x01, 0x03, 0x00, 0x00, 0x00, 0x14, 0x45, 0xC5};
            out.push_back(tc::DescribeFrameSent(sent));
        } else {
            tc::ChunkEvent chunk;
            chunk.firstByteUs = t;
            chunk.requestLineUs = t - 40'000;
            chunk.bytes = QByteArray(45, '\x11');
            chunk.verdict = tc::ChunkVerdict::Decoded;
            chunk.block = 1;
            out.push_back(tc::DescribeChunk(chunk));
        }
    }
    return out;
}

struct OpenMonitor {
    tc::TrafficModel model;
    tc::TrafficView view;
    tc::TrafficDelegate delegate;
    OpenMonitor() {
        view.setModel(&model);
        view.setItemDelegate(&delegate);
        view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        view.horizontalHeader()->setStretchLastSection(true);
        view.resize(900, 500);
        view.show();
        QApplication::processEvents();
    }
};

// 10,000 lines into an empty model, one at a time, the view scrolled to the newest and
// painted after each 100 (the UI thread's events run between polls).
void BM_AddTenThousandLines(benchmark::State &state) {
    const std::vector<tc::TrafficEntry> lines = Lines(tc::TrafficModel::kCapacity);
    OpenMonitor monitor;
    for (auto _ : state) {
        state.PauseTiming();
        monitor.model.clear();
        QApplication::processEvents();
        state.ResumeTiming();
        for (size_t i = 0; i < lines.size(); ++i) {
            monitor.model.append(lines[i]);
            if (i % 100 == 99) {
                monitor.view.scrollToBottom();
                QApplication::processEvents();
            }
        }
        QApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(lines.size()));
}
BENCHMARK(BM_AddTenThousandLines)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The ring full: each new line drops the oldest.
void BM_AddTenThousandLinesToAFullRing(benchmark::State &state) {
    const std::vector<tc::TrafficEntry> lines = Lines(tc::TrafficModel::kCapacity);
    OpenMonitor monitor;
    for (const auto &line : lines)
        monitor.model.append(line);
    QApplication::processEvents();
    for (auto _ : state) {
        for (size_t i = 0; i < lines.size(); ++i) {
            monitor.model.append(lines[i]);
            if (i % 100 == 99) {
                monitor.view.scrollToBottom();
                QApplication::processEvents();
            }
        }
        QApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(lines.size()));
}
BENCHMARK(BM_AddTenThousandLinesToAFullRing)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char **argv) {
    UseOffscreenUnlessChosen();
    return RunWithApplication(argc, argv);
}
