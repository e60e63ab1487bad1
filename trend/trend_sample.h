#pragma once
#include <QString>
#include <QtGlobal>
#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

struct TRegisterImage;

namespace tc {

struct RecordRow;

// One point of the trend: the three curves as the panel shows them and the state drawn under
// them. pv and sv are already divided by the decimal point's divisor of their own moment
// (raw 1234 with decimal point 1 is 123.4, with 0 it is 1234), out is OUTL / 10.
struct TrendSample {
    qint64 wallMs = 0;
    double pv = 0;
    double sv = 0;
    double out = 0;
    uint16_t statusWord = 0;
    // The curves are not joined from the sample before this one: its station left a read
    // unanswered between the two. (Beside the status word it keeps the sample at 48 bytes.)
    bool gapBefore = false;
    int runGroup = 0;
    int runSegment = 0;
    int decimalPoint = 0;
};
static_assert(sizeof(TrendSample) <= 48, "a day of samples per station is stated at 48 bytes each");

// The lamps drawn as bands under the curves, in the status word's bits.
struct TrendLamp {
    const char *name;
    uint16_t bit;
};
inline constexpr TrendLamp kTrendLamps[] = {
    {"AL1", 0x0800},
    {"AL2", 0x1000},
    {"AL3", 0x2000},
    {"AT",  0x0400},
    {"MAN", 0x4000},
    {"PRO", 0x8000},
};
inline constexpr int kTrendLampCount = static_cast<int>(std::size(kTrendLamps));

// The sample a stored block 0 gives. PV, SV and OUTL come from that block; the status word,
// the run group and segment and the decimal point are the image's last block 2 values.
// PVScaled and SVScaled are not used: they are refreshed with block 1, one read later.
TrendSample SampleFromImage(qint64 wallMs, const TRegisterImage &image);

// The sample of one record row, for a record file opened into the trend.
TrendSample SampleFromRow(const RecordRow &row);

// The samples of a record file opened into the trend, and how much of the file they are.
struct RecordSamples {
    RecordSamples() = default;
    // Rows from a reader that reads files whole: nothing left out.
    RecordSamples(std::vector<TrendSample> rows) : samples(std::move(rows)) {} // NOLINT
    std::vector<TrendSample> samples;
    qint64 fileBytes = 0;
    qint64 fromOffset = 0;
    bool cut = false; // the older rows of the file were left out
};

// The samples of a record file's newest maxBytes (ReadRecordTail), one per row that reads
// whole; none for a missing file.
RecordSamples ReadRecordSamplesWithin(const QString &path, qint64 maxBytes);
// The same within kRecordOpenBytes, the trend's bound.
RecordSamples ReadRecordSamples(const QString &path);

} // namespace tc
