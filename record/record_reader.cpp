/*
 * Reads a record file back into rows, either whole or only its last bytes. The header line settles
 * the separator and the decimal mark, the bytes wanted after it are read in one piece, and each
 * closed line goes through ParseRecordLine, which takes it whole or not at all. Reading a whole
 * file is the tail read with the largest bound, so both follow the same rules.
 */
#include "record/record_reader.h"

#include "record/local_time_text.h"

#include <QFile>
#include <algorithm>
#include <limits>

namespace tc {

namespace {

constexpr qint64 kHeaderLimit = 4096;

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
    // Four hex digits after "0x" reach at most FFFF, so the cast to 16 bits loses nothing.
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
    return ReadRecordTail(path, std::numeric_limits<qint64>::max()).rows;
}

RecordTail ReadRecordTail(const QString &path, qint64 maxBytes) {
    RecordTail tail;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return tail;
    tail.fileBytes = file.size();
    // The header is one short line; a longer first line is no record file's.
    const QByteArray header = file.readLine(kHeaderLimit);
    if (!header.endsWith('\n'))
        return tail;
    const CsvStyle style = header.contains(';') ? kCommaStyle : kPointStyle;
    const qint64 headerEnd = header.size();
    // For a file of 1000 bytes with a header of 90, maxBytes 200 starts at 800; maxBytes 950 would
    // start at 50, inside the header, so 90 is taken. A negative maxBytes counts as 0.
    const qint64 from = std::max(headerEnd, tail.fileBytes - std::max<qint64>(0, maxBytes));
    if (!file.seek(from))
        return tail;
    const QByteArray bytes = file.read(tail.fileBytes - from);
    qsizetype start = 0;
    if (from > headerEnd) {
        // Past the header the bound may cut a row: the piece before the first "\n" goes with
        // the older rows, unless the bound falls just after a row's end.
        tail.cut = true;
        QByteArray before(1, '\0');
        if (file.seek(from - 1) && file.read(before.data(), 1) == 1 && before[0] != '\n')
            start = bytes.indexOf('\n') + 1;
        // start is 0 both when the bound falls on a row's beginning and when indexOf found nothing
        // (-1 + 1); the byte before the bound tells the two apart. If that byte could not be read
        // it is still '\0', and no rows are given.
        if (start == 0 && before[0] != '\n')
            return tail; // no line end within the bound
    }
    tail.fromOffset = from + start;
    tail.rows.reserve(static_cast<size_t>(bytes.size() / 64));
    // Only lines closed by "\n" count: every row is written with its "\n" in one write.
    for (qsizetype end = bytes.indexOf('\n', start); end >= 0; end = bytes.indexOf('\n', start)) {
        if (const auto row = ParseRecordLine(bytes.mid(start, end - start), style))
            tail.rows.push_back(*row);
        start = end + 1;
    }
    return tail;
}

} // namespace tc
