#pragma once
#include <QLocale>
#include <QString>

#include <array>
#include <cstdint>

struct TRegisterImage;

namespace tc {

// The controller's 8-segment program as 24 raw register words, in segment order:
// cell 3(n-1) is S n, 3(n-1)+1 is T n, 3(n-1)+2 is O n, and cell c lives in register 14+c
// (S1 14, T1 15, O1 16 ... O8 37), the order the editor writes them in.
inline constexpr int kProgramSegments = 8;
inline constexpr int kProgramFields = 3;
inline constexpr int kProgramCells = kProgramSegments * kProgramFields;
inline constexpr int kFirstProgramRegister = 14;

enum class ProgramField { S = 0, T = 1, O = 2 };

constexpr int CellOf(int segment, ProgramField field) {
    return (segment - 1) * kProgramFields + static_cast<int>(field);
}
constexpr int SegmentOfCell(int cell) { return cell / kProgramFields + 1; }
constexpr ProgramField FieldOfCell(int cell) {
    return static_cast<ProgramField>(cell % kProgramFields);
}
constexpr int CellRegister(int cell) { return kFirstProgramRegister + cell; }
static_assert(CellRegister(CellOf(1, ProgramField::S)) == 14);
static_assert(CellRegister(CellOf(8, ProgramField::O)) == 37);
static_assert(CellRegister(CellOf(3, ProgramField::T)) == 12 + 3 * 3);

// T counts minutes with two decimals: 150 is 1.50 min, 90 s.
inline constexpr double kTimeRawPerMinute = 100.0;

struct ProgramTable {
    std::array<int16_t, kProgramCells> raw{};

    int16_t at(int segment, ProgramField field) const {
        return raw[static_cast<size_t>(CellOf(segment, field))];
    }
    void set(int segment, ProgramField field, int16_t value) {
        raw[static_cast<size_t>(CellOf(segment, field))] = value;
    }
    bool operator==(const ProgramTable &other) const { return raw == other.raw; }
    bool operator!=(const ProgramTable &other) const { return raw != other.raw; }
};

// S1 .. O8 of the register image.
ProgramTable TableFromImage(const TRegisterImage &image);

// How the panel shows a field: S as the set value (÷10 with decimal point 1, one decimal),
// T ÷100 with two decimals (minutes), O ÷10 with one decimal (percent).
int FieldDivisor(ProgramField field, int decimalPoint);
int FieldDecimals(ProgramField field, int decimalPoint);
QString ShownCellText(ProgramField field, int16_t raw, int decimalPoint, const QLocale &locale);

// What the controller accepts in each field, as raw words: S the set value's range (-1999 ..
// 9999, shown -199.9 .. 999.9 with decimal point 1), T 0 .. 9999 (0.00 .. 99.99 min), O 0 ..
// 1000 (0.0 .. 100.0 %). A word outside it is never written, whether it was typed or comes from
// a file: T 20000 (200.00 min) is refused as typing 100.00 is, and so are T -100 (-1.00) and
// O 1200 (120.0 %).
struct FieldRange {
    int16_t lowest;
    int16_t highest;
};
inline constexpr FieldRange kFieldRanges[kProgramFields] = {
    {-1999, 9999},
    {0,     9999},
    {0,     1000},
};
constexpr const FieldRange &RangeOf(ProgramField field) {
    return kFieldRanges[static_cast<int>(field)];
}
// The one check of a cell's word, for typed cells and program files alike: empty when raw is
// in the field's range, else the range as the panel shows it, "超出范围 0.00 .. 99.99".
QString CellRangeError(ProgramField field, long long raw, int decimalPoint, const QLocale &locale);

// A T value as hours, minutes and seconds: 9000 (90.00 min) is "1:30:00", 150 is "0:01:30".
QString DurationText(int16_t rawTime);

} // namespace tc
