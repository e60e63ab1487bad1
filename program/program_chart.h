#pragma once
#include "program/program_profile.h"
#include "trend/trend_history.h"

#include <qcustomplot.h>

namespace tc {

// The program's profile over time with the PV of the run drawn over it. Time runs in real
// seconds from the start of the pass (one program minute is 60 / timeScale s), labelled h:mm
// (h:mm:ss for a program shorter than an hour).
// The current segment is shaded and its part of the profile drawn thick; a line marks now.
// PV comes from the history, thinned to min and max per pixel column like the trend, so a
// redraw costs the same for ten minutes or a day.
class ProgramChart : public QCustomPlot {
    Q_OBJECT
  public:
    explicit ProgramChart(const TrendHistory *history, QWidget *parent = nullptr);

    void setProfile(const std::vector<SegmentSpan> &spans, double timeScale, int decimalPoint);
    // A run: its pass began at passStartMs (wall clock), PV is drawn from fromMs on (the run's
    // first sample or the pass start, whichever is later), segment is highlighted and nowMs
    // marked. segment 0: no run; the profile alone.
    void setRun(qint64 passStartMs, qint64 fromMs, int segment, qint64 nowMs);
    // Hands the data to the plot; replot() draws it.
    void rebuild();

    QCPGraph *profileGraph() const { return m_profile; }
    QCPGraph *pvGraph() const { return m_pv; }
    QCPGraph *currentGraph() const { return m_current; }
    QCPItemRect *segmentShade() const { return m_shade; }

  private:
    void rebuildPv(double total);

    const TrendHistory *m_history;
    QCPGraph *m_profile;
    QCPGraph *m_current;
    QCPGraph *m_pv;
    QCPItemRect *m_shade;
    QCPItemStraightLine *m_now;
    QSharedPointer<QCPAxisTickerTime> m_ticker;
    std::vector<SegmentSpan> m_spans;
    double m_timeScale = 1;
    int m_decimalPoint = 0;
    qint64 m_passStartMs = 0;
    qint64 m_fromMs = 0;
    qint64 m_nowMs = 0;
    int m_segment = 0;
};

} // namespace tc
