#pragma once
#include "load/load_file.h"

#include <QByteArray>
#include <cstdint>
#include <vector>

namespace tc {

// The figures of one stretch of rows: the whole load, or one segment as run.
//   rows          the rows in the stretch;
//   pvMin, pvMax, pvMean   over those rows (the mean is the plain mean of the rows' PV);
//   maxDeviation  the row's PV - SV of the largest size (the first such row on a tie),
//                 signed: +3.5 is 3.5 above SV;
//   outsideMs     the time outside the tolerance band: each row counts from its own time to
//                 the next row's (the last row of the load counts nothing), when its
//                 |PV - SV| is above the band; the interval across a gap (the panel stopped)
//                 counts nothing. 0 without a band.
struct StretchFigures {
    int64_t rows = 0;
    double pvMin = 0;
    double pvMax = 0;
    double pvMean = 0;
    double maxDeviation = 0;
    int64_t outsideMs = 0;
};

// A segment as run: a maximal run of consecutive rows with the same run group and run segment,
// segment not 0. It starts at its first row's time and lasts until the first row after it (the
// next segment's, or the first with the program stopped), or until its own last row when no
// row follows.
struct SegmentRun {
    int segment = 0;
    int runGroup = 0;
    int64_t startMs = 0;
    int64_t durationMs = 0;
    StretchFigures figures;
};

struct LoadSummary {
    int64_t startMs = 0; // the header's start
    int64_t endMs = 0;   // the end line's time; the last line's while still open
    int64_t durationMs = 0;
    int64_t gapMs = 0; // the gaps' length together
    StretchFigures all;
    std::vector<SegmentRun> segments;
    int alarmEvents = 0;
    int writeEvents = 0;
};

LoadSummary SummarizeLoad(const LoadFileData &data);

// "1:02:03" for 3723000 ms; "0:00:05" for 5000. Whole seconds, rounded down.
QString DurationText(int64_t ms);
// A value with the decimals of the controller's decimal point (1: one decimal, else none).
QString ValueText(double value, int decimalPoint);

// The summary's figures as CSV (point style, UTF-8), one section after another: the load's
// fields, the whole load's figures, one line per segment as run, then the file's SHA-256 and
// row count.
QByteArray LoadSummaryCsv(const LoadFileData &data, const LoadSummary &summary);

} // namespace tc
