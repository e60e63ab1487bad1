/*
 * Works out where a running program stands from the trend samples. FindRun walks back from the
 * newest sample to find when its segment and its run began, and ComputeProgress lays that position
 * over the spans to get elapsed and remaining times. Spans are in program seconds and the times in
 * real seconds, so lengths are divided by the time scale and multiplied back for the profile
 * lookup.
 */
#include "program/program_progress.h"

#include <algorithm>
#include <cmath>

namespace tc {
namespace {

constexpr uint16_t kProLamp = 0x8000;
// A segment that has run longer than its time by more than a poll or two means the controller
// holds or runs slower than the panel assumes: the remaining time is then no longer known.
constexpr double kOverrunSeconds = 3.0;

bool InRun(const TrendSample &s) { return (s.statusWord & kProLamp) != 0 && s.runSegment >= 1; }

} // namespace

RunPosition FindRun(const TrendHistory &history) {
    RunPosition run;
    if (history.size() == 0)
        return run;
    const TrendSample &newest = history.at(history.size() - 1);
    run.nowMs = newest.wallMs;
    run.pv = newest.pv;
    // nowMs and pv are already filled in here, so a caller still gets the newest PV when nothing
    // runs.
    if (!InRun(newest))
        return run;
    run.running = true;
    run.group = newest.runGroup;
    run.segment = newest.runSegment;
    size_t i = history.size() - 1;
    size_t segmentFirst = i;
    // Once a sample of another pass or segment turns up this stays false, while the walk goes on
    // to the start of the run.
    bool inSegment = true;
    while (i > 0 && InRun(history.at(i - 1))) {
        --i;
        const TrendSample &s = history.at(i);
        if (inSegment && s.runGroup == run.group && s.runSegment == run.segment)
            segmentFirst = i;
        else
            inSegment = false;
    }
    run.segmentStartMs = history.at(segmentFirst).wallMs;
    run.runStartMs = history.at(i).wallMs;
    run.runStartPv = history.at(i).pv;
    return run;
}

RunProgress ComputeProgress(const std::vector<SegmentSpan> &spans, const RunPosition &run,
                            double timeScale) {
    RunProgress p;
    if (!run.running || run.segment < 1 || run.segment > static_cast<int>(spans.size()))
        return p;
    const double scale = timeScale > 0 ? timeScale : 1.0;
    const SegmentSpan &span = spans[static_cast<size_t>(run.segment - 1)];
    const double length = (span.endSeconds - span.startSeconds) / scale;
    const double inSegment = std::max(0.0, (run.nowMs - run.segmentStartMs) / 1000.0);
    p.segment = run.segment;
    // Capped at the segment's time: 65 s into a 60 s segment gives elapsed 60 and remaining 0, and
    // estimate is set below because 65 exceeds 60 + 3.
    p.segmentElapsed = std::min(inSegment, length);
    p.segmentRemaining = length - p.segmentElapsed;
    p.programElapsed = span.startSeconds / scale + p.segmentElapsed;
    p.programRemaining = ProfileSeconds(spans) / scale - p.programElapsed;
    p.passStartSeconds = p.programElapsed;
    p.expectedEndMs = run.nowMs + static_cast<qint64>(std::llround(p.programRemaining * 1000.0));
    p.profileValue = ProfileValueAt(spans, p.programElapsed * scale);
    p.estimate =
        std::abs(run.pv - p.profileValue) > kLagMargin || inSegment > length + kOverrunSeconds;
    return p;
}

QString ClockDuration(double seconds) {
    // Rounded before it is split, so 59.6 s becomes 0:01:00 and not 0:00:60.
    const long long s = std::llround(std::max(0.0, seconds));
    return QStringLiteral("%1:%2:%3")
        .arg(s / 3600)
        .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

} // namespace tc
