#pragma once
// The round trip the line benchmarks measure: a read of 20 registers from station 1 handed to
// a link, to the 45-byte reply delivered as one chunk, once per benchmark iteration.
#include "modbus/frames.h"
#include "serial/line_clock.h"
#include "serial/serial_link.h"

#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <vector>

namespace bench {

// The round trips in ms, sorted; empty (the benchmark skipped with the reason) when a reply
// did not come within 2 s or not in one chunk.
inline std::vector<double> ReadRoundTripsMs(benchmark::State &state, tc::SerialLink &link) {
    const tc::RequestFrame frame = tc::BuildReadFrame(1, 0, 20);
    QEventLoop loop;
    int64_t delivered = 0;
    int size = 0;
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&link, &tc::SerialLink::receiveData, &loop,
                     [&](QObject *, const QByteArray &bytes, qint64) {
                         delivered = tc::LineClockUs();
                         size = int(bytes.size());
                         loop.quit();
                     });
    std::vector<double> ms;
    for (auto _ : state) {
        size = 0;
        const int64_t sent = tc::LineClockUs();
        link.transmit(frame.data(), uint16_t(frame.size()));
        giveUp.start(2000);
        loop.exec();
        giveUp.stop();
        if (size != 45) {
            state.SkipWithError("reply missing or not in one chunk");
            return {};
        }
        const double seconds = double(delivered - sent) / 1e6;
        state.SetIterationTime(seconds);
        ms.push_back(seconds * 1000.0);
    }
    std::sort(ms.begin(), ms.end());
    return ms;
}

} // namespace bench
