/*
 * Turns the raw program table into joined spans in program seconds and answers questions about
 * them. ProfileSpans does the conversion; the corner points, the value at a moment and the total
 * length are read from its result and rely on its spans being in time order, each starting where
 * the last one ended. An empty list gives no points, value 0 and length 0.
 */
#include "program/program_profile.h"

#include <algorithm>

namespace tc {

std::vector<SegmentSpan> ProfileSpans(const ProgramTable &table, int decimalPoint,
                                      double startValue) {
    std::vector<SegmentSpan> spans;
    spans.reserve(kProgramSegments);
    const double divisor = FieldDivisor(ProgramField::S, decimalPoint);
    double at = 0;
    double from = startValue;
    for (int n = 1; n <= kProgramSegments; ++n) {
        // A negative T counts as 0, so time cannot run backwards and the spans stay in order.
        const int rawTime = std::max<int>(0, table.at(n, ProgramField::T));
        const double length = rawTime / kTimeRawPerMinute * 60.0;
        const double to = table.at(n, ProgramField::S) / divisor;
        spans.push_back({n, at, at + length, from, to});
        at += length;
        from = to;
    }
    return spans;
}

std::vector<ProfilePoint> ProfilePoints(const std::vector<SegmentSpan> &spans) {
    std::vector<ProfilePoint> points;
    if (spans.empty())
        return points;
    points.reserve(spans.size() + 1);
    points.push_back({spans.front().startSeconds, spans.front().fromValue});
    for (const SegmentSpan &s : spans)
        points.push_back({s.endSeconds, s.toValue});
    return points;
}

double ProfileValueAt(const std::vector<SegmentSpan> &spans, double seconds) {
    if (spans.empty())
        return 0;
    if (seconds <= spans.front().startSeconds)
        return spans.front().fromValue;
    for (const SegmentSpan &s : spans) {
        // A segment of time 0 fails this test, so the division below does not see a zero length.
        // Halfway through 0 to 60 s from 25.0 to 50.0, f is 0.5 and the value 37.5.
        if (seconds < s.endSeconds) {
            const double f = (seconds - s.startSeconds) / (s.endSeconds - s.startSeconds);
            return s.fromValue + (s.toValue - s.fromValue) * f;
        }
    }
    return spans.back().toValue;
}

double ProfileSeconds(const std::vector<SegmentSpan> &spans) {
    return spans.empty() ? 0 : spans.back().endSeconds;
}

} // namespace tc
