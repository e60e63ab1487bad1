#include "record/record_reader.h"

#include "record/local_time_text.h"

#include <QFile>

namespace tc {

namespace {

std::optional<double> Number(QByteArray field, char decimalMark) {
    if (field.isEmpty() || field.contains(decimalMark == '.' ? ',' : '.'))
        return std::nullopt;
    field.replace(decimalMark, '.');
    bool ok = false;
    const double value = field.toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

std::optional<int> Whole(const QByteArray &field) {
    bool ok = false;
    const int value = field.toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

} // namespace

std::optional<RecordRow> ParseRecordLine(const QByteArray &line, CsvStyle style) {
    const QList<QByteArray> f = line.split(style.separator);
    if (f.size() != kRecordColumns)
        return std::nullopt;
    RecordRow row;
    const auto time = ParseLocalTimeText(f[0]);
    const auto pv = Number(f[1], style.decimalMark);
    const auto sv = Number(f[2], style.decimalMark);
    const auto out = Number(f[3], style.decimalMark);
    if (!time || !pv || !sv || !out)
        return std::nullopt;
    row.wallMs = *time;
    row.pv = *pv;
    row.sv = *sv;
    row.out = *out;
    if (f[4].size() != 6 || !f[4].startsWith("0x"))
        return std::nullopt;
    bool ok = false;
    row.statusWord = static_cast<uint16_t>(f[4].mid(2).toUInt(&ok, 16));
    if (!ok)
        return std::nullopt;
    for (size_t i = 0; i < row.lamps.size(); ++i) {
        const QByteArray &lamp = f[static_cast<qsizetype>(5 + i)];
        if (lamp != "0" && lamp != "1")
            return std::nullopt;
        row.lamps[i] = lamp == "1";
    }
    const auto group = Whole(f[11]);
    const auto segment = Whole(f[12]);
    const auto dp = Whole(f[13]);
    if (!group || !segment || !dp)
        return std::nullopt;
    row.runGroup = *group;
    row.runSegment = *segment;
    row.decimalPoint = *dp;
    return row;
}

std::vector<RecordRow> ReadRecordFile(const QString &path) {
    std::vector<RecordRow> rows;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return rows;
    const QByteArray all = file.readAll();
    const qsizetype headerEnd = all.indexOf('\n');
    if (headerEnd < 0)
        return rows;
    const CsvStyle style = all.left(headerEnd).contains(';') ? kCommaStyle : kPointStyle;
    rows.reserve(static_cast<size_t>(all.size() / 64));
    qsizetype start = headerEnd + 1;
    // Only lines closed by "\n" count: every row is written with its "\n" in one write.
    for (qsizetype end = all.indexOf('\n', start); end >= 0; end = all.indexOf('\n', start)) {
        if (const auto row = ParseRecordLine(all.mid(start, end - start), style))
            rows.push_back(*row);
        start = end + 1;
    }
    return rows;
}

} // namespace tc
