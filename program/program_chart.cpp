/*
 * Draws a program's set-value profile over time, with the measured PV of the current pass on top,
 * in a QCustomPlot. setProfile() and setRun() only store their arguments; rebuild() turns them
 * into graph data, item positions and axis ranges. It calls rebuildPv() before it scales the y
 * axis, because that range must hold both curves. One time base serves everything drawn: profile
 * times are divided by the time scale, and wall-clock milliseconds have the pass start subtracted.
 */
#include "program/program_chart.h"

#include "trend/column_reducer.h"

#include <algorithm>

namespace tc {
namespace {

// Block 0 comes every 1.5 s; a longer silence is a break in the PV curve.
constexpr double kGapSeconds = 10.0;
// The axis rectangle can be very narrow, for instance before the widget is laid out; the PV is
// still reduced to this many columns then.
constexpr int kMinColumns = 100;
const QColor kProfileColor(0x00, 0x40, 0xC0);
const QColor kPvColor(0xD0, 0x00, 0x00);
const QColor kShadeColor(0xFF, 0xE0, 0x80, 0x70);

} // namespace

// The plot owns the graphs and items made here, so the members are plain pointers. The history is
// only borrowed: it may be null, and otherwise must stay alive for as long as rebuild() is called.
ProgramChart::ProgramChart(const TrendHistory *history, QWidget *parent)
    : QCustomPlot(parent), m_history(history) {
    setObjectName(QStringLiteral("ProgramChart"));
    setPlottingHints(QCP::phFastPolylines | QCP::phCacheLabels);
    setNotAntialiasedElements(QCP::aePlottables);
    setLocale(QLocale());

    m_shade = new QCPItemRect(this);
    m_shade->setPen(Qt::NoPen);
    m_shade->setBrush(kShadeColor);
    // Only y is a ratio of the axis rectangle (0 top, 1 bottom), so the shade fills the full
    // height whatever the value range; x stays in plot seconds.
    m_shade->topLeft->setTypeY(QCPItemPosition::ptAxisRectRatio);
    m_shade->bottomRight->setTypeY(QCPItemPosition::ptAxisRectRatio);
    m_shade->setVisible(false);
    m_shade->setLayer(QStringLiteral("background"));

    m_profile = addGraph();
    m_profile->setName(QStringLiteral("程序 SV"));
    m_profile->setPen(QPen(kProfileColor, 1));
    m_current = addGraph();
    m_current->setPen(QPen(kProfileColor, 3));
    m_current->removeFromLegend();
    m_pv = addGraph();
    m_pv->setName(QStringLiteral("PV"));
    m_pv->setPen(QPen(kPvColor, 1));
    m_pv->setAdaptiveSampling(false); // the data handed over is already one column's min/max

    m_now = new QCPItemStraightLine(this);
    m_now->setPen(QPen(Qt::gray, 1, Qt::DashLine));
    m_now->setVisible(false);

    m_ticker = QSharedPointer<QCPAxisTickerTime>::create();
    xAxis->setTicker(m_ticker);
    yAxis->setLabel(QStringLiteral("设定值 / PV"));
    xAxis->setLabel(QStringLiteral("自本轮开始的时间"));
    legend->setVisible(true);
    axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignRight);
}

void ProgramChart::setProfile(const std::vector<SegmentSpan> &spans, double timeScale,
                              int decimalPoint) {
    m_spans = spans;
    // rebuild() divides by the scale, so zero, a negative number or NaN becomes 1.
    m_timeScale = timeScale > 0 ? timeScale : 1;
    m_decimalPoint = decimalPoint;
}

void ProgramChart::setRun(qint64 passStartMs, qint64 fromMs, int segment, qint64 nowMs) {
    m_passStartMs = passStartMs;
    m_fromMs = fromMs;
    m_segment = segment;
    m_nowMs = nowMs;
}

void ProgramChart::rebuild() {
    QVector<double> keys, values;
    for (const ProfilePoint &p : ProfilePoints(m_spans)) {
        keys.push_back(p.seconds / m_timeScale);
        values.push_back(p.value);
    }
    // The last argument says the keys are already ascending, so QCustomPlot does not sort them.
    m_profile->setData(keys, values, true);
    const double total = keys.isEmpty() ? 0 : keys.back();

    // Segments count from 1; 0, or a number beyond the spans, hides the highlight and the marker.
    const bool running = m_segment >= 1 && m_segment <= static_cast<int>(m_spans.size());
    m_shade->setVisible(running);
    m_now->setVisible(running);
    m_current->data()->clear();
    if (running) {
        const SegmentSpan &s = m_spans[static_cast<size_t>(m_segment - 1)];
        const double from = s.startSeconds / m_timeScale;
        const double to = s.endSeconds / m_timeScale;
        m_current->setData({from, to}, {s.fromValue, s.toValue}, true);
        m_shade->topLeft->setCoords(from, 0);
        m_shade->bottomRight->setCoords(to, 1);
        const double now = (m_nowMs - m_passStartMs) / 1000.0;
        // The line runs endlessly through both points; with the same x it is vertical, and 0 and 1
        // only give its direction.
        m_now->point1->setCoords(now, 0);
        m_now->point2->setCoords(now, 1);
    }
    rebuildPv(total);

    // Values: the profile and the PV drawn, with room above and below.
    bool found = false;
    QCPRange range = m_profile->data()->valueRange(found);
    bool pvFound = false;
    const QCPRange pv = m_pv->data()->valueRange(pvFound);
    if (pvFound)
        range =
            found ? QCPRange(std::min(range.lower, pv.lower), std::max(range.upper, pv.upper)) : pv;
    if (found || pvFound) {
        // Values from 0 to 200 get 10 on each side; a flat curve gets 1, so the axis never has
        // zero height.
        const double pad = std::max(1.0, range.size() * 0.05);
        yAxis->setRange(range.lower - pad, range.upper + pad);
    }
    xAxis->setRange(0, std::max(total, 60.0));
    // Seconds matter in a program shorter than an hour (the simulator's demo lasts 39 s).
    m_ticker->setTimeFormat(total < 3600 ? QStringLiteral("%h:%m:%s") : QStringLiteral("%h:%m"));
    yAxis->setNumberFormat(QStringLiteral("f"));
    yAxis->setNumberPrecision(m_decimalPoint == 1 ? 1 : 0);
}

void ProgramChart::rebuildPv(double total) {
    // Cleared before the early return, so the curve of an earlier run does not stay when there is
    // no run or no sample.
    m_pv->data()->clear();
    if (!m_history || m_segment < 1 || m_history->size() == 0)
        return;
    const double to = std::max(total, (m_nowMs - m_passStartMs) / 1000.0);
    const int columns = std::max(kMinColumns, axisRect()->width());
    ColumnReducer reducer(0, std::max(to, 1.0), columns, kGapSeconds);
    const qint64 from = std::max(m_fromMs, m_passStartMs);
    for (size_t i = m_history->lowerIndex(from); i < m_history->size(); ++i) {
        const TrendSample &s = m_history->at(i);
        reducer.add((s.wallMs - m_passStartMs) / 1000.0, s.pv);
    }
    reducer.finish();
    m_pv->setData(reducer.keys(), reducer.values(), true);
}

} // namespace tc

#include "moc_program_chart.cpp"
