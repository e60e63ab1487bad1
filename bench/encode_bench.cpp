/*
 * Times tc::EncodeSetValue on typed texts of several shapes, with text and locale built before the
 * timed loop so that only the conversion is measured.
 */
#include "write/encode_set_value.h"

#include <benchmark/benchmark.h>

// One second SET press's conversion: syntax check, product, clamp, rounding.
static void BM_EncodeSetValue(benchmark::State &state, const char *text, int factor) {
    const QString typed = QString::fromUtf8(text);
    const QLocale locale = QLocale::c();
    for (auto _ : state)
        benchmark::DoNotOptimize(tc::EncodeSetValue(typed, factor, locale));
}
BENCHMARK_CAPTURE(BM_EncodeSetValue, set_value, "25.5", 10);
BENCHMARK_CAPTURE(BM_EncodeSetValue, two_decimals, "1.30", 100);
// Blanks, sign and exponent all need parsing here; the product is -1500 * 10 = -15000.
BENCHMARK_CAPTURE(BM_EncodeSetValue, exponent_clamped, "  -1.5e3  ", 10);
BENCHMARK_CAPTURE(BM_EncodeSetValue, rejected, "1.2.3", 10);

static void BM_EncodeSetValue_DecimalComma(benchmark::State &state) {
    const QString typed = QStringLiteral("25,5");
    // German reads the comma as the decimal mark, so 25,5 gives 255, as 25.5 does above.
    const QLocale locale(QLocale::German, QLocale::Germany);
    for (auto _ : state)
        benchmark::DoNotOptimize(tc::EncodeSetValue(typed, 10, locale));
}
BENCHMARK(BM_EncodeSetValue_DecimalComma);
