#pragma once
#include "trend/trend_sample.h"

#include <QVector>
#include <array>

namespace tc {

// What is drawn under the curves, built from the samples of the visible range in time order:
// for each lamp of kTrendLamps the stretches of time it was lit, and a mark at each change
// of run group or segment while the program runs (PRO lit).
//
// A lit sample holds until the next sample; two stretches closer than `join` (one pixel
// column) become one, so a long day draws as a few bars. The last sample of the range, or
// one followed by a gap longer than `gap` or by a sample marked gapBefore, ends its stretch at
// its own time.
class TrendBands {
  public:
    struct Stretch {
        double from;
        double to;
    };
    struct Mark {
        double key;
        int runGroup;
        int runSegment;
    };

    TrendBands(double join, double gap, double markSpacing);

    void add(double key, const TrendSample &sample);
    void finish();

    const QVector<Stretch> &stretches(int lamp) const {
        return m_stretches[static_cast<size_t>(lamp)];
    }
    // Marks closer than markSpacing to the previous one kept are left out.
    const QVector<Mark> &marks() const { return m_marks; }

  private:
    double m_join;
    double m_gap;
    double m_markSpacing;
    bool m_haveLast = false;
    double m_lastKey = 0;
    uint16_t m_lastStatus = 0;
    int m_lastGroup = -1;
    int m_lastSegment = -1;
    std::array<QVector<Stretch>, kTrendLampCount> m_stretches;
    std::array<bool, kTrendLampCount> m_open{};
    QVector<Mark> m_marks;
};

} // namespace tc
