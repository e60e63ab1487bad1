#include "program/program_file.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QSaveFile>

namespace tc {
namespace {

constexpr const char *kFieldKeys[kProgramFields] = {"S", "T", "O"};

} // namespace

QByteArray ProgramFileJson(const ProgramFile &file) {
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
                QLatin1String(kFieldKeys[f]),
                QJsonObject{
                    {"raw", raw},
                    {"shown", ShownCellText(field, raw, file.decimalPoint, c)}
            });
        }
        segments.append(segment);
    }
    const QJsonObject root{
        {"format",       kProgramFileFormat},
        {"panelVersion", file.panelVersion },
        {"station",      file.station      },
        {"decimalPoint", file.decimalPoint },
        {"segments",     segments          },
    };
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
    if (!doc.isObject())
        return refuse(QStringLiteral("不是程序文件: %1").arg(parseError.errorString()));
    const QJsonObject root = doc.object();
    if (root.value("format").toInt() != kProgramFileFormat)
        return refuse(QStringLiteral("未知的文件格式版本"));
    const QJsonArray segments = root.value("segments").toArray();
    if (segments.size() != kProgramSegments)
        return refuse(QStringLiteral("程序须有 8 段"));
    ProgramFile file;
    file.station = root.value("station").toInt(1);
    file.decimalPoint = root.value("decimalPoint").toInt(0);
    file.panelVersion = root.value("panelVersion").toString();
    for (int i = 0; i < kProgramSegments; ++i) {
        const QJsonObject segment = segments.at(i).toObject();
        const int n = segment.value("segment").toInt(i + 1);
        if (n < 1 || n > kProgramSegments)
            return refuse(QStringLiteral("段号 %1 无效").arg(n));
        for (int f = 0; f < kProgramFields; ++f) {
            const QJsonValue raw =
                segment.value(QLatin1String(kFieldKeys[f])).toObject().value("raw");
            const double v = raw.toDouble(1e9);
            if (!raw.isDouble() || v != static_cast<int>(v) || v < -32768 || v > 32767)
                return refuse(QStringLiteral("第 %1 段 %2 的值无效").arg(n).arg(kFieldKeys[f]));
            file.table.set(n, static_cast<ProgramField>(f), static_cast<int16_t>(v));
        }
    }
    return file;
}

bool SaveProgramFile(const QString &path, const ProgramFile &file, QString *error) {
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
    return ParseProgramFile(in.readAll(), error);
}

std::vector<ProgramListEntry> ListProgramFiles(const QString &folder, int limit) {
    std::vector<ProgramListEntry> out;
    const QFileInfoList files = QDir(folder).entryInfoList(
        {QStringLiteral("*") + QLatin1String(kProgramFileSuffix)}, QDir::Files, QDir::Time);
    for (const QFileInfo &f : files) {
        if (static_cast<int>(out.size()) >= limit)
            break;
        out.push_back({f.absoluteFilePath(), f.completeBaseName(), f.lastModified()});
    }
    return out;
}

} // namespace tc
