/*
 * Turns one load file into a PDF report and a CSV summary beside it. MakeLoadReport runs
 * MakeLoadReportNow on a worker thread; that reads the file, summarizes it, hands both results to
 * WriteLoadReportPdf and writes the CSV last. Everything on the pages goes through one Flow, whose
 * vertical position moves down with each piece, so the order of calls is the order on paper. The
 * chart draws with Flow's painter directly and must therefore reserve its space first and skip it
 * afterwards.
 */
#include "load/load_report.h"

#include "load/load_writes.h"
#include "record/local_time_text.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <memory>

namespace tc {

namespace {

const QString kFamily = QStringLiteral("Noto Sans CJK SC");
// Layout distances here are device pixels at this resolution: the 180 mm between the A4 margins
// come to about 1063 pixels. Fixed sizes such as the 200-pixel label boxes, the 4-pixel cell gap
// and the pen widths change their size on paper when this changes.
constexpr int kDpi = 150;
constexpr int kBodyPoints = 9;

// The time is shown in the local zone of the machine that makes the report, without naming the
// zone, so the same load file can print other clock times elsewhere.
QString TimeText(int64_t ms) {
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString UnitSuffix(const LoadHeader &h) { return h.unit.isEmpty() ? QString() : h.unit; }

// Text laid out from the top of the page down, a new page when the next piece does not fit.
class Flow {
  public:
    // The painter must already be active on the writer, because the first page's footer is drawn
    // here. Both are held by reference and must outlive the Flow.
    Flow(QPdfWriter &writer, QPainter &painter, QString footer)
        : m_writer(writer), m_p(painter), m_footer(std::move(footer)) {
        // Latin letters and digits from DejaVu Sans, the rest from the CJK face: digits shaped
        // by the CJK face come out as glyph variants a PDF reader cannot map back to text.
        m_body.setFamilies({QStringLiteral("DejaVu Sans"), kFamily});
        m_body.setPointSize(kBodyPoints);
        m_bold = m_body;
        m_bold.setBold(true);
        m_title = m_body;
        m_title.setPointSize(16);
        m_title.setBold(true);
        m_p.setFont(m_body);
        // Measured against the writer, not the screen, so that heights agree with the PDF's
        // resolution. It has to be set before footer_(), which places itself by it.
        m_lineHeight = QFontMetrics(m_body, &m_writer).lineSpacing();
        footer_();
    }

    int width() const { return m_writer.width(); }
    int y() const { return m_y; }
    int lineHeight() const { return m_lineHeight; }
    QPainter &painter() { return m_p; }

    // Keeps the two bottom lines free: the footer stands in the last one, the other stays blank. A
    // piece is moved whole and not split, and m_y may be 0 afterwards, so a caller must read the
    // position only after this call.
    void need(int height) {
        if (m_y + height > m_writer.height() - 2 * m_lineHeight)
            newPage();
    }
    void newPage() {
        m_writer.newPage();
        m_y = 0;
        // Counted before the footer is drawn, since the footer prints this number.
        ++m_page;
        footer_();
    }
    void skip(int height) { m_y += height; }

    void title(const QString &text) {
        m_p.setFont(m_title);
        const int h = QFontMetrics(m_title, &m_writer).lineSpacing();
        m_p.drawText(QRect(0, m_y, width(), h), Qt::AlignLeft | Qt::AlignVCenter, text);
        m_y += h + m_lineHeight / 2;
        m_p.setFont(m_body);
    }
    void heading(const QString &text) {
        // The heading itself takes 1.75 lines (a half, one and a quarter). Asking for three leaves
        // room for a first line of content, so a heading does not stand alone at the foot of a
        // page.
        need(3 * m_lineHeight);
        m_y += m_lineHeight / 2;
        m_p.setFont(m_bold);
        m_p.drawText(QRect(0, m_y, width(), m_lineHeight), Qt::AlignLeft | Qt::AlignVCenter, text);
        m_y += m_lineHeight;
        m_p.drawLine(0, m_y, width(), m_y);
        m_y += m_lineHeight / 4;
        m_p.setFont(m_body);
    }
    // One line of text, wrapped onto more lines where it is too long.
    void text(const QString &text, int indent = 0) {
        // The height of 100000 only keeps the measurement from being limited. Width and wrap flags
        // must be the same as in drawText below, or the reserved height would not match the lines
        // drawn.
        const QRect bound = QFontMetrics(m_body, &m_writer)
                                .boundingRect(QRect(0, 0, width() - indent, 100000),
                                              Qt::TextWordWrap | Qt::TextWrapAnywhere, text);
        need(bound.height());
        m_p.drawText(QRect(indent, m_y, width() - indent, bound.height()),
                     Qt::TextWordWrap | Qt::TextWrapAnywhere, text);
        // A text whose box is lower than a line, such as an empty one, still moves down by a full
        // line.
        m_y += std::max(bound.height(), m_lineHeight);
    }
    // One row of a table: each cell from its column's left edge (fractions of the width).
    void row(const QStringList &cells, const std::vector<double> &at, bool bold = false) {
        // Must come before the font is set: a new page draws its footer and leaves the body font
        // behind, which would undo a bold row.
        need(m_lineHeight);
        const QFont &font = bold ? m_bold : m_body;
        m_p.setFont(font);
        const QFontMetrics metrics(font, &m_writer);
        // One baseline for the whole row: a cell of CJK text alone, centred in its box by its
        // own face's metrics, would sit higher than its neighbours and read as a line apart.
        const int baseline = m_y + (m_lineHeight + metrics.ascent() - metrics.descent()) / 2;
        // Stops at the shorter of the two lists, so a cell without a column is not drawn. Cells
        // and column fractions have to be kept in step by the caller.
        for (int i = 0; i < cells.size() && size_t(i) < at.size(); ++i) {
            const int x = int(at[size_t(i)] * width());
            // A cell ends where the next column begins, the last one at the page edge. With a
            // width of 1000 and columns at 0.14 and 0.5, a cell runs from 140 to 500 and its text
            // is cut with an ellipsis beyond 356 pixels. Long text that must stay complete belongs
            // in text(), which wraps.
            const int right =
                size_t(i + 1) < at.size() ? int(at[size_t(i + 1)] * width()) : width();
            m_p.drawText(QPoint(x, baseline),
                         metrics.elidedText(cells[i], Qt::ElideRight, right - x - 4));
        }
        m_p.setFont(m_body);
        m_y += m_lineHeight;
    }

  private:
    // Draws at a fixed place and leaves m_y alone, so it can be called at any point of a page. It
    // does leave the body font set.
    void footer_() {
        m_p.setFont(m_body);
        const int h = m_writer.height();
        m_p.drawText(QRect(0, h - m_lineHeight, width(), m_lineHeight),
                     Qt::AlignRight | Qt::AlignVCenter,
                     QStringLiteral("%1 · 第 %2 页").arg(m_footer).arg(m_page));
    }

    QPdfWriter &m_writer;
    QPainter &m_p;
    QString m_footer;
    QFont m_body, m_bold, m_title;
    int m_lineHeight = 20;
    int m_y = 0;
    int m_page = 1;
};

// Per pixel column the first, lowest, highest and last value, so that a chart of 57,600 rows
// has at most four points a column and still shows every peak.
QPolygonF Envelope(const std::vector<RecordRow> &rows, size_t from, size_t to,
                   double RecordRow::*field, const std::function<double(int64_t)> &x,
                   const std::function<double(double)> &y) {
    // Takes the rows from `from` up to but not including `to`, which must be in time order for a
    // column to form one run. Values 5, 9, 2, 6 in one column give the points 5, 2, 9, 6: a
    // vertical stroke over the full range that joins its neighbours at the first and last value.
    QPolygonF out;
    size_t i = from;
    while (i < to) {
        const int column = int(x(rows[i].wallMs));
        double lo = rows[i].*field, hi = lo, first = lo, last = lo;
        // Starting at i means the inner loop takes at least that row, so the outer loop moves on
        // each time.
        size_t j = i;
        while (j < to && int(x(rows[j].wallMs)) == column) {
            lo = std::min(lo, rows[j].*field);
            hi = std::max(hi, rows[j].*field);
            last = rows[j].*field;
            ++j;
        }
        out << QPointF(column, y(first));
        if (lo != hi) {
            out << QPointF(column, y(lo)) << QPointF(column, y(hi));
        }
        out << QPointF(column, y(last));
        i = j;
    }
    return out;
}

// Draws from back to front: grid, gaps, segment boundaries, tolerance band, curves. What comes
// later covers what came before, so the order of the blocks matters.
void DrawChart(Flow &flow, const LoadFileData &data, const LoadSummary &s) {
    const int height = int(flow.width() * 0.45);
    // Comes before flow.y() is read, as it may turn the page. The chart later skips its height
    // plus one line; the other two lines reserved here are for the legend, which keeps it on the
    // same page.
    flow.need(height + 3 * flow.lineHeight());
    QPainter &p = flow.painter();
    const int lh = flow.lineHeight();
    const QRect area(int(flow.width() * 0.08), flow.y() + lh / 2, int(flow.width() * 0.84),
                     height - lh);
    const std::vector<RecordRow> &rows = data.rows;
    // Without rows the scale still needs a range, so the empty axes are drawn around 0 to 1.
    double lo = 0, hi = 1;
    if (!rows.empty()) {
        lo = hi = rows.front().pv;
        for (const RecordRow &r : rows) {
            lo = std::min({lo, r.pv, r.sv});
            hi = std::max({hi, r.pv, r.sv});
        }
    }
    const std::optional<double> band = data.header.fields.tolerance;
    // SV lies within lo and hi, so widening both by the tolerance makes room for the whole band
    // around it.
    if (band) {
        lo -= *band;
        hi += *band;
    }
    // At least 1.0, so the range is never zero and y() can divide by it. A load that stays at 200
    // without a tolerance gets an axis from 199 to 201.
    const double margin = std::max(1.0, (hi - lo) * 0.05);
    lo -= margin;
    hi += margin;
    const int64_t t0 = s.startMs;
    // At least one millisecond after the start, or x() would divide by zero for a load whose start
    // and end coincide.
    const int64_t t1 = std::max<int64_t>(s.endMs, t0 + 1);
    auto x = [&](int64_t t) {
        return area.left() + double(t - t0) / double(t1 - t0) * area.width();
    };
    // Pixels grow downwards, hence the subtraction from the bottom edge: lo falls on the bottom
    // and hi on the top.
    auto y = [&](double v) { return area.bottom() - (v - lo) / (hi - lo) * area.height(); };
    // Output has its own fixed scale of 0 to 100 %, independent of the PV and SV range.
    auto yOut = [&](double v) { return area.bottom() - v / 100.0 * area.height(); };

    p.save();
    p.setPen(QPen(Qt::black, 1));
    p.drawRect(area);
    // Value axis at the left, output at the right, five steps each.
    for (int k = 0; k <= 5; ++k) {
        // Step k lies at k fifths of the height on both scales, so one grid line serves the value
        // at the left and k * 20 % at the right.
        const double v = lo + (hi - lo) * k / 5;
        const int yy = int(y(v));
        p.setPen(QPen(QColor(0xDD, 0xDD, 0xDD), 1));
        p.drawLine(area.left(), yy, area.right(), yy);
        p.setPen(Qt::black);
        p.drawText(QRect(0, yy - lh / 2, area.left() - 6, lh), Qt::AlignRight | Qt::AlignVCenter,
                   ValueText(v, data.header.decimalPoint));
        p.drawText(QRect(area.right() + 6, int(yOut(k * 20.0)) - lh / 2, 200, lh),
                   Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("%1%").arg(k * 20));
    }
    // The gaps, shaded.
    for (const LoadGap &g : data.gaps)
        p.fillRect(
            QRectF(x(g.fromMs), area.top(), std::max(1.0, x(g.toMs) - x(g.fromMs)), area.height()),
            QColor(0xE0, 0xE0, 0xE0));
    // The segment boundaries, dashed, each named at the top.
    p.setPen(QPen(QColor(0x60, 0x60, 0x60), 1, Qt::DashLine));
    for (const SegmentRun &run : s.segments) {
        const int xx = int(x(run.startMs));
        p.drawLine(xx, area.top(), xx, area.bottom());
        p.drawText(QRect(xx + 3, area.top(), 200, lh), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("段%1").arg(run.segment));
    }
    // Keeps the curves inside the frame: an output outside 0 to 100 % would otherwise run over the
    // labels around it. The axis labels are drawn outside the area, so clipping has to start after
    // them and end before the times.
    p.setClipRect(area);
    if (band && !rows.empty()) {
        p.setPen(QPen(QColor(0x80, 0x80, 0xFF), 1, Qt::DotLine));
        for (double sign : {-1.0, 1.0}) {
            QPolygonF edge;
            // Thins the band to about 2000 points an edge: 57,600 rows give a step of 28. Below
            // 2000 rows the division gives 0, and the lower limit of 1 keeps the loop moving.
            for (size_t i = 0; i < rows.size(); i += std::max<size_t>(1, rows.size() / 2000))
                edge << QPointF(x(rows[i].wallMs), y(rows[i].sv + sign * *band));
            p.drawPolyline(edge);
        }
    }
    // Each series in pieces, broken at the gaps.
    std::vector<size_t> cuts{0};
    // A gap after row 40 of 100 gives the cuts 0, 40, 100 and so the pieces 0 to 39 and 40 to 99,
    // with no line across the gap. The limit keeps a cut from pointing past the last row.
    for (const LoadGap &g : data.gaps)
        cuts.push_back(std::min(g.rowsBefore, rows.size()));
    cuts.push_back(rows.size());
    const struct {
        double RecordRow::*field;
        QColor colour;
        bool output;
    } series[] = {
        {&RecordRow::out, QColor(0x00, 0x99, 0x00), true },
        {&RecordRow::sv,  QColor(0x00, 0x00, 0xCC), false},
        {&RecordRow::pv,  QColor(0xCC, 0x00, 0x00), false},
    };
    // Output is drawn first and PV last, so the measured curve stays visible where it meets the
    // setpoint.
    for (const auto &se : series) {
        p.setPen(QPen(se.colour, 2));
        for (size_t c = 0; c + 1 < cuts.size(); ++c) {
            // A piece is empty when there are no rows, or none between two gaps, or a gap lies
            // before the first row.
            if (cuts[c] >= cuts[c + 1])
                continue;
            const QPolygonF line = Envelope(rows, cuts[c], cuts[c + 1], se.field, x,
                                            se.output ? std::function<double(double)>(yOut)
                                                      : std::function<double(double)>(y));
            p.drawPolyline(line);
        }
    }
    p.setClipping(false);
    // Times under the axis: start, middle, end.
    p.setPen(Qt::black);
    for (int k = 0; k <= 2; ++k) {
        const int64_t t = t0 + (t1 - t0) * k / 2;
        const Qt::Alignment align = k == 0   ? Qt::AlignLeft
                                    : k == 1 ? Qt::AlignHCenter
                                             : Qt::AlignRight;
        // Each label gets a third of the width. The first is aligned to the left edge and the last
        // to the right edge, so that neither sticks out of the chart; only the middle one is
        // centred on its time.
        const int w = area.width() / 3;
        const int left = k == 0 ? area.left() : k == 1 ? int(x(t)) - w / 2 : area.right() - w;
        p.drawText(QRect(left, area.bottom() + 2, w, lh), align | Qt::AlignVCenter, TimeText(t));
    }
    p.restore();
    flow.skip(height + lh);
    flow.text(QStringLiteral("红：PV　蓝：SV　绿：输出（右轴，%）　虚线：段的开始　灰：间断%1")
                  .arg(band ? QStringLiteral("　点线：SV ± 允差") : QString()));
}

QString Seconds(int64_t ms) { return DurationText(ms); }

// One left edge for each of the ten cells of RunCells, in the same order; the table's header row
// uses them too. The start column is the widest, 0.09 to 0.32, as it holds a full date and time.
const std::vector<double> kRunColumns = {0.0, 0.04, 0.09, 0.32, 0.41, 0.48, 0.57, 0.66, 0.76, 0.87};

// Serves the segment rows and the closing total alike, which keeps their columns the same. The
// mean gets one decimal more than readings with dp 0 or 1: 200.26 prints as 200.3 with dp 0 and as
// 200.26 with dp 1.
QStringList RunCells(const QString &segment, const QString &group, int64_t startMs,
                     int64_t durationMs, const StretchFigures &f, int dp) {
    return {segment,
            group,
            TimeText(startMs),
            Seconds(durationMs),
            QString::number(f.rows),
            ValueText(f.pvMin, dp),
            ValueText(f.pvMax, dp),
            QString::number(f.pvMean, 'f', dp == 1 ? 2 : 1),
            ValueText(f.maxDeviation, dp),
            Seconds(f.outsideMs)};
}

void EventSection(Flow &flow, const QString &title, const std::vector<LoggedEvent> &events,
                  const std::function<bool(const LoggedEvent &)> &which) {
    flow.heading(title);
    // Counts the events that passed the filter, so that a section without one says 无 instead of
    // looking left out.
    int n = 0;
    for (const LoggedEvent &e : events) {
        if (!which(e))
            continue;
        flow.text(TimeText(e.wallMs) + QStringLiteral("　") + e.text);
        ++n;
    }
    if (n == 0)
        flow.text(QStringLiteral("无"));
}

} // namespace

// Returns an empty string on success, else the reason. The summary must come from the same data,
// since the chart and tables take figures from both.
QString WriteLoadReportPdf(const LoadFileData &data, const LoadSummary &s, const QString &pdfPath) {
    const LoadHeader &h = data.header;
    const LoadFields &f = h.fields;
    const int dp = h.decimalPoint;
    QPdfWriter writer(pdfPath);
    // Resolution, page size and margins are set before the painter begins, so that they hold for
    // the first page and for the measurements Flow makes.
    writer.setResolution(kDpi);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
    writer.setTitle(QStringLiteral("炉次报告 %1").arg(f.number));
    writer.setCreator(QStringLiteral("tcpanel %1").arg(h.panelVersion));
    QPainter painter;
    // Opening the output happens here, so a path that cannot be written shows up as a failed
    // begin, before anything is laid out.
    if (!painter.begin(&writer))
        return QStringLiteral("无法写入 %1").arg(pdfPath);
    Flow flow(writer, painter, QStringLiteral("炉次 %1").arg(f.number));

    flow.title(QStringLiteral("炉次报告　%1").arg(f.number));
    // A load without an end can be reported too: the result reads 进行中 and the end time is replaced
    // by 未结束, while the chart and duration still use the summary's figures.
    const QString result = data.end ? LoadResultText(data.end->result) : QStringLiteral("进行中");
    const std::vector<double> pair = {0.0, 0.14, 0.5, 0.64};
    const QString station = h.stationName.isEmpty()
                                ? QStringLiteral("站 %1").arg(h.station)
                                : QStringLiteral("站 %1（%2）").arg(h.station).arg(h.stationName);
    const QString tolerance = f.tolerance ? QStringLiteral("± %1 %2")
                                                .arg(ValueText(*f.tolerance, dp == 1 ? 1 : 0))
                                                .arg(UnitSuffix(h))
                                          : QStringLiteral("无");
    const QStringList rows[] = {
        {QStringLiteral("炉次号"), f.number, QStringLiteral("站"), station},
        {QStringLiteral("零件/材料"), f.part, QStringLiteral("数量"), f.quantity},
        {QStringLiteral("订单/客户"), f.order, QStringLiteral("操作员"), f.operatorName},
        {QStringLiteral("程序组"), f.programGroup, QStringLiteral("允差"), tolerance},
        {QStringLiteral("开始"), TimeText(s.startMs), QStringLiteral("结束"),
         data.end ? TimeText(s.endMs) : QStringLiteral("（未结束）")},
        {QStringLiteral("时长"), DurationText(s.durationMs), QStringLiteral("结果"),
         data.end && !data.end->reason.isEmpty()
             ? QStringLiteral("%1（%2）").arg(result, data.end->reason)
             : result},
        {QStringLiteral("单位"), h.unit.isEmpty() ? QStringLiteral("未知") : h.unit,
         QStringLiteral("小数点"), QString::number(dp)},
        {QStringLiteral("面板版本"), h.panelVersion, QStringLiteral("随程序结束"),
         f.endWithProgram ? QStringLiteral("是") : QStringLiteral("否")},
    };
    for (const QStringList &r : rows)
        flow.row(r, pair);
    // Printed as wrapped text and not as a table cell, where a long note would be cut.
    if (!f.note.isEmpty())
        flow.text(QStringLiteral("备注：") + f.note);
    if (data.gaps.empty()) {
        flow.text(QStringLiteral("间断：无"));
    } else {
        for (const LoadGap &g : data.gaps)
            flow.text(
                QStringLiteral("间断：%1 至 %2（%3），面板未运行，其间无记录")
                    .arg(TimeText(g.fromMs), TimeText(g.toMs), DurationText(g.toMs - g.fromMs)));
    }

    flow.heading(QStringLiteral("曲线"));
    DrawChart(flow, data, s);

    flow.heading(QStringLiteral("程序（开始时的设定）"));
    if (h.program.empty()) {
        flow.text(QStringLiteral("未能读取"));
    } else {
        const std::vector<double> cols = {0.0, 0.1, 0.3, 0.5};
        flow.row({QStringLiteral("段"),
                  h.unit.isEmpty() ? QStringLiteral("S") : QStringLiteral("S（%1）").arg(h.unit),
                  QStringLiteral("T（分）"), QStringLiteral("O（%）")},
                 cols, true);
        for (size_t i = 0; i < h.program.size(); ++i) {
            // The position in the list gives the segment number, counted from 1.
            const ProgramSegment &seg = h.program[i];
            flow.row({QString::number(i + 1), ValueText(seg.s, dp), QString::number(seg.t, 'f', 2),
                      QString::number(seg.o, 'f', 1)},
                     cols);
        }
    }

    flow.heading(QStringLiteral("程序（实际运行）"));
    flow.row({QStringLiteral("段"), QStringLiteral("轮次"), QStringLiteral("开始"),
              QStringLiteral("时长"), QStringLiteral("行数"), QStringLiteral("PV最小"),
              QStringLiteral("PV最大"), QStringLiteral("PV平均"), QStringLiteral("最大偏差"),
              QStringLiteral("超差时间")},
             kRunColumns, true);
    for (const SegmentRun &run : s.segments)
        flow.row(RunCells(QString::number(run.segment), QString::number(run.runGroup), run.startMs,
                          run.durationMs, run.figures, dp),
                 kRunColumns);
    // The total uses the summary's own figures for the whole load; it is not added up from the
    // rows above.
    flow.row(RunCells(QStringLiteral("全部"), QString(), s.startMs, s.durationMs, s.all, dp),
             kRunColumns, true);
    flow.text(QStringLiteral("偏差为 PV − SV；超差时间为 |PV − SV| 大于允差的时间%1。")
                  .arg(f.tolerance ? QString() : QStringLiteral("（未设允差，不计）")));

    EventSection(flow, QStringLiteral("报警与确认"), data.events,
                 [](const LoggedEvent &e) { return e.kind == EventKind::Alarm; });
    flow.heading(QStringLiteral("写入"));
    // Write events go through this step instead of EventSection: those it can arrange become table
    // rows, and those in `others` are printed below as plain lines.
    const LoadWrites writes = GatherLoadWrites(data.events);
    const std::vector<double> writeColumns = {0.0, 0.22, 0.31, 0.41, 0.50, 0.59, 0.69};
    if (writes.writes.empty()) {
        flow.text(QStringLiteral("无"));
    } else {
        flow.row({QStringLiteral("时间"), QStringLiteral("来源"), QStringLiteral("项目"),
                  QStringLiteral("原值"), QStringLiteral("写入"), QStringLiteral("回读"),
                  QStringLiteral("结果")},
                 writeColumns, true);
        for (const LoadWrite &w : writes.writes)
            flow.row({TimeText(w.wallMs), w.who, w.item, w.before,
                      w.after.isEmpty() ? QStringLiteral("—") : w.after,
                      w.readBack.isEmpty() ? QStringLiteral("—") : w.readBack,
                      w.result.isEmpty() ? QStringLiteral("未确认") : w.result},
                     writeColumns);
    }
    for (const LoggedEvent &e : writes.others)
        flow.text(TimeText(e.wallMs) + QStringLiteral("　") + e.text);
    EventSection(flow, QStringLiteral("程序命令"), data.events,
                 [](const LoggedEvent &e) { return e.kind == EventKind::Program; });
    // Defined by exclusion, so a new event kind appears here without further change. A kind given
    // its own section must be excluded here as well, or its events print twice.
    EventSection(flow, QStringLiteral("其他事件"), data.events, [](const LoggedEvent &e) {
        return e.kind != EventKind::Alarm && e.kind != EventKind::Write &&
               e.kind != EventKind::Program;
    });

    flow.heading(QStringLiteral("数据文件"));
    flow.text(QStringLiteral("文件：") + QFileInfo(data.path).fileName());
    flow.text(QStringLiteral("SHA-256：") + QString::fromLatin1(data.sha256));
    flow.text(QStringLiteral("数据行数：%1").arg(data.rows.size()));
    if (data.badLines > 0)
        flow.text(QStringLiteral("无法读取的行：%1").arg(data.badLines));
    flow.text(QStringLiteral("报告生成：%1").arg(TimeText(QDateTime::currentMSecsSinceEpoch())));

    flow.heading(QStringLiteral("签字"));
    // The electronic signatures of the start and the end (users on), from their event lines.
    for (const LoggedEvent &e : data.events) {
        // The marker ；签名： is four characters long, which is the 4 skipped below to print only what
        // follows it. The marker has to match the text that start and end put into their event
        // lines.
        const qsizetype at = e.text.indexOf(QStringLiteral("；签名："));
        if (e.kind != EventKind::Load || at < 0)
            continue;
        // The step is told from the wording of the line: whatever lacks 开始炉次 counts as the end. A
        // change to the start line's text must be made here too.
        const QString step = e.text.contains(QStringLiteral("开始炉次")) ? QStringLiteral("开始")
                                                                         : QStringLiteral("结束");
        flow.text(QStringLiteral("电子签名（%1）：").arg(step) + e.text.mid(at + 4));
    }
    // Blank lines before each row leave room to sign by hand.
    flow.skip(flow.lineHeight());
    const std::vector<double> sign = {0.0, 0.5};
    flow.row({QStringLiteral("操作员：____________________"),
              QStringLiteral("日期：____________________")},
             sign);
    flow.skip(flow.lineHeight());
    flow.row({QStringLiteral("检验员：____________________"),
              QStringLiteral("日期：____________________")},
             sign);
    // Finishes the document, so the file is closed before the caller goes on to the summary.
    painter.end();
    return {};
}

// "2417.csv" becomes "2417-report.pdf" in the same folder. The match is case-sensitive: "2417.CSV"
// keeps its ending and becomes "2417.CSV-report.pdf".
QString LoadReportPath(const QString &loadFilePath) {
    QString p = loadFilePath;
    if (p.endsWith(QStringLiteral(".csv")))
        p.chop(4);
    return p + QStringLiteral("-report.pdf");
}

// Follows the same rule as LoadReportPath. The result ends in .csv like the load file itself, so
// the extension alone does not tell them apart.
QString LoadSummaryPath(const QString &loadFilePath) {
    QString p = loadFilePath;
    if (p.endsWith(QStringLiteral(".csv")))
        p.chop(4);
    return p + QStringLiteral("-summary.csv");
}

// Does all the work on the calling thread and blocks it until done. Both paths are filled in even
// when it fails, so `error` must be checked before either file is used.
LoadReportOutcome MakeLoadReportNow(const QString &loadFilePath) {
    QElapsedTimer timer;
    timer.start();
    LoadReportOutcome out;
    out.pdfPath = LoadReportPath(loadFilePath);
    out.csvPath = LoadSummaryPath(loadFilePath);
    QString why;
    const std::optional<LoadFileData> data = ReadLoadFile(loadFilePath, &why);
    if (!data) {
        out.error = why;
        return out;
    }
    out.rows = int64_t(data->rows.size());
    const LoadSummary summary = SummarizeLoad(*data);
    out.error = WriteLoadReportPdf(*data, summary, out.pdfPath);
    // The summary is written only after the PDF succeeded. If the CSV then fails, the error is set
    // although the new PDF is already in place.
    if (out.error.isEmpty()) {
        QFile csv(out.csvPath);
        if (!csv.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            csv.write(LoadSummaryCsv(*data, summary)) < 0)
            out.error = QStringLiteral("无法写入 %1").arg(out.csvPath);
    }
    out.elapsedMs = timer.elapsed();
    return out;
}

void MakeLoadReport(const QString &loadFilePath, QObject *context,
                    std::function<void(const LoadReportOutcome &)> done) {
    // Shared by the worker and the callback, so it lives until both are done with it. No lock is
    // needed: the worker writes it before `finished` is emitted, and the callback reads it after.
    auto outcome = std::make_shared<LoadReportOutcome>();
    QThread *thread =
        QThread::create([loadFilePath, outcome] { *outcome = MakeLoadReportNow(loadFilePath); });
    // finished comes from the worker; queued to context's thread, and dropped with context.
    QObject::connect(thread, &QThread::finished, context,
                     [outcome, done = std::move(done)] { done(*outcome); });
    // The thread object has no parent and removes itself once it has finished, even when the
    // context is gone and `done` is not called.
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    // Started only after both connections are made, or a quick failure could finish unheard.
    thread->start();
}

} // namespace tc
