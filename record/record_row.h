#pragma once
#include "controller/register_image.h"

#include <QByteArray>
#include <QLocale>
#include <array>
#include <cstdint>

namespace tc {

// One row of the record: what the panel showed when a block 0 was stored.
//   pv, sv  the process and set value as shown: raw / 10 when the decimal point is 1, else
//           the raw whole number (PV 253 at decimal point 1 -> 25.3);
//   out     OUTL / 10 (OUTL 455 -> 45.5);
//   lamps   AT, AL1, AL2, AL3, MAN, PRO, in the order of kStatusLamps.
// The status word, run group, run segment and decimal point come from the last block 2
// stored before that block 0.
struct RecordRow {
    int64_t wallMs = 0;
    double pv = 0;
    double sv = 0;
    double out = 0;
    uint16_t statusWord = 0;
    std::array<bool, 6> lamps{};
    int runGroup = 0;
    int runSegment = 0;
    int decimalPoint = 0;
};

RecordRow RowFromImage(const TRegisterImage &image, int64_t wallMs);

// How numbers and fields are separated: "," and "." on most desktops; ";" and "," where the
// decimal mark is a comma, so that a spreadsheet of that desktop opens the file as it is.
struct CsvStyle {
    char separator = ',';
    char decimalMark = '.';
};
inline constexpr CsvStyle kPointStyle{',', '.'};
inline constexpr CsvStyle kCommaStyle{';', ','};
CsvStyle CsvStyleFor(const QLocale &locale);

inline constexpr int kRecordColumns = 14;

// "time,pv,sv,out,status,AT,AL1,AL2,AL3,MAN,PRO,run_group,run_segment,decimal_point\n"
QByteArray RecordHeaderLine(CsvStyle style);

// One line, "\n" included:
// "2026-12-15T10:02:03.123+01:00,25.3,30.0,45.5,0x0800,0,1,0,0,0,0,1,2,1\n".
QByteArray RecordRowLine(const RecordRow &row, CsvStyle style);

} // namespace tc
