/*
 * Turns a load's rows, gaps and events into figures, and those figures into CSV text.
 * SummarizeLoad feeds rows to a FigureSum, once for the whole load and once more for each segment
 * as run, so both levels follow the same rules. LoadSummaryCsv then formats the finished summary
 * together with the load's own data and computes no times itself. The functions keep no state
 * between calls, and the data must be the same in both calls for the text to agree.
 */
#include "load/load_stats.h"

#include "record/local_time_text.h"

#include <algorithm>
#include <cmath>

namespace tc {

namespace {

// Sums one stretch row by row.
class FigureSum {
  public:
    explicit FigureSum(std::optional<double> tolerance) : m_tolerance(tolerance) {}

    // row, and the time until the next row that counts for the band (0: none counts).
    void add(const RecordRow &row, int64_t countedMs) {
        // Signed, so that maxDeviation can tell above SV from below; sizes are compared through
        // fabs.
        const double deviation = row.pv - row.sv;
        // The first row seeds the extremes; starting from 0 would leave pvMin at 0 for a load that
        // never cooled that far.
        if (m_f.rows == 0) {
            m_f.pvMin = m_f.pvMax = row.pv;
            m_f.maxDeviation = deviation;
        }
        m_f.pvMin = std::min(m_f.pvMin, row.pv);
        m_f.pvMax = std::max(m_f.pvMax, row.pv);
        // Strictly greater, so the first of equal sizes stays: +3 followed by -3 gives +3.
        if (std::fabs(deviation) > std::fabs(m_f.maxDeviation))
            m_f.maxDeviation = deviation;
        m_sum += row.pv;
        ++m_f.rows;
        // The 1e-9 absorbs floating-point error: 20.1 - 20.0 comes out slightly above 0.1 and
        // would otherwise count as outside a band of 0.1.
        if (m_tolerance && std::fabs(deviation) > *m_tolerance + 1e-9)
            m_f.outsideMs += countedMs;
    }

    StretchFigures figures() const {
        StretchFigures f = m_f;
        // The mean is worked out only here, from the running sum; a stretch without rows gives 0
        // and no division by zero.
        f.pvMean = f.rows > 0 ? m_sum / double(f.rows) : 0;
        return f;
    }

  private:
    std::optional<double> m_tolerance;
    StretchFigures m_f;
    double m_sum = 0;
};

} // namespace

LoadSummary SummarizeLoad(const LoadFileData &data) {
    LoadSummary s;
    s.startMs = data.header.startMs;
    s.endMs = data.end ? data.end->endedMs : data.lastLineMs;
    // An end before the start, as after a clock set back, gives 0 and not a negative length.
    s.durationMs = std::max<int64_t>(0, s.endMs - s.startMs);
    for (const LoadGap &g : data.gaps)
        s.gapMs += std::max<int64_t>(0, g.toMs - g.fromMs);
    for (const LoggedEvent &e : data.events) {
        if (e.kind == EventKind::Alarm)
            ++s.alarmEvents;
        if (e.kind == EventKind::Write)
            ++s.writeEvents;
    }

    const std::vector<RecordRow> &rows = data.rows;
    const size_t n = rows.size();
    // The interval after row i counts unless a gap lies between it and the next row.
    std::vector<bool> gapAfter(n, false);
    // rowsBefore is the number of rows ahead of the gap, so 3 marks index 2. A gap before the
    // first row lies between no two rows and marks nothing.
    for (const LoadGap &g : data.gaps)
        if (g.rowsBefore > 0 && g.rowsBefore <= n)
            gapAfter[g.rowsBefore - 1] = true;
    auto counted = [&](size_t i) -> int64_t {
        if (i + 1 >= n || gapAfter[i])
            return 0;
        // Wall time can step back between rows; such an interval counts 0 and takes nothing off
        // the sum.
        return std::max<int64_t>(0, rows[i + 1].wallMs - rows[i].wallMs);
    };

    const std::optional<double> tolerance = data.header.fields.tolerance;
    FigureSum all(tolerance);
    for (size_t i = 0; i < n; ++i)
        all.add(rows[i], counted(i));
    s.all = all.figures();

    size_t i = 0;
    // Each pass takes one maximal stretch [i, j) of equal segment and group. j ends at least one
    // past i, so the loop advances.
    while (i < n) {
        size_t j = i;
        while (j < n && rows[j].runSegment == rows[i].runSegment &&
               rows[j].runGroup == rows[i].runGroup)
            ++j;
        // Rows of segment 0 are in the whole load's figures but form no run, so the segments' rows
        // need not add up to the total.
        if (rows[i].runSegment != 0) {
            FigureSum sum(tolerance);
            for (size_t k = i; k < j; ++k)
                sum.add(rows[k], counted(k));
            SegmentRun run;
            run.segment = rows[i].runSegment;
            run.runGroup = rows[i].runGroup;
            run.startMs = rows[i].wallMs;
            // Rows at 0, 1500 and 3000 ms followed by another stretch at 4500 last 4500 ms; with
            // no row after them, 3000. A gap inside the stretch is part of this duration, though
            // not of outsideMs.
            run.durationMs = (j < n ? rows[j].wallMs : rows[j - 1].wallMs) - run.startMs;
            run.figures = sum.figures();
            s.segments.push_back(run);
        }
        i = j;
    }
    return s;
}

// Hours do not wrap at 24: 90061000 ms gives 25:01:01. Negative input gives 0:00:00.
QString DurationText(int64_t ms) {
    const int64_t total = std::max<int64_t>(0, ms) / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(total / 3600)
        .arg(total / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(total % 60, 2, 10, QLatin1Char('0'));
}

QString ValueText(double value, int decimalPoint) {
    const int decimals = decimalPoint == 1 ? 1 : 0;
    // No "-0.0" for a value that rounds to zero.
    const double limit = decimals == 1 ? 0.05 : 0.5;
    // With one decimal, -0.04 becomes 0 and prints as 0.0.
    if (value > -limit && value < limit)
        value = 0;
    return QString::number(value, 'f', decimals);
}

namespace {

QByteArray CsvField(const QString &text) {
    QByteArray f = text.toUtf8();
    if (f.contains(',') || f.contains('"') || f.contains('\n')) {
        // Inner quotes are doubled before the outer ones are added; the other way round would
        // double those too.
        f.replace("\"", "\"\"");
        f = '"' + f + '"';
    }
    return f;
}

QByteArray CsvLine(const QStringList &fields) {
    QByteArray line;
    for (int i = 0; i < fields.size(); ++i) {
        if (i > 0)
            line += ',';
        line += CsvField(fields[i]);
    }
    return line + '\n';
}

QString Seconds(int64_t ms) { return QString::number(double(ms) / 1000.0, 'f', 1); }

// The order must match the summary's column titles from the row count on. The mean gets one
// decimal more than the measured values.
QStringList FigureFields(const StretchFigures &f, int dp) {
    return {QString::number(f.rows),       ValueText(f.pvMin, dp),
            ValueText(f.pvMax, dp),        QString::number(f.pvMean, 'f', dp == 1 ? 2 : 1),
            ValueText(f.maxDeviation, dp), Seconds(f.outsideMs)};
}

} // namespace

QByteArray LoadSummaryCsv(const LoadFileData &data, const LoadSummary &s) {
    const LoadHeader &h = data.header;
    const LoadFields &f = h.fields;
    const int dp = h.decimalPoint;
    QByteArray out;
    out += CsvLine({QStringLiteral("炉次"), f.number});
    out += CsvLine({QStringLiteral("站号"), QString::number(h.station)});
    out += CsvLine({QStringLiteral("站名"), h.stationName});
    out += CsvLine({QStringLiteral("零件/材料"), f.part});
    out += CsvLine({QStringLiteral("数量"), f.quantity});
    out += CsvLine({QStringLiteral("订单/客户"), f.order});
    out += CsvLine({QStringLiteral("操作员"), f.operatorName});
    out += CsvLine({QStringLiteral("程序组"), f.programGroup});
    out +=
        CsvLine({QStringLiteral("允差"), f.tolerance ? QString::number(*f.tolerance) : QString()});
    out += CsvLine({QStringLiteral("单位"), h.unit});
    out += CsvLine({QStringLiteral("开始"), QString::fromLatin1(LocalTimeText(s.startMs))});
    // Blank while the load is open, although the duration below already runs up to the last line.
    out += CsvLine({QStringLiteral("结束"),
                    data.end ? QString::fromLatin1(LocalTimeText(s.endMs)) : QString()});
    out += CsvLine({QStringLiteral("时长(s)"), Seconds(s.durationMs)});
    out += CsvLine({QStringLiteral("结果"),
                    data.end ? LoadResultText(data.end->result) : QStringLiteral("进行中")});
    out += CsvLine({QStringLiteral("间断(s)"), Seconds(s.gapMs)});
    out += '\n';
    out += CsvLine({QStringLiteral("段"), QStringLiteral("轮次"), QStringLiteral("开始"),
                    QStringLiteral("时长(s)"), QStringLiteral("行数"), QStringLiteral("PV最小"),
                    QStringLiteral("PV最大"), QStringLiteral("PV平均"), QStringLiteral("最大偏差"),
                    QStringLiteral("超差时间(s)")});
    for (const SegmentRun &r : s.segments)
        out += CsvLine(QStringList{QString::number(r.segment), QString::number(r.runGroup),
                                   QString::fromLatin1(LocalTimeText(r.startMs)),
                                   Seconds(r.durationMs)} +
                       FigureFields(r.figures, dp));
    out +=
        CsvLine(QStringList{QStringLiteral("全部"), QString(),
                            QString::fromLatin1(LocalTimeText(s.startMs)), Seconds(s.durationMs)} +
                FigureFields(s.all, dp));
    out += '\n';
    out += CsvLine({QStringLiteral("数据文件SHA-256"), QString::fromLatin1(data.sha256)});
    out += CsvLine({QStringLiteral("数据行数"), QString::number(data.rows.size())});
    return out;
}

} // namespace tc
