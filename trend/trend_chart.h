#pragma once
#include "trend/trend_history.h"

#include <qcustomplot.h>

namespace tc {

enum class TrendCurve { Pv, Sv, Out };
inline constexpr int kTrendCurveCount = 3;

// One station of an overlay: its history, the name its curves carry in the legend ("站 2 炉2")
// and its colour.
struct TrendOverlay {
    const TrendHistory *history = nullptr;
    QString name;
    QColor color;
};

// The trend's plot: PV and SV on the left axis, the output on the right one, and under them a
// strip with one band per lamp and the program's group-segment marks. Time runs along both on
// one shared range. Only the visible range is handed to the plot, thinned to min and max per
// pixel column, so that a redraw costs the same with ten minutes or a day of history.
// The left axis scales to the visible PV and SV of the shown curves and shows one decimal when
// a visible sample had decimal point 1; the right one to the visible output. Both leave
// headroom above and below the data. Their captions stand level above them, the legend
// between the captions; the time axis shows the times, and the date once and where it changes.
class TrendChart : public QCustomPlot {
    Q_OBJECT
  public:
    // The share of the data's span left free above and below it on a value axis.
    static constexpr double kHeadroom = 0.1;

    static constexpr int kMaxOverlay = 4;
    // The colour of an overlaid station at place 0 .. kMaxOverlay - 1.
    static QColor overlayColor(int place);

    explicit TrendChart(const TrendHistory *history, QWidget *parent = nullptr);

    // The history drawn: its PV, SV and output, its lamps and program marks, its samples read
    // by the cursor.
    void setHistory(const TrendHistory *history);
    const TrendHistory *history() const { return m_history; }
    // With stations overlaid (at most kMaxOverlay; the rest are left out), the curves are each
    // station's PV, and its SV (dashed) while SV is shown, in its colour and named "站 2 炉2"
    // and "站 2 炉2 SV"; the output is not drawn, the lamps and marks stay the history's,
    // and the cursor reads every overlaid station. An empty overlay draws the history alone.
    void setOverlay(std::vector<TrendOverlay> overlay);
    // Both at once, for a change that takes a history away from either.
    void setSources(const TrendHistory *history, std::vector<TrendOverlay> overlay);
    const std::vector<TrendOverlay> &overlay() const { return m_overlay; }
    // The PV or SV curve of the overlay's station at place (0 .. kMaxOverlay - 1).
    QCPGraph *overlayGraph(int place, TrendCurve curve) const {
        return m_overlayGraphs[static_cast<size_t>(place)][curve == TrendCurve::Sv ? 1 : 0];
    }

    // The value range shown for data from low to high: never narrower than minSpan, with
    // kHeadroom of it free above and below.
    static QCPRange valueRange(double low, double high, double minSpan);
    // The captions of the left (PV / SV) and right (output) axes.
    QCPTextElement *leftCaption() const { return m_leftCaption; }
    QCPTextElement *rightCaption() const { return m_rightCaption; }

    QCPGraph *graph(TrendCurve curve) const { return m_curves[static_cast<int>(curve)]; }
    QCPGraph *band(int lamp) const { return m_bands[static_cast<size_t>(lamp)]; }
    QCPAxisRect *bandRect() const { return m_bandRect; }
    int markCount() const { return m_markCount; }

    void setCurveShown(TrendCurve curve, bool shown);
    // Shows [fromMs, toMs] without counting as the operator's move.
    void showRange(qint64 fromMs, qint64 toMs);
    // Hands the visible range to the plot again (after new samples or a move) and replots
    // when the event loop is next idle.
    void rebuild();
    // The tracer and the returned readout text for the sample nearest ms; "" with no samples.
    QString traceAt(qint64 ms);

  signals:
    // The operator moved or zoomed the time range (drag, wheel or box).
    void rangeMovedByOperator();
    void traced(const QString &readout);

  private:
    void setUpAxes(QCPAxisRect *rect, bool timeLabels);
    void rangeChanged(const QCPRange &range);
    void mousePressed(QMouseEvent *event);
    void mouseMoved(QMouseEvent *event);
    void placeMarks(const class TrendBands &bands);
    void updateLegend();

    const TrendHistory *m_history;
    QCPAxisRect *m_bandRect;
    QCPTextElement *m_leftCaption;
    QCPTextElement *m_rightCaption;
    QCPGraph *m_curves[kTrendCurveCount];
    std::vector<TrendOverlay> m_overlay;
    std::array<std::array<QCPGraph *, 2>, kMaxOverlay> m_overlayGraphs;
    std::array<QCPGraph *, kTrendLampCount> m_bands;
    QCPItemTracer *m_tracer;
    QList<QCPItemText *> m_marks;
    int m_markCount = 0;
    bool m_settingRange = false;
};

} // namespace tc
