#include "controller/register_image.h"
#include "controller/response_decoder.h"
#include "line/reply_check.h"
#include "modbus/crc.h"
#include "panel/display_texts.h"

#include <benchmark/benchmark.h>

#include <QLocale>
#include <array>

namespace {

// A read reply from station 1 with every register holding a non-zero value, so that every
// display text has digits and a sign to produce.
std::array<uint8_t, 45> SampleReply(uint16_t seed) {
    std::array<uint8_t, 45> r{};
    r[0] = 1;
    r[1] = 3;
    r[2] = 40;
    for (int k = 0; k < 20; ++k) {
        const uint16_t v = static_cast<uint16_t>(seed * 37 + k * 1009);
        r[3 + 2 * k] = static_cast<uint8_t>(v >> 8);
        r[4 + 2 * k] = static_cast<uint8_t>(v & 0xFF);
    }
    r[3 + 2 * 14] = 0; // register 54 in block 2: decimal point 1
    r[4 + 2 * 14] = 1;
    const uint16_t crc = ModbusCrc16(r.data(), 43);
    r[43] = static_cast<uint8_t>(crc >> 8);
    r[44] = static_cast<uint8_t>(crc & 0xFF);
    return r;
}

// One block stored into the image and turned into the texts and lamps it shows: the store and
// the text layer beside the window together, as a decoded reply costs the window.
void BM_DecodeBlock(benchmark::State &state) {
    const int block = static_cast<int>(state.range(0));
    const auto reply = SampleReply(static_cast<uint16_t>(block + 1));
    const QLocale locale = QLocale::c();
    TRegisterImage image{};
    image.DecimalPoint = 1;
    tc::DecodeOutcome decoded;
    decoded.verdict = tc::ChunkVerdict::Decoded;
    decoded.block = block;
    for (auto _ : state) {
        tc::StoreBlock(image, block, reply.data());
        tc::DisplayUpdate shown = tc::DisplayTexts(decoded, image, locale);
        benchmark::DoNotOptimize(shown);
    }
}
BENCHMARK(BM_DecodeBlock)->Arg(0)->Arg(1)->Arg(2);

void BM_CheckReadReply(benchmark::State &state) {
    const auto reply = SampleReply(7);
    for (auto _ : state) {
        benchmark::DoNotOptimize(reply.data());
        benchmark::DoNotOptimize(tc::CheckReadReply(reply.data(), reply.size(), 1));
    }
}
BENCHMARK(BM_CheckReadReply);

} // namespace
