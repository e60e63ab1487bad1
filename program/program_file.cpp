/*
 * Saves programs as JSON, reads them back with full checks, and converts their S words to another
 * decimal point. A load passes the file's bytes to ParseProgramFile(), which needs the format
 * first, because it selects the key names, and the decimal point before the cells, because the
 * range messages use it. Parsing leaves the words at the file's own decimal point;
 * TableAtDecimalPoint() is a separate step for the caller. A failure returns nothing, or false,
 * with the reason in error when that is not null, so no partly read program gets out.
 */
#include "program/program_file.h"

#include "program/program_edits.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QSaveFile>

#include <array>
#include <cmath>

namespace tc {
namespace {

// The keys of each format the panel reads; the last is the one it writes.
struct FileKeys {
    // Only the names that differ between formats are here; "format", "station", "segments",
    // "segment" and "raw" are the same in both and stand as literals in the code.
    const char *panelVersion;
    const char *decimalPoint;
    const char *fields[kProgramFields]; // S, T, O
};
constexpr FileKeys kFormat1Keys{
    "panelVersion", "decimalPoint", {"S", "T", "O"}
};
constexpr FileKeys kFormat2Keys{
    "panel_version", "decimal_point", {"set_value", "time", "output"}
};
// Null for an unknown number, which ParseProgramFile() uses as its test for a known format.
constexpr const FileKeys *KeysOf(int format) {
    return format == 1 ? &kFormat1Keys : format == 2 ? &kFormat2Keys : nullptr;
}
// ProgramFileJson() dereferences this result unchecked. Raising the format constant without adding
// its keys to KeysOf() and updating this line stops the build.
static_assert(KeysOf(kProgramFileFormat) == &kFormat2Keys);

constexpr char kFieldLetters[kProgramFields] = {'S', 'T', 'O'};

// A JSON number that is a whole number from lowest to highest; none otherwise.
std::optional<long long> WholeNumber(const QJsonValue &v, double lowest, double highest) {
    // The text "500" is refused, as only JSON numbers pass; 500.0 is accepted and 500.5 is not.
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    // Written as a negated range test so that NaN fails too. The bounds also make the cast below
    // well defined.
    if (!(d >= lowest && d <= highest) || d != std::floor(d))
        return std::nullopt;
    return static_cast<long long>(d);
}

} // namespace

QByteArray ProgramFileJson(const ProgramFile &file) {
    const FileKeys &keys = *KeysOf(kProgramFileFormat);
    // With the C locale the shown texts have a decimal point on every machine, whatever language
    // the panel runs in.
    const QLocale c = QLocale::c();
    QJsonArray segments;
    for (int n = 1; n <= kProgramSegments; ++n) {
        QJsonObject segment{
            {"segment", n}
        };
        for (int f = 0; f < kProgramFields; ++f) {
            const auto field = static_cast<ProgramField>(f);
            const int16_t raw = file.table.at(n, field);
            segment.insert(
                QLatin1String(keys.fields[f]),
                QJsonObject{
                    {"raw", raw},
                    {"shown", ShownCellText(field, raw, file.decimalPoint, c)}
            });
        }
        segments.append(segment);
    }
    QJsonObject root{
        {"format",   kProgramFileFormat},
        {"station",  file.station      },
        {"segments", segments          },
    };
    // QJsonObject keeps its keys sorted by name, so adding these two after the others does not
    // affect their place in the file.
    root.insert(QLatin1String(keys.panelVersion), file.panelVersion);
    root.insert(QLatin1String(keys.decimalPoint), file.decimalPoint);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

std::optional<ProgramFile> ParseProgramFile(const QByteArray &json, QString *error) {
    auto refuse = [error](const QString &why) -> std::optional<ProgramFile> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    // True both for text that is not JSON and for valid JSON of another kind, such as an array;
    // the parse error tells the two apart in the message.
    if (!doc.isObject())
        return refuse(QStringLiteral("不是程序文件: %1")
                          .arg(parseError.error == QJsonParseError::NoError
                                   ? QStringLiteral("不是 JSON 对象")
                                   : parseError.errorString()));
    const QJsonObject root = doc.object();
    // A missing "format" is not a number and is refused like an unknown one. The upper bound keeps
    // the cast to int in range.
    const std::optional<long long> format = WholeNumber(root.value("format"), 1, 1e6);
    const FileKeys *keys = format ? KeysOf(static_cast<int>(*format)) : nullptr;
    if (!keys)
        return refuse(QStringLiteral("未知的文件格式版本 (format 须为 1 或 2)"));

    ProgramFile file;
    const QJsonValue version = root.value(QLatin1String(keys->panelVersion));
    if (!version.isString())
        return refuse(QStringLiteral("缺少面板版本 (%1)").arg(QLatin1String(keys->panelVersion)));
    file.panelVersion = version.toString();
    const std::optional<long long> station = WholeNumber(root.value("station"), 1, kHighestStation);
    if (!station)
        return refuse(QStringLiteral("站号无效 (station 须为 1 .. %1)").arg(kHighestStation));
    file.station = static_cast<int>(*station);
    const std::optional<long long> dp =
        WholeNumber(root.value(QLatin1String(keys->decimalPoint)), 0, kHighestDecimalPoint);
    if (!dp)
        return refuse(QStringLiteral("小数点无效 (%1 须为 0 .. %2)")
                          .arg(QLatin1String(keys->decimalPoint))
                          .arg(kHighestDecimalPoint));
    file.decimalPoint = static_cast<int>(*dp);

    const QJsonValue segmentsValue = root.value("segments");
    if (!segmentsValue.isArray())
        return refuse(QStringLiteral("缺少程序段 (segments)"));
    const QJsonArray segments = segmentsValue.toArray();
    // Indexed by segment number, so element 0 is unused. The file may list its segments in any
    // order.
    std::array<bool, kProgramSegments + 1> seen{};
    for (int i = 0; i < segments.size(); ++i) {
        // An entry that is not an object becomes an empty one here and fails the segment number
        // check. The message then gives its position in the list, as it has no number to name.
        const QJsonObject segment = segments.at(i).toObject();
        const std::optional<long long> n =
            WholeNumber(segment.value("segment"), 1, kProgramSegments);
        if (!n)
            return refuse(QStringLiteral("第 %1 项的段号无效 (须为 1 .. 8)").arg(i + 1));
        const int number = static_cast<int>(*n);
        if (seen[static_cast<size_t>(number)])
            return refuse(QStringLiteral("第 %1 段出现两次").arg(number));
        seen[static_cast<size_t>(number)] = true;
        for (int f = 0; f < kProgramFields; ++f) {
            const QString letter = QString(QLatin1Char(kFieldLetters[f]));
            const QJsonValue cell = segment.value(QLatin1String(keys->fields[f]));
            if (!cell.isObject())
                return refuse(QStringLiteral("第 %1 段缺少 %2 (%3)")
                                  .arg(number)
                                  .arg(letter, QLatin1String(keys->fields[f])));
            // The bounds are far wider than a 16-bit word on purpose: 40000 passes here and is
            // refused by CellWordError(), whose message names the range, instead of being called
            // no whole number.
            const std::optional<long long> raw =
                WholeNumber(cell.toObject().value("raw"), -1e9, 1e9);
            if (!raw)
                return refuse(QStringLiteral("第 %1 段 %2 的值不是整数").arg(number).arg(letter));
            const int c = CellOf(number, static_cast<ProgramField>(f));
            const QString range = CellWordError(c, *raw, file.decimalPoint, QLocale::c());
            if (!range.isEmpty())
                return refuse(range);
            file.table.raw[static_cast<size_t>(c)] = static_cast<int16_t>(*raw);
        }
    }
    // The loop above refuses duplicates but would accept a list of seven, or an empty one; this
    // makes sure that each segment was given.
    for (int n = 1; n <= kProgramSegments; ++n)
        if (!seen[static_cast<size_t>(n)])
            return refuse(QStringLiteral("缺少第 %1 段").arg(n));
    return file;
}

std::optional<ProgramTable> TableAtDecimalPoint(const ProgramFile &file, int decimalPoint,
                                                QString *error) {
    const int from = FieldDivisor(ProgramField::S, file.decimalPoint);
    const int to = FieldDivisor(ProgramField::S, decimalPoint);
    // Starting from a copy carries T and O over unchanged; only S is rewritten below.
    ProgramTable table = file.table;
    // Different decimal points can share a divisor: 0 and 2 both show S whole, so the words
    // already fit.
    if (from == to)
        return table;
    const QLocale c = QLocale::c();
    for (int n = 1; n <= kProgramSegments; ++n) {
        const long long raw = file.table.at(n, ProgramField::S);
        const QString shown =
            ShownCellText(ProgramField::S, static_cast<int16_t>(raw), file.decimalPoint, c);
        auto refuse = [&](const QString &why) -> std::optional<ProgramTable> {
            if (error)
                *error = QStringLiteral("第 %1 段 S 的值 %2 (文件的小数点 %3) %4")
                             .arg(n)
                             .arg(shown)
                             .arg(file.decimalPoint)
                             .arg(why);
            return std::nullopt;
        };
        // The remainder is tested before dividing, so nothing is rounded: 237 at decimal point 1
        // leaves 7 at 0 and is refused, while 240 becomes 24.
        if (raw * to % from != 0)
            return refuse(QStringLiteral("不能换算为控制器的小数点 %1").arg(decimalPoint));
        // Going from 0 to 1 is always exact but can outgrow 16 bits: 5000 becomes 50000, which
        // long long holds, so the range check sees the true number before the cast.
        const long long converted = raw * to / from;
        const QString range =
            CellRangeError(ProgramField::S, converted, decimalPoint, QLocale::c());
        if (!range.isEmpty())
            return refuse(
                QStringLiteral("换算为控制器的小数点 %1 后%2").arg(decimalPoint).arg(range));
        table.set(n, ProgramField::S, static_cast<int16_t>(converted));
    }
    return table;
}

bool SaveProgramFile(const QString &path, const ProgramFile &file, QString *error) {
    // QSaveFile writes to a temporary file and replaces the target only in commit(). If a step
    // fails, the later ones are skipped and an existing file at path keeps its contents.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(ProgramFileJson(file)) < 0 || !out.commit()) {
        if (error)
            *error = out.errorString();
        return false;
    }
    return true;
}

std::optional<ProgramFile> LoadProgramFile(const QString &path, QString *error) {
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) {
        if (error)
            *error = in.errorString();
        return std::nullopt;
    }
    // The parser reports through the same error pointer, so the caller gets one reason whether
    // reading or checking failed.
    return ParseProgramFile(in.readAll(), error);
}

std::vector<ProgramListEntry> ListProgramFiles(const QString &folder, int limit) {
    std::vector<ProgramListEntry> out;
    // Files are chosen by suffix alone and not opened, so a listed file can still be refused by
    // LoadProgramFile(). The sort by time puts the newest first, so the limit drops the oldest.
    const QFileInfoList files = QDir(folder).entryInfoList(
        {QStringLiteral("*") + QLatin1String(kProgramFileSuffix)}, QDir::Files, QDir::Time);
    for (const QFileInfo &f : files) {
        if (static_cast<int>(out.size()) >= limit)
            break;
        // completeBaseName() removes only the last suffix: "a.b.json" is listed as "a.b".
        out.push_back({f.absoluteFilePath(), f.completeBaseName(), f.lastModified()});
    }
    return out;
}

} // namespace tc
