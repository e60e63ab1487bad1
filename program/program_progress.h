#pragma once
#include "program/program_profile.h"
#include "trend/trend_history.h"

#include <QtGlobal>

namespace tc {

// Where a running program stands, as the panel saw it in its samples (one every 1.5 s while
// polling): the controller reports only its pass (RunGroup) and segment (RunSegment), so the
// moment a segment began is the first sample that showed it, up to one poll late.
struct RunPosition {
    bool running = false;
    int group = 0;
    int segment = 0;
    qint64 runStartMs = 0;     // the first sample of this run (PRO lit, a segment shown)
    qint64 segmentStartMs = 0; // the first sample of this pass and segment
    double runStartPv = 0;     // PV at the run's first sample: the first pass ramps from it
    qint64 nowMs = 0;          // the newest sample
    double pv = 0;             // its PV
};

// The run the newest sample belongs to; running false when that sample has PRO dark or no
// segment. Looks back over the contiguous samples of the run only.
RunPosition FindRun(const TrendHistory &history);

// PV more than this (in shown units) off the profile makes the expected end an estimate.
inline constexpr double kLagMargin = 5.0;

// Elapsed and remaining times in real seconds: one program minute lasts 60 / timeScale s
// (a controller runs at 1; the simulator runs its programs faster).
struct RunProgress {
    int segment = 0;
    double passStartSeconds = 0; // program second 0 of this pass, as real seconds before now
    double segmentElapsed = 0;
    double segmentRemaining = 0;
    double programElapsed = 0; // since segment 1 of this pass began
    double programRemaining = 0;
    qint64 expectedEndMs = 0;
    double profileValue = 0; // the profile's set value now
    bool estimate = false;   // PV lags the profile by more than kLagMargin, or the segment
                             // has lasted longer than its time
};

RunProgress ComputeProgress(const std::vector<SegmentSpan> &spans, const RunPosition &run,
                            double timeScale);

// "1:02:03" for 3723 s; negative values show as 0:00:00.
QString ClockDuration(double seconds);

} // namespace tc
