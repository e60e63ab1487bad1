#include "trend/trend_bands.h"

namespace tc {

TrendBands::TrendBands(double join, double gap, double markSpacing)
    : m_join(join), m_gap(gap), m_markSpacing(markSpacing) {}

void TrendBands::add(double key, const TrendSample &sample) {
    const bool afterGap =
        m_haveLast && (sample.gapBefore || (m_gap > 0 && key - m_lastKey > m_gap));
    // Most samples change nothing: the open stretches then run on, and their ends are written
    // at the next change, at a gap or by finish().
    if (m_haveLast && !afterGap && sample.statusWord == m_lastStatus &&
        sample.runGroup == m_lastGroup && sample.runSegment == m_lastSegment) {
        m_lastKey = key;
        return;
    }
    for (int lamp = 0; lamp < kTrendLampCount; ++lamp) {
        auto &list = m_stretches[static_cast<size_t>(lamp)];
        bool &open = m_open[static_cast<size_t>(lamp)];
        const bool lit = (sample.statusWord & kTrendLamps[lamp].bit) != 0;
        // An open stretch holds the last lit sample until this one, unless a gap came between:
        // then it ends at the sample before the gap.
        if (open)
            list.back().to = afterGap ? m_lastKey : key;
        open = false;
        if (!lit)
            continue;
        if (!list.isEmpty() && key - list.back().to <= m_join)
            list.back().to = key;
        else
            list.push_back({key, key});
        open = true;
    }
    const bool running = (sample.statusWord & 0x8000) != 0;
    const bool changed = sample.runGroup != m_lastGroup || sample.runSegment != m_lastSegment ||
                         (running && !(m_lastStatus & 0x8000));
    if (running && changed && (m_marks.isEmpty() || key - m_marks.back().key >= m_markSpacing))
        m_marks.push_back({key, sample.runGroup, sample.runSegment});
    m_lastGroup = sample.runGroup;
    m_lastSegment = sample.runSegment;
    m_lastStatus = sample.statusWord;
    m_haveLast = true;
    m_lastKey = key;
}

void TrendBands::finish() {
    for (int lamp = 0; lamp < kTrendLampCount; ++lamp)
        if (m_open[static_cast<size_t>(lamp)])
            m_stretches[static_cast<size_t>(lamp)].back().to = m_lastKey;
    m_open.fill(false);
}

} // namespace tc
