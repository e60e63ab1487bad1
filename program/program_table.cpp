/*
 * Reads the program words out of the register image and turns raw words into the numbers and texts
 * the panel shows. FieldDivisor and FieldDecimals must agree for each field, since ShownCellText
 * divides by one and prints with the other. CellRangeError formats its limits through
 * ShownCellText, so they look like the cells.
 */
#include "program/program_table.h"

#include "controller/register_image.h"

#include <algorithm>

namespace tc {

ProgramTable TableFromImage(const TRegisterImage &image) {
    // The order must follow CellOf, so that index 7 is T3; a swapped pair would still compile and
    // put words in the wrong cells.
    const int16_t words[kProgramCells] = {
        image.S1, image.T1, image.O1, image.S2, image.T2, image.O2, image.S3, image.T3,
        image.O3, image.S4, image.T4, image.O4, image.S5, image.T5, image.O5, image.S6,
        image.T6, image.O6, image.S7, image.T7, image.O7, image.S8, image.T8, image.O8,
    };
    ProgramTable table;
    for (int i = 0; i < kProgramCells; ++i)
        table.raw[static_cast<size_t>(i)] = words[i];
    return table;
}

int FieldDivisor(ProgramField field, int decimalPoint) {
    switch (field) {
    case ProgramField::S:
        // Any decimal point other than 1 counts as none: S 500 is 50.0 with 1, and 500 with 0 or
        // 2.
        return decimalPoint == 1 ? 10 : 1;
    case ProgramField::T:
        return 100;
    case ProgramField::O:
        return 10;
    }
    return 1;
}

int FieldDecimals(ProgramField field, int decimalPoint) {
    switch (field) {
    case ProgramField::S:
        return decimalPoint == 1 ? 1 : 0;
    case ProgramField::T:
        return 2;
    case ProgramField::O:
        return 1;
    }
    return 0;
}

QString ShownCellText(ProgramField field, int16_t raw, int decimalPoint, const QLocale &locale) {
    return locale.toString(static_cast<double>(raw) / FieldDivisor(field, decimalPoint), 'f',
                           FieldDecimals(field, decimalPoint));
}

// raw is wider than a register word, so a number such as 100000 can be refused before it is
// narrowed.
QString CellRangeError(ProgramField field, long long raw, int decimalPoint, const QLocale &locale) {
    const FieldRange &range = RangeOf(field);
    if (raw >= range.lowest && raw <= range.highest)
        return {};
    return QStringLiteral("超出范围 %1 .. %2")
        .arg(ShownCellText(field, range.lowest, decimalPoint, locale),
             ShownCellText(field, range.highest, decimalPoint, locale));
}

QString DurationText(int16_t rawTime) {
    // Hundredths of a minute are 0.6 s: 150 is 90 s exactly, 1 is 0.6 s and shows as 0:00:01.
    const long long tenthsOfSecond = std::max<long long>(0, rawTime) * 6;
    const long long seconds = (tenthsOfSecond + 5) / 10;
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace tc
