#pragma once
#include "program/program_table.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace tc {

// A program kept as a file: a JSON object with snake_case keys, documented by
// docs/schemas/program.schema.json:
//   {"format": 2, "panel_version": "1.0.0", "station": 1, "decimal_point": 1,
//    "segments": [{"segment": 1, "set_value": {"raw": 500, "shown": "50.0"},
//                  "time": {"raw": 100, "shown": "1.00"}, "output": {"raw": 1000,
//                  "shown": "100.0"}}, ... segments 1 to 8]}
// The raw words are signed numbers and are what is written back; the shown texts are for a
// reader of the file and are not read. Format 1 (written before, with the keys "panelVersion",
// "decimalPoint", "S", "T" and "O") is still read.
inline constexpr int kProgramFileFormat = 2;
inline constexpr const char *kProgramFileSuffix = ".json";
inline constexpr int kHighestStation = 247;
inline constexpr int kHighestDecimalPoint = 3;

struct ProgramFile {
    ProgramTable table;
    int station = 1;
    int decimalPoint = 0;
    QString panelVersion;
};

// Always in the current format, keys in a fixed order: the same file gives the same bytes.
QByteArray ProgramFileJson(const ProgramFile &file);
// None, with the reason in error, for a file that is not a program the controller accepts:
// not a program of a known format, a station outside 1..247, a decimal point outside 0..3,
// segments 1 to 8 not each exactly once (a missing one is refused, never taken as 0), a value
// that is not a whole number, or a word out of its field's range; the reason names the
// segment, the field and the range ("第 3 段 T 的值 20000 (200.00) 超出范围 0.00 .. 99.99"),
// with the same check a typed cell goes through (CellWordError).
std::optional<ProgramFile> ParseProgramFile(const QByteArray &json, QString *error = nullptr);

// The file's table for a controller at decimalPoint. S follows the decimal point (raw / 10 with
// 1, whole otherwise): saved at 0 and opened at 1, S 100 (100) becomes 1000 (100.0); saved
// at 1 and opened at 0, S 500 (50.0) becomes 50, while S 505 (50.5) has no exact word and the
// file is refused, as is a word the conversion puts out of range. T and O do not change.
// Nothing is ever taken as a raw word across a change of the decimal point.
std::optional<ProgramTable> TableAtDecimalPoint(const ProgramFile &file, int decimalPoint,
                                                QString *error = nullptr);

bool SaveProgramFile(const QString &path, const ProgramFile &file, QString *error = nullptr);
std::optional<ProgramFile> LoadProgramFile(const QString &path, QString *error = nullptr);

// The program files of a folder, newest first, at most limit of them.
struct ProgramListEntry {
    QString path;
    QString name; // the file name without its suffix
    QDateTime modified;
};
std::vector<ProgramListEntry> ListProgramFiles(const QString &folder, int limit = 20);

} // namespace tc
