/*
 * Draws a history, or up to kMaxOverlay overlaid ones, as curves over a strip of lamp bands and
 * program marks on a shared time axis. Changes of source, curve visibility or time range all end
 * in rebuild(), which walks the samples around the visible range once per history, thins them to
 * pixel columns, sets the graphs' data and the value axes and queues a redraw. m_settingRange
 * tells a range set by the code from one moved with the mouse. Mouse moves take a separate path:
 * traceAt() places the crosshair and returns the text sent out by traced().
 */
#include "trend/trend_chart.h"

#include "trend/column_reducer.h"
#include "trend/locale_time.h"
#include "trend/trend_bands.h"

#include <QLocale>
#include <algorithm>
#include <cmath>
#include <limits>

namespace tc {

namespace {

// In pixels; rebuild() turns it into seconds with the width of one column.
constexpr double kMarkSpacingPx = 40.0;
constexpr int kBandWidthPx = 7;
// A plot not yet laid out may be almost without width; this keeps the column count usable as a
// divisor.
constexpr int kMinColumns = 100;
// Six lamp rows and a row of program marks above them, each row readable.
constexpr int kBandStripMinPx = 130;
constexpr double kMarkRow = kTrendLampCount + 0.7;

struct CurveStyle {
    const char *name;
    QColor color;
    bool rightAxis;
};
// The order is fixed: rebuild() and updateLegend() take index 0 for PV and 1 for SV, and rebuild()
// feeds the output to index 2.
const CurveStyle kCurveStyles[kTrendCurveCount] = {
    {"PV",  QColor(0xD0, 0x00, 0x00), false},
    {"SV",  QColor(0x00, 0x40, 0xC0), false},
    {"OUT", QColor(0x20, 0xA0, 0x20), true },
};
// In the order of kTrendLamps, whose index also gives the row.
const QColor kLampColors[kTrendLampCount] = {
    QColor(0xFF, 0x40, 0x40), QColor(0xFF, 0x80, 0x00), QColor(0xC0, 0x00, 0xC0),
    QColor(0x00, 0xA0, 0xA0), QColor(0x80, 0x80, 0x00), QColor(0x00, 0x60, 0xFF),
};

// The overlaid stations' colours, in the order of their places in the overlay.
const QColor kOverlayColors[TrendChart::kMaxOverlay] = {
    QColor(0xD0, 0x00, 0x00),
    QColor(0x00, 0x40, 0xC0),
    QColor(0x00, 0x90, 0x30),
    QColor(0xB0, 0x00, 0xB0),
};

// The plot's time axis counts seconds since the epoch as doubles, the samples whole milliseconds;
// Seconds() and Millis() are the two ways across.
double Seconds(qint64 ms) { return ms / 1000.0; }

// Calls visit for each sample of history from the last one before fromMs to the first one
// after toMs, in time order: the loaded part, then the live one, each walked with its own
// iterator.
template <class Visit>
void VisitRange(const TrendHistory &history, qint64 fromMs, qint64 toMs, Visit &&visit) {
    // One sample further left, if there is one, so that the line can enter from the edge.
    size_t first = history.lowerIndex(fromMs);
    first = first > 0 ? first - 1 : 0;
    // One past the sample at or after toMs, so that this one is visited too; size() caps it when
    // there is none.
    const size_t last = std::min(history.lowerIndex(toMs) + 1, history.size());
    const size_t loaded = history.loadedCount();
    for (size_t i = first; i < std::min(last, loaded); ++i)
        visit(history.loaded()[i]);
    const auto &live = history.live();
    // Turns an index over both parts into a place in the live one: with 100 loaded samples, index
    // 103 is live sample 3. An index below 100 is raised to 100 first, as the unsigned subtraction
    // would wrap, and gives the live begin. A range wholly in the loaded part thus has equal ends
    // here and visits nothing live.
    const auto liveAt = [&](size_t index) {
        return live.begin() + static_cast<std::ptrdiff_t>(std::max(index, loaded) - loaded);
    };
    const auto liveLast = liveAt(last);
    for (auto it = liveAt(first); it < liveLast; ++it)
        visit(*it);
}

// The span of the values drawn on one axis in the visible range.
struct Span {
    // The limits start crossed over, so the first value sets both, and a span that got no value is
    // told by low > high.
    double low = std::numeric_limits<double>::max();
    double high = std::numeric_limits<double>::lowest();
    bool oneDecimal = false;
    void add(double v) {
        low = std::min(low, v);
        high = std::max(high, v);
    }
    bool empty() const { return low > high; }
};
qint64 Millis(double seconds) { return static_cast<qint64>(std::llround(seconds * 1000.0)); }

// Time ticks labelled with the time, and the date only under the first tick and where it
// changes (TimeAxisLabels).
class TimeAxisTicker : public QCPAxisTickerDateTime {
  protected:
    // QCustomPlot asks here for the labels of all ticks at once, which lets a label depend on the
    // tick before it. The format character and precision are for plain numbers and are not needed.
    QVector<QString> createLabelVector(const QVector<double> &ticks, const QLocale &locale, QChar,
                                       int) override {
        return TimeAxisLabels(ticks, locale);
    }
};

} // namespace

QColor TrendChart::overlayColor(int place) {
    // A place outside the table takes the nearest end's colour instead of reading past it.
    return kOverlayColors[std::clamp(place, 0, kMaxOverlay - 1)];
}

// Widens a flat span about its middle before the headroom is added, so that small noise does not
// fill the whole height. With 100 to 104 and minSpan 10 the middle is 102 and the span becomes 97
// to 107; kHeadroom times 10 is then added at both ends.
QCPRange TrendChart::valueRange(double low, double high, double minSpan) {
    if (high - low < minSpan) {
        const double mid = (low + high) / 2;
        low = mid - minSpan / 2;
        high = mid + minSpan / 2;
    }
    const double pad = (high - low) * kHeadroom;
    return {low - pad, high + pad};
}

namespace {

QCPTextElement *AxisCaption(QCustomPlot *plot, const char *text, Qt::Alignment side) {
    auto *caption = new QCPTextElement(plot, QString::fromUtf8(text), plot->font());
    caption->setTextFlags(static_cast<int>(side | Qt::AlignBottom));
    caption->setMargins(QMargins(4, 2, 4, 2));
    return caption;
}

} // namespace

// Sets up the whole layout and every graph once; later changes only swap data, names, pens and
// visibility. The order matters at the end: showRange() runs rebuild(), which needs the graphs,
// the band strip and the time axes in place.
TrendChart::TrendChart(const TrendHistory *history, QWidget *parent)
    : QCustomPlot(parent), m_history(history) {
    setObjectName(QStringLiteral("Chart"));
    // A redraw per sample: the curves as plain polylines, which the raster engine draws many
    // times faster than antialiased ones; the text stays smooth.
    setPlottingHints(QCP::phFastPolylines | QCP::phCacheLabels);
    setNotAntialiasedElements(QCP::aePlottables);
    setLocale(QLocale());
    QCPAxisRect *main = axisRect();
    m_bandRect = new QCPAxisRect(this);
    plotLayout()->addElement(1, 0, m_bandRect);
    // Above the curves, a row with the value axes' captions written level over their axes
    // and the legend between them, so that no caption is turned on its side and the legend
    // covers no curve.
    plotLayout()->insertRow(0);
    auto *captions = new QCPLayoutGrid;
    plotLayout()->addElement(0, 0, captions);
    m_leftCaption = AxisCaption(this, "PV / SV", Qt::AlignLeft);
    m_rightCaption = AxisCaption(this, "输出 %", Qt::AlignRight);
    captions->addElement(0, 0, m_leftCaption);
    captions->addElement(0, 2, m_rightCaption);
    // The inserted row has moved the others down: 0 holds the captions, 1 the curves, 2 the band
    // strip. The tiny factor keeps row 0 at about its minimum height, while curves and strip share
    // the rest 3 to 1.
    plotLayout()->setRowStretchFactor(0, 0.001);
    plotLayout()->setRowStretchFactor(1, 3);
    plotLayout()->setRowStretchFactor(2, 1);
    m_bandRect->setMinimumSize(0, kBandStripMinPx);
    plotLayout()->setRowSpacing(0);
    // Common left and right margins put the same time at the same x in both rects, however wide
    // their tick labels are.
    auto *margins = new QCPMarginGroup(this);
    main->setMarginGroup(QCP::msLeft | QCP::msRight, margins);
    m_bandRect->setMarginGroup(QCP::msLeft | QCP::msRight, margins);
    setUpAxes(main, false);
    setUpAxes(m_bandRect, true);

    // QCustomPlot starts with the right axis hidden and without tick labels.
    main->axis(QCPAxis::atRight)->setVisible(true);
    main->axis(QCPAxis::atRight)->setTickLabels(true);
    for (int i = 0; i < kTrendCurveCount; ++i) {
        const CurveStyle &style = kCurveStyles[i];
        QCPGraph *g = addGraph(main->axis(QCPAxis::atBottom),
                               main->axis(style.rightAxis ? QCPAxis::atRight : QCPAxis::atLeft));
        g->setName(QString::fromLatin1(style.name));
        g->setPen(QPen(style.color, 1));
        g->setAdaptiveSampling(false); // the data handed over is already one column's min/max
        m_curves[i] = g;
    }
    // A pair of graphs per place, PV first and SV second, made in advance and hidden until
    // setSources() and updateLegend() give them a station. addGraph() enters a graph in the legend
    // by itself, hence the removal.
    for (auto &pair : m_overlayGraphs)
        for (QCPGraph *&g : pair) {
            g = addGraph(main->axis(QCPAxis::atBottom), main->axis(QCPAxis::atLeft));
            g->setAdaptiveSampling(false);
            g->setVisible(false);
            g->removeFromLegend();
        }
    legend->setVisible(true);
    legend->setFont(font());
    legend->setWrap(4); // four stations' PV and SV stand in two rows
    legend->setFillOrder(QCPLegend::foColumnsFirst);
    legend->setBorderPen(Qt::NoPen);
    legend->setBrush(Qt::NoBrush);
    // Out of the inset layout, which floats over the curves, and into the middle cell of the
    // caption row.
    main->insetLayout()->take(legend);
    captions->addElement(0, 1, legend);
    // Equal outer columns keep the legend centred, at about its own width.
    captions->setColumnStretchFactors({1, 0.001, 1});

    // The band strip: one row per lamp, named on its left axis.
    QCPAxis *rows = m_bandRect->axis(QCPAxis::atLeft);
    auto ticker = QSharedPointer<QCPAxisTickerText>::create();
    for (int lamp = 0; lamp < kTrendLampCount; ++lamp) {
        ticker->addTick(lamp + 1, QString::fromLatin1(kTrendLamps[lamp].name));
        // A lamp's stretches are a thick horizontal line at the height of its row.
        QCPGraph *g = addGraph(m_bandRect->axis(QCPAxis::atBottom), rows);
        QPen pen(kLampColors[lamp], kBandWidthPx);
        // A flat cap ends the bar at the stretch's own time; a square one would add half the pen
        // width at both ends.
        pen.setCapStyle(Qt::FlatCap);
        g->setPen(pen);
        g->removeFromLegend();
        m_bands[static_cast<size_t>(lamp)] = g;
    }
    rows->setTicker(ticker);
    rows->setRange(0.4, kMarkRow + 0.9);
    rows->grid()->setVisible(false);
    rows->setSubTicks(false);

    m_tracer = new QCPItemTracer(this);
    m_tracer->setStyle(QCPItemTracer::tsCrosshair);
    m_tracer->setPen(QPen(Qt::gray, 1, Qt::DashLine));
    m_tracer->setClipToAxisRect(true);
    m_tracer->setVisible(false);

    // Time moves only horizontally: drag pans, the wheel zooms, Ctrl + drag draws a box.
    setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    // Both rects drag and zoom their own time axis; rangeChanged() carries the new range over to
    // the other.
    for (QCPAxisRect *rect : {main, m_bandRect}) {
        rect->setRangeDrag(Qt::Horizontal);
        rect->setRangeZoom(Qt::Horizontal);
        rect->setRangeDragAxes(rect->axis(QCPAxis::atBottom), nullptr);
        rect->setRangeZoomAxes(rect->axis(QCPAxis::atBottom), nullptr);
    }
    connect(main->axis(QCPAxis::atBottom), qOverload<const QCPRange &>(&QCPAxis::rangeChanged),
            this, &TrendChart::rangeChanged);
    connect(m_bandRect->axis(QCPAxis::atBottom),
            qOverload<const QCPRange &>(&QCPAxis::rangeChanged), this, &TrendChart::rangeChanged);
    connect(this, &QCustomPlot::mousePress, this, &TrendChart::mousePressed);
    connect(this, &QCustomPlot::mouseMove, this, &TrendChart::mouseMoved);

    // The signals are connected by now, so showRange() also brings the strip's time axis to this
    // range through rangeChanged().
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    showRange(now - 10 * 60 * 1000, now);
}

// Gives both rects the same kind of time axis, so that their ticks fall alike; the labels are
// shown under the lower one alone.
void TrendChart::setUpAxes(QCPAxisRect *rect, bool timeLabels) {
    QCPAxis *time = rect->axis(QCPAxis::atBottom);
    auto ticker = QSharedPointer<TimeAxisTicker>::create();
    ticker->setDateTimeSpec(Qt::LocalTime);
    ticker->setTickCount(6);
    time->setTicker(ticker);
    time->setTickLabels(timeLabels);
    for (QCPAxis *axis : rect->axes()) {
        axis->setTickLabelFont(font());
        axis->setLabelFont(font());
    }
}

// The flag has to be set first: updateLegend() derives the overlay graphs' visibility from it, and
// rebuild() scales the left axis to the visible curves.
void TrendChart::setCurveShown(TrendCurve curve, bool shown) {
    graph(curve)->setVisible(shown);
    updateLegend();
    rebuild();
}

void TrendChart::setHistory(const TrendHistory *history) { setSources(history, m_overlay); }

// An empty list goes back to the history's own curves.
void TrendChart::setOverlay(std::vector<TrendOverlay> overlay) {
    setSources(m_history, std::move(overlay));
}

// The histories are read again at each rebuild and trace, so they must stay alive as long as they
// are set here. The main one must not be null even with an overlay, as rebuild() takes the gap and
// the bands from it.
void TrendChart::setSources(const TrendHistory *history, std::vector<TrendOverlay> overlay) {
    m_history = history;
    if (overlay.size() > static_cast<size_t>(kMaxOverlay))
        overlay.resize(kMaxOverlay);
    m_overlay = std::move(overlay);
    for (size_t i = 0; i < m_overlayGraphs.size(); ++i) {
        // Places without a station are emptied, so that no old curve is left in them.
        if (i >= m_overlay.size()) {
            for (QCPGraph *g : m_overlayGraphs[i])
                g->data()->clear();
            continue;
        }
        const TrendOverlay &o = m_overlay[i];
        m_overlayGraphs[i][0]->setName(o.name);
        m_overlayGraphs[i][0]->setPen(QPen(o.color, 1));
        m_overlayGraphs[i][1]->setName(o.name + QStringLiteral(" SV"));
        m_overlayGraphs[i][1]->setPen(QPen(o.color, 1, Qt::DashLine));
    }
    // Legend before data: it settles which overlay graphs are visible.
    updateLegend();
    rebuild();
}

// The legend names the curves drawn, in their order: the history's PV, SV and OUT, or each
// overlaid station's PV and SV; an overlay draws no output, and so shows no output axis.
void TrendChart::updateLegend() {
    const bool overlaid = !m_overlay.empty();
    yAxis2->setVisible(!overlaid);
    m_rightCaption->setText(overlaid ? QString() : QStringLiteral("输出 %"));
    legend->clearItems();
    for (int i = 0; i < kTrendCurveCount; ++i)
        if (!overlaid && m_curves[i]->visible())
            m_curves[i]->addToLegend();
    for (size_t i = 0; i < m_overlayGraphs.size(); ++i)
        for (int c = 0; c < 2; ++c) {
            QCPGraph *g = m_overlayGraphs[i][static_cast<size_t>(c)];
            // The overlay has no switches of its own: a station's PV and SV follow those of the
            // main curves, which keep their flags while an overlay is shown.
            g->setVisible(i < m_overlay.size() && m_curves[c]->visible());
            if (g->visible())
                g->addToLegend();
        }
}

void TrendChart::showRange(qint64 fromMs, qint64 toMs) {
    // Setting the axis calls rangeChanged() at once. The flag lets it copy the range to the strip
    // but keeps it from reporting a move by the operator and from rebuilding, which is done once
    // below.
    m_settingRange = true;
    // At least one second wide: from 5000 to 5000 ms becomes 5 to 6 s.
    xAxis->setRange(Seconds(fromMs), Seconds(std::max(toMs, fromMs + 1000)));
    m_settingRange = false;
    rebuild();
}

void TrendChart::rangeChanged(const QCPRange &range) {
    // Keep the two time axes on one range; the second setRange of a pair changes nothing.
    const bool wasSetting = m_settingRange;
    // Setting the other axis calls this method again from inside. That inner call finds the flag
    // set and restores it to set, so it neither emits nor rebuilds; the outer one restores the
    // value it found, which is clear for a drag, a zoom or a box.
    m_settingRange = true;
    xAxis->setRange(range);
    m_bandRect->axis(QCPAxis::atBottom)->setRange(range);
    m_settingRange = wasSetting;
    if (!m_settingRange) {
        emit rangeMovedByOperator();
        rebuild();
    }
}

void TrendChart::mousePressed(QMouseEvent *event) {
    // Read before QCustomPlot decides between a drag and a box for this press.
    setSelectionRectMode(event->modifiers() & Qt::ControlModifier ? QCP::srmZoom : QCP::srmNone);
}

void TrendChart::mouseMoved(QMouseEvent *event) {
    if (!axisRect()->rect().contains(event->pos()) && !m_bandRect->rect().contains(event->pos()))
        return;
    // The curves' axis also converts positions over the strip, as the two rects share their left
    // and right margins.
    emit traced(traceAt(Millis(xAxis->pixelToCoord(event->position().x()))));
}

// Collects everything drawn in one pass over the main history and one over each overlaid one, then
// hands the results to the graphs. Its cost grows with the samples in range, the drawing with the
// pixel columns.
void TrendChart::rebuild() {
    const QCPRange range = xAxis->range();
    const int columns = std::max(axisRect()->width(), kMinColumns);
    // Seconds per pixel column: 600 s over 1200 pixels give 0.5 s. Stretches of a lamp no more
    // than that apart join, and program marks keep at least 40 times that, 20 s, between them.
    const double column = range.size() / columns;
    const qint64 fromMs = Millis(range.lower);
    const qint64 toMs = Millis(range.upper);
    const double gap = m_history->gapSeconds();
    const bool overlaid = !m_overlay.empty();

    std::array<ColumnReducer, kTrendCurveCount> reducers{
        ColumnReducer(range.lower, range.upper, columns, gap),
        ColumnReducer(range.lower, range.upper, columns, gap),
        ColumnReducer(range.lower, range.upper, columns, gap)};
    TrendBands bands(column, gap, column * kMarkSpacingPx);
    Span values, outputs;
    bool any = false;
    // With PV and SV both hidden the left axis gets no values and keeps its range.
    const bool pvOrSv = m_curves[0]->visible() || m_curves[1]->visible();

    VisitRange(*m_history, fromMs, toMs, [&](const TrendSample &s) {
        const double key = Seconds(s.wallMs);
        // Under an overlay the reducers stay empty, so the setData() below clears the main curves
        // without touching their visibility.
        if (!overlaid) {
            reducers[0].add(key, s.pv, s.gapBefore);
            reducers[1].add(key, s.sv, s.gapBefore);
            reducers[2].add(key, s.out, s.gapBefore);
        }
        // The samples beyond the edges only lead the lines in and out; they must not stretch the
        // value axes or light a lamp outside the range.
        if (s.wallMs < fromMs || s.wallMs > toMs)
            return;
        // The strip belongs to the main history also while stations are overlaid, so the bands are
        // fed before the overlay case returns.
        bands.add(key, s);
        if (overlaid)
            return;
        any = true;
        if (pvOrSv) {
            for (TrendCurve c : {TrendCurve::Pv, TrendCurve::Sv})
                if (graph(c)->visible())
                    values.add(c == TrendCurve::Pv ? s.pv : s.sv);
            // One sample with a decimal is enough to label the whole axis with one.
            values.oneDecimal = values.oneDecimal || s.decimalPoint == 1;
        }
        outputs.add(s.out);
    });
    // The last stretches and columns are still open until finish(), so it comes before any result
    // is read.
    bands.finish();
    for (int i = 0; i < kTrendCurveCount; ++i) {
        reducers[static_cast<size_t>(i)].finish();
        // The last argument says that the keys are sorted, which saves a sort; it rests on the
        // samples coming in time order.
        m_curves[i]->setData(reducers[static_cast<size_t>(i)].keys(),
                             reducers[static_cast<size_t>(i)].values(), true);
    }
    for (int lamp = 0; lamp < kTrendLampCount; ++lamp) {
        QVector<double> keys, rows;
        for (const TrendBands::Stretch &s : bands.stretches(lamp)) {
            // A lamp lit for one sample still shows as one column.
            keys << s.from << std::max(s.to, s.from + column) << s.to;
            // The third value, a NaN, lifts the pen between two stretches, as all stretches of a
            // lamp are one graph.
            rows << lamp + 1 << lamp + 1 << std::numeric_limits<double>::quiet_NaN();
        }
        m_bands[static_cast<size_t>(lamp)]->setData(keys, rows, true);
    }
    placeMarks(bands);

    // Each overlaid station thinned to the pixel columns like the history alone.
    for (size_t i = 0; i < m_overlay.size(); ++i) {
        // The gap is that history's own: one that joins by its marks alone has 0 here, whatever
        // the main history uses.
        const TrendHistory &h = *m_overlay[i].history;
        ColumnReducer pv(range.lower, range.upper, columns, h.gapSeconds());
        ColumnReducer sv(range.lower, range.upper, columns, h.gapSeconds());
        VisitRange(h, fromMs, toMs, [&](const TrendSample &s) {
            const double key = Seconds(s.wallMs);
            pv.add(key, s.pv, s.gapBefore);
            sv.add(key, s.sv, s.gapBefore);
            // The reducers above have the sample already; what follows is for the scale of the
            // left axis.
            if (s.wallMs < fromMs || s.wallMs > toMs || !pvOrSv)
                return;
            any = true;
            if (m_curves[0]->visible())
                values.add(s.pv);
            if (m_curves[1]->visible())
                values.add(s.sv);
            values.oneDecimal = values.oneDecimal || s.decimalPoint == 1;
        });
        pv.finish();
        sv.finish();
        m_overlayGraphs[i][0]->setData(pv.keys(), pv.values(), true);
        m_overlayGraphs[i][1]->setData(sv.keys(), sv.values(), true);
    }

    // With nothing in view the axes keep their last range instead of jumping to a made-up one.
    if (any && !values.empty()) {
        // The least span goes with the display: 1.0 when tenths are shown, 10 when whole numbers
        // are, so that tick labels do not repeat.
        yAxis->setRange(valueRange(values.low, values.high, values.oneDecimal ? 1.0 : 10.0));
        yAxis->setNumberFormat(QStringLiteral("f"));
        yAxis->setNumberPrecision(values.oneDecimal ? 1 : 0);
    }
    if (any && !outputs.empty())
        yAxis2->setRange(valueRange(outputs.low, outputs.high, 5.0));
    // Queued, so that several rebuilds in one turn of the event loop lead to one redraw.
    replot(rpQueuedReplot);
}

// Text items are kept and used again: the list grows to the largest number of marks met so far,
// and those not needed now are hidden. This spares making and deleting items at each new sample.
void TrendChart::placeMarks(const TrendBands &bands) {
    const QVector<TrendBands::Mark> &marks = bands.marks();
    while (m_marks.size() < marks.size()) {
        auto *text = new QCPItemText(this);
        text->setClipAxisRect(m_bandRect);
        text->setClipToAxisRect(true);
        // Tied to the strip's axes, so that setCoords() below takes a time and a row height.
        text->position->setAxes(m_bandRect->axis(QCPAxis::atBottom),
                                m_bandRect->axis(QCPAxis::atLeft));
        text->setPositionAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        text->setFont(font());
        m_marks.push_back(text);
    }
    for (int i = 0; i < m_marks.size(); ++i) {
        QCPItemText *text = m_marks[i];
        text->setVisible(i < marks.size());
        if (i >= marks.size())
            continue;
        const TrendBands::Mark &m = marks[i];
        text->position->setCoords(m.key, kMarkRow);
        text->setText(QStringLiteral("%1-%2").arg(m.runGroup).arg(m.runSegment));
    }
    m_markCount = static_cast<int>(marks.size());
}

// Builds the text for the time under the cursor and moves the crosshair to match. With an overlay
// the text starts with the cursor's own time, since each station's nearest sample has a different
// one; without, it starts with the sample's time.
QString TrendChart::traceAt(qint64 ms) {
    const QLocale locale = this->locale();
    // Written with as many decimals as the sample's decimal point gives: 234.5 at 1, otherwise
    // whole.
    const auto number = [&](double v, const TrendSample &s) {
        return locale.toString(v, 'f', s.decimalPoint == 1 ? 1 : 0);
    };
    if (!m_overlay.empty()) {
        // Each overlaid station's sample nearest to the cursor, if one is in view.
        QString text = LocaleDateTimeText(ms, locale);
        bool traced = false;
        for (const TrendOverlay &o : m_overlay) {
            const TrendSample *s = o.history->nearest(ms);
            text += QStringLiteral("   ") + o.name;
            // The nearest sample may lie far off when a station was silent; one outside the
            // visible range counts as none and shows a dash.
            if (!s || !xAxis->range().contains(Seconds(s->wallMs))) {
                text += QStringLiteral(" —");
                continue;
            }
            text += QStringLiteral(" PV %1 SV %2").arg(number(s->pv, *s), number(s->sv, *s));
            // There is one crosshair for all, and it goes to the first station in the overlay's
            // order with a sample in view.
            if (!traced)
                m_tracer->position->setCoords(Seconds(s->wallMs), s->pv);
            traced = true;
        }
        m_tracer->setVisible(traced);
        replot(rpQueuedReplot);
        return text;
    }
    const TrendSample *s = m_history->nearest(ms);
    m_tracer->setVisible(s != nullptr);
    if (!s)
        return {};
    // The crosshair sits on the PV value, also when that curve is hidden.
    m_tracer->position->setCoords(Seconds(s->wallMs), s->pv);
    replot(rpQueuedReplot);
    QString text = QStringLiteral("%1   PV %2   SV %3   输出 %4%")
                       .arg(LocaleDateTimeText(s->wallMs, locale), number(s->pv, *s),
                            number(s->sv, *s), locale.toString(s->out, 'f', 1));
    // Appends the names of the lamps lit in this sample, in the order of the strip's rows.
    for (const TrendLamp &lamp : kTrendLamps)
        if (s->statusWord & lamp.bit)
            text += QStringLiteral("   ") + QString::fromLatin1(lamp.name);
    text += QStringLiteral("   运行组 %1 运行段 %2").arg(s->runGroup).arg(s->runSegment);
    return text;
}

} // namespace tc

#include "moc_trend_chart.cpp"
