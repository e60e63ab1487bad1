/*
 * Converts a load's header to and from its single line of JSON, and keeps the rules for load
 * numbers and result texts. LoadHeaderJson() and ParseLoadHeaderJson() must agree on every key,
 * since the parser refuses a line that lacks one of the text keys. Parsing checks format and
 * version first, then the texts, number, station and start time, and stops at the first failure
 * with its reason in why. NextLoadNumber() works only from the list it is given.
 */
#include "load/load_header.h"

#include "record/local_time_text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace tc {

namespace {

const QString kFormat = QStringLiteral("tcpanel-load");

// Writes null instead of leaving the key out; the parser's isDouble() check turns null back into
// no tolerance.
QJsonValue OptionalNumber(const std::optional<double> &v) {
    return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
}

// Returns false in every case, so that TakeString() can store its reason and give up in one
// statement.
bool Fail(QString *why, const QString &text) {
    if (why)
        *why = text;
    return false;
}

// Reads a string key that must be present.
bool TakeString(const QJsonObject &o, const char *key, QString &out, QString *why) {
    const QJsonValue v = o.value(QLatin1String(key));
    // An empty text passes, so a field left blank still reads back; a missing key or a number does
    // not.
    if (!v.isString())
        return Fail(why, QStringLiteral("“%1”缺失或不是文本").arg(QLatin1String(key)));
    out = v.toString();
    return true;
}

} // namespace

QByteArray LoadHeaderJson(const LoadHeader &h) {
    QJsonArray program;
    for (const ProgramSegment &s : h.program)
        program.append(QJsonObject{
            {QStringLiteral("s"), s.s},
            {QStringLiteral("t"), s.t},
            {QStringLiteral("o"), s.o}
        });
    const LoadFields &f = h.fields;
    const QJsonObject o{
        {QStringLiteral("format"),           kFormat                                      },
        {QStringLiteral("version"),          LoadHeader::kFormatVersion                   },
        {QStringLiteral("number"),           f.number                                     },
        {QStringLiteral("station"),          h.station                                    },
        {QStringLiteral("station_name"),     h.stationName                                },
        {QStringLiteral("part"),             f.part                                       },
        {QStringLiteral("quantity"),         f.quantity                                   },
        {QStringLiteral("order"),            f.order                                      },
        {QStringLiteral("operator"),         f.operatorName                               },
        {QStringLiteral("program_group"),    f.programGroup                               },
        {QStringLiteral("tolerance"),        OptionalNumber(f.tolerance)                  },
        {QStringLiteral("note"),             f.note                                       },
        {QStringLiteral("end_with_program"), f.endWithProgram                             },
        {QStringLiteral("unit"),             h.unit                                       },
        {QStringLiteral("decimal_point"),    h.decimalPoint                               },
        {QStringLiteral("panel_version"),    h.panelVersion                               },
        {QStringLiteral("started"),          QString::fromLatin1(LocalTimeText(h.startMs))},
        {QStringLiteral("program"),          program                                      },
    };
    // Compact output has no line breaks of its own, and JSON escapes one typed into the note, so
    // the header stays on a single line as the file format needs.
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

std::optional<LoadHeader> ParseLoadHeaderJson(const QByteArray &json, QString *why) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (!doc.isObject()) {
        Fail(why, QStringLiteral("不是 JSON 对象"));
        return std::nullopt;
    }
    const QJsonObject o = doc.object();
    if (o.value(QStringLiteral("format")).toString() != kFormat) {
        Fail(why, QStringLiteral("不是炉次文件"));
        return std::nullopt;
    }
    // A missing or non-numeric version becomes 0 and is refused along with later versions.
    const int version = o.value(QStringLiteral("version")).toInt(0);
    if (version < 1 || version > LoadHeader::kFormatVersion) {
        Fail(why, QStringLiteral("版本 %1 不受支持").arg(version));
        return std::nullopt;
    }
    LoadHeader h;
    LoadFields &f = h.fields;
    QString started;
    // The chain stops at the first failure, so why names the first bad key in this order.
    if (!TakeString(o, "number", f.number, why) || !TakeString(o, "part", f.part, why) ||
        !TakeString(o, "quantity", f.quantity, why) || !TakeString(o, "order", f.order, why) ||
        !TakeString(o, "operator", f.operatorName, why) ||
        !TakeString(o, "program_group", f.programGroup, why) ||
        !TakeString(o, "note", f.note, why) || !TakeString(o, "station_name", h.stationName, why) ||
        !TakeString(o, "unit", h.unit, why) ||
        !TakeString(o, "panel_version", h.panelVersion, why) ||
        !TakeString(o, "started", started, why))
        return std::nullopt;
    if (!IsValidLoadNumber(f.number)) {
        Fail(why, QStringLiteral("炉次号“%1”无效").arg(f.number));
        return std::nullopt;
    }
    // A missing station becomes -1 and fails the range check, which also makes the cast to uint8_t
    // lossless.
    const int station = o.value(QStringLiteral("station")).toInt(-1);
    if (station < 1 || station > 247) {
        Fail(why, QStringLiteral("站号无效"));
        return std::nullopt;
    }
    h.station = static_cast<uint8_t>(station);
    const std::optional<int64_t> startMs = ParseLocalTimeText(started.toLatin1());
    if (!startMs) {
        Fail(why, QStringLiteral("开始时间无效"));
        return std::nullopt;
    }
    h.startMs = *startMs;
    // From here on nothing is refused: no tolerance stays unset, end_with_program falls back to
    // false, decimal_point to 0, and a missing program gives no segments.
    const QJsonValue tolerance = o.value(QStringLiteral("tolerance"));
    if (tolerance.isDouble())
        f.tolerance = tolerance.toDouble();
    f.endWithProgram = o.value(QStringLiteral("end_with_program")).toBool(false);
    h.decimalPoint = o.value(QStringLiteral("decimal_point")).toInt(0);
    for (const QJsonValue &v : o.value(QStringLiteral("program")).toArray()) {
        const QJsonObject s = v.toObject();
        h.program.push_back({s.value(QStringLiteral("s")).toDouble(),
                             s.value(QStringLiteral("t")).toDouble(),
                             s.value(QStringLiteral("o")).toDouble()});
    }
    return h;
}

bool IsValidLoadNumber(const QString &number) {
    // The set has neither "/" nor ".", so the name LoadFilePath() builds from a valid number
    // cannot point to another folder.
    static const QRegularExpression kPattern(QStringLiteral("^[A-Za-z0-9_-]{1,32}$"));
    return kPattern.match(number).hasMatch();
}

QString NextLoadNumber(const QStringList &used) {
    // Eighteen digits at most, so that the value plus one still fits in qint64. Longer all-digit
    // numbers are passed over.
    static const QRegularExpression kDigits(QStringLiteral("^[0-9]{1,18}$"));
    qint64 largest = -1;
    int width = 1;
    for (const QString &n : used) {
        if (!kDigits.match(n).hasMatch())
            continue;
        const qint64 v = n.toLongLong();
        // Between equal values the longer spelling sets the width: "7" and "007" lead to "008".
        if (v > largest || (v == largest && n.size() > width)) {
            largest = v;
            width = static_cast<int>(n.size());
        }
    }
    if (largest < 0)
        return QStringLiteral("1");
    // The width is only a minimum, so "99" is followed by "100".
    return QStringLiteral("%1").arg(largest + 1, width, 10, QLatin1Char('0'));
}

// These texts are stored in the "#end" line and compared exactly on reading. Changing one would
// make the ends of existing files unreadable, and their loads would look open again.
QString LoadResultText(LoadResult result) {
    return result == LoadResult::Completed ? QStringLiteral("完成") : QStringLiteral("中断");
}

std::optional<LoadResult> LoadResultFromText(const QString &text) {
    if (text == LoadResultText(LoadResult::Completed))
        return LoadResult::Completed;
    if (text == LoadResultText(LoadResult::Interrupted))
        return LoadResult::Interrupted;
    return std::nullopt;
}

} // namespace tc
