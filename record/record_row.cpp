/*
 * Builds a record row from a register image and writes it as one line of text. The style's two
 * marks decide how fields and numbers are separated, and the row's decimal point decides how PV
 * and SV are rounded. Header and row line must keep the same column order, because ParseRecordLine
 * takes the fields by position.
 */
#include "record/record_row.h"

#include "controller/status_word.h"
#include "record/local_time_text.h"

#include <cstdio>

namespace tc {

namespace {

// "25.3" or "25,3"; decimals 0 gives "25".
void AppendNumber(QByteArray &out, double value, int decimals, char decimalMark) {
    char buf[32];
    // A value that rounds to zero is written without a sign, as the displays show it.
    if (decimals == 1 ? (value > -0.05 && value < 0.05) : (value > -0.5 && value < 0.5))
        value = 0;
    const int n = std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
    for (int i = 0; i < n; ++i)
        out.append(buf[i] == '.' ? decimalMark : buf[i]);
}

void AppendInt(QByteArray &out, int value) {
    char buf[16];
    out.append(buf, std::snprintf(buf, sizeof buf, "%d", value));
}

} // namespace

RecordRow RowFromImage(const TRegisterImage &image, int64_t wallMs) {
    RecordRow row;
    row.wallMs = wallMs;
    row.pv = ItemValue(image, RegisterItemNamed("PV"));
    row.sv = ItemValue(image, RegisterItemNamed("SV"));
    row.out = ItemValue(image, RegisterItemNamed("OUTL"));
    row.statusWord = image.StatusWord;
    // Lamp i comes from mask i, so the order of kStatusLamps is also the order of the lamp
    // columns.
    for (int i = 0; i < kStatusLampCount; ++i)
        row.lamps[static_cast<size_t>(i)] = (image.StatusWord & kStatusLamps[i].mask) != 0;
    row.runGroup = image.RunGroup;
    row.runSegment = image.RunSegment;
    row.decimalPoint = image.DecimalPoint;
    return row;
}

CsvStyle CsvStyleFor(const QLocale &locale) {
    return locale.decimalPoint() == QStringLiteral(",") ? kCommaStyle : kPointStyle;
}

QByteArray RecordHeaderLine(CsvStyle style) {
    QByteArray line = "time,pv,sv,out,status,AT,AL1,AL2,AL3,MAN,PRO,run_group,run_segment,"
                      "decimal_point\n";
    // No column name holds a comma, so this changes the separators alone.
    line.replace(',', style.separator);
    return line;
}

QByteArray RecordRowLine(const RecordRow &row, CsvStyle style) {
    QByteArray line;
    line.reserve(96);
    const char sep = style.separator;
    line.append(LocalTimeText(row.wallMs));
    // Decimal point 1 writes 25.3 as "25.3", while 0 writes 253 as "253". The output below has one
    // decimal whatever the decimal point is.
    const int valueDecimals = row.decimalPoint == 1 ? 1 : 0;
    line.append(sep);
    AppendNumber(line, row.pv, valueDecimals, style.decimalMark);
    line.append(sep);
    AppendNumber(line, row.sv, valueDecimals, style.decimalMark);
    line.append(sep);
    AppendNumber(line, row.out, 1, style.decimalMark);
    char status[8];
    line.append(sep);
    line.append(status, std::snprintf(status, sizeof status, "0x%04X", row.statusWord));
    for (bool lamp : row.lamps) {
        line.append(sep);
        line.append(lamp ? '1' : '0');
    }
    for (int value : {row.runGroup, row.runSegment, row.decimalPoint}) {
        line.append(sep);
        AppendInt(line, value);
    }
    line.append('\n');
    return line;
}

} // namespace tc
