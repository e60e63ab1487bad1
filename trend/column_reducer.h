#pragma once
#include <QVector>

namespace tc {

// Thins one curve to what a chart of `columns` pixel columns can show: in each column the
// lowest and the highest point, in the order they came, so that every spike and dip keeps its
// height however long the history is. Points are fed in time order with add(); points left
// of the range keep only the last one and points right of it only the first, so that the
// line still runs to both edges. Two points further apart than gap (0: never) are not joined:
// a NaN between them breaks the line, as a chart library draws a gap; so does a point added
// with gapBefore.
//
// Example: range 0..10 over 2 columns, points (1,5) (2,9) (3,1) (4,6) (6,2) (7,2):
// column 0 keeps (2,9) then (3,1), column 1 keeps (6,2) alone (min and max are one point).
class ColumnReducer {
  public:
    ColumnReducer(double from, double to, int columns, double gap = 0);

    void add(double key, double value, bool gapBefore = false) {
        // The common case inline: a point in the column being collected, no gap before it.
        if (!gapBefore && m_column >= 0 && key < m_to && (m_gap <= 0 || key - m_lastKey <= m_gap) &&
            static_cast<int>((key - m_from) * m_scale) == m_column) {
            m_lastKey = key;
            if (value < m_min.value)
                m_min = {key, value};
            if (value > m_max.value)
                m_max = {key, value};
            return;
        }
        addSlow(key, value, gapBefore);
    }
    // Closes the last column; keys() and values() are then complete.
    void finish();

    const QVector<double> &keys() const { return m_keys; }
    const QVector<double> &values() const { return m_values; }

  private:
    struct Point {
        double key;
        double value;
    };
    void addSlow(double key, double value, bool gapBefore);
    void flushColumn();
    void push(const Point &p);
    void breakLine();

    double m_from;
    double m_to;
    int m_columns;
    double m_gap;
    double m_scale;

    bool m_haveBefore = false;
    Point m_before{};
    bool m_haveAfter = false;
    bool m_haveLast = false;
    double m_lastKey = 0;

    int m_column = -1; // the column being collected, -1 for none
    Point m_min{};
    Point m_max{};

    QVector<double> m_keys;
    QVector<double> m_values;
};

} // namespace tc
