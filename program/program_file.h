#pragma once
#include "program/program_table.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace tc {

// A program kept as a file: a JSON object
//   {"format": 1, "panelVersion": "1.0.0", "station": 1, "decimalPoint": 1,
//    "segments": [{"segment": 1, "S": {"raw": 500, "shown": "50.0"},
//                  "T": {"raw": 100, "shown": "1.00"}, "O": {"raw": 1000, "shown": "100.0"}},
//                 ... 8 segments]}
// The raw words are what is written back; the shown texts are for a reader of the file.
inline constexpr int kProgramFileFormat = 1;
inline constexpr const char *kProgramFileSuffix = ".json";

struct ProgramFile {
    ProgramTable table;
    int station = 1;
    int decimalPoint = 0;
    QString panelVersion;
};

QByteArray ProgramFileJson(const ProgramFile &file);
// None, with the reason in error, for a file that is not a program of a known format.
std::optional<ProgramFile> ParseProgramFile(const QByteArray &json, QString *error = nullptr);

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
