#include "modbus/crc.h"

#include <benchmark/benchmark.h>

#include <array>

// CRC of a complete 45-byte read reply (its first 43 bytes), as the decoder checks it.
static void BM_ModbusCrc16_ReadReply(benchmark::State &state) {
    std::array<uint8_t, 45> reply{};
    for (size_t i = 0; i < reply.size(); ++i)
        reply[i] = static_cast<uint8_t>(i * 37 + 1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(reply.data());
        benchmark::DoNotOptimize(ModbusCrc16(reply.data(), 43));
    }
}
BENCHMARK(BM_ModbusCrc16_ReadReply);
