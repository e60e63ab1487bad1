// Appending one record row on the window thread: the row made from the image, formatted and
// written with one write(), fsync every 5 s as in the running panel.
#include "record/recorder.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

void BM_RecordAppendRow(benchmark::State &state) {
    QTemporaryDir dir;
    tc::Recorder recorder;
    recorder.setFolder(dir.path());
    TRegisterImage image{};
    image.PV = 253;
    image.SV = 300;
    image.OUTL = 455;
    image.StatusWord = 0x0C00;
    image.DecimalPoint = 1;
    tc::BlockStoredEvent event;
    event.block = 0;
    int64_t wallMs = QDateTime::currentMSecsSinceEpoch();
    for (auto _ : state) {
        event.image = image;
        event.wallMs = ++wallMs;
        recorder.onBlockStored(event);
        ++image.PV;
    }
    if (recorder.state() != tc::RecorderState::Recording)
        state.SkipWithError("the recorder did not record");
    state.counters["rows"] = static_cast<double>(recorder.rowsWritten());
}
BENCHMARK(BM_RecordAppendRow)->Unit(benchmark::kMicrosecond);

} // namespace
