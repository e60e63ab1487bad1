#pragma once
#include "program/program_table.h"

#include <vector>

namespace tc {

// One segment of the profile in program seconds: the set value ramps in a straight line from
// fromValue at startSeconds to toValue (its S) at endSeconds. A segment of time 0 (or a
// negative T, which the controller takes as 0) starts and ends at the same moment: the set
// value steps to S at once.
struct SegmentSpan {
    int segment = 0;
    double startSeconds = 0;
    double endSeconds = 0;
    double fromValue = 0;
    double toValue = 0;
};

struct ProfilePoint {
    double seconds = 0;
    double value = 0;
};

// One pass of the program, segments 1 to 8, in the units shown (S ÷ its divisor). The pass
// starts from startValue: for the first pass the PV when RUN was pressed, for a later one the
// S of segment 8 (the controller loops to segment 1 and ramps on from where it stood).
// Example: start 25.0, S1 50.0 T1 1.00, S2 50.0 T2 0.50 ... gives segment 1 from 0 s to 60 s,
// 25.0 -> 50.0, and segment 2 from 60 s to 90 s holding 50.0.
std::vector<SegmentSpan> ProfileSpans(const ProgramTable &table, int decimalPoint,
                                      double startValue);

// The corner points of the spans: the start, then the end of each segment (9 points); a
// segment of time 0 gives a vertical step.
std::vector<ProfilePoint> ProfilePoints(const std::vector<SegmentSpan> &spans);

// The set value the profile gives at program second t (clamped to the pass).
double ProfileValueAt(const std::vector<SegmentSpan> &spans, double seconds);

// The pass's length in program seconds.
double ProfileSeconds(const std::vector<SegmentSpan> &spans);

} // namespace tc
