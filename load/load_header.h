#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

namespace tc {

// What the operator enters at the start of a load (炉次).
struct LoadFields {
    QString number; // unique among the folder's loads; see IsValidLoadNumber
    QString part;   // part or material
    QString quantity;
    QString order; // order or customer
    QString operatorName;
    QString programGroup; // the program group the controller runs
    // ± around SV, in the controller's unit, for the report's time outside the band.
    std::optional<double> tolerance;
    QString note;
    // The load ends by itself when the controller's program ends (run segment back to 0 or
    // the PRO lamp dark after it was seen running).
    bool endWithProgram = false;
};

// One segment of the program as the controller held it at the load's start, as shown:
// S in the controller's unit with its decimal point, T in minutes (two decimals), O in percent.
struct ProgramSegment {
    double s = 0;
    double t = 0;
    double o = 0;
};

// The first line of a load's file: the load's fields and what the panel knew of the station
// when it started.
struct LoadHeader {
    static constexpr int kFormatVersion = 1;
    LoadFields fields;
    uint8_t station = 0;
    QString stationName;
    QString unit;         // "°C", "°F", or empty where none or not known
    int decimalPoint = 0; // the controller's decimal point setting at the start
    QString panelVersion;
    int64_t startMs = 0;
    // Segments 1..8 as set at the start; empty when they could not be read.
    std::vector<ProgramSegment> program;
};

// The header as one line of compact JSON (no "\n"), keys as docs/schemas/load-header.schema.json
// names them: {"format":"tcpanel-load","version":1,"number":"2417",...}.
QByteArray LoadHeaderJson(const LoadHeader &header);
// The header of such a line; none, with the reason in why, for anything else (another format,
// a later version, a key missing or of the wrong type).
std::optional<LoadHeader> ParseLoadHeaderJson(const QByteArray &json, QString *why = nullptr);

// 1 to 32 characters of A-Z, a-z, 0-9, "-" and "_": the number names the load's file.
bool IsValidLoadNumber(const QString &number);
// The number proposed for the next load: one above the largest all-digit number in used
// ("2417" after "2416" and "A-7"), keeping its leading zeros' width ("0099" -> "0100"), "1"
// when none is all digits.
QString NextLoadNumber(const QStringList &used);

// "完成" (ended by hand or with its program) or "中断" (closed by the operator as broken
// off).
enum class LoadResult { Completed, Interrupted };
QString LoadResultText(LoadResult result);
std::optional<LoadResult> LoadResultFromText(const QString &text);

} // namespace tc
