/*
 * Feeds points in key order into pixel columns, and writes a column's lowest and highest point
 * once a later column, a gap, the right edge or the end closes it. The inline add() and addSlow()
 * share m_column, m_min, m_max and m_lastKey: addSlow() opens a column, add() goes on filling it.
 */
#include "trend/column_reducer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tc {

ColumnReducer::ColumnReducer(double from, double to, int columns, double gap)
    : m_from(from), m_to(to), m_columns(std::max(columns, 1)), m_gap(gap),
      m_scale(to > from ? m_columns / (to - from) : 0) {}

void ColumnReducer::push(const Point &p) {
    m_keys.push_back(p.key);
    m_values.push_back(p.value);
}

void ColumnReducer::breakLine() {
    // The NaN takes the key of the point written last, so that the keys stay in order. With
    // nothing written, or a NaN at the end already, there is no line to break.
    if (!m_keys.isEmpty() && !std::isnan(m_values.back())) {
        m_keys.push_back(m_keys.back());
        m_values.push_back(std::numeric_limits<double>::quiet_NaN());
    }
}

void ColumnReducer::flushColumn() {
    if (m_column < 0)
        return;
    if (m_min.key == m_max.key) {
        push(m_min);
    } else if (m_min.key < m_max.key) {
        push(m_min);
        push(m_max);
    } else {
        push(m_max);
        push(m_min);
    }
    m_column = -1;
}

void ColumnReducer::addSlow(double key, double value, bool gapMarked) {
    if (m_haveAfter)
        return;
    const bool gapBefore = m_haveLast && (gapMarked || (m_gap > 0 && key - m_lastKey > m_gap));
    m_haveLast = true;
    m_lastKey = key;
    if (key < m_from) {
        m_haveBefore = true;
        m_before = {key, value};
        return;
    }
    if (m_haveBefore) {
        // The first point in range: the one before it starts the line at the left edge.
        push(m_before);
        m_haveBefore = false;
    }
    if (gapBefore) {
        // The column goes out first, or its points would land behind the NaN.
        flushColumn();
        breakLine();
    }
    if (key >= m_to) {
        flushColumn();
        push({key, value});
        m_haveAfter = true;
        return;
    }
    // Range 0..10 over 2 columns has scale 0.2: key 7 gives 1.4, so column 1. The min() keeps a
    // key just below m_to in the last column should rounding lift it.
    const int column = std::min(static_cast<int>((key - m_from) * m_scale), m_columns - 1);
    if (column != m_column) {
        flushColumn();
        m_column = column;
        m_min = m_max = {key, value};
        return;
    }
    if (value < m_min.value)
        m_min = {key, value};
    if (value > m_max.value)
        m_max = {key, value};
}

void ColumnReducer::finish() {
    flushColumn();
    if (m_haveBefore) {
        // Nothing in range: the last point before it is all there is to draw.
        push(m_before);
        m_haveBefore = false;
    }
}

} // namespace tc
