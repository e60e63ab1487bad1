/*
 * Formats scan results as text: ResultsCsv() writes one row per result in the order given, and
 * FormatText() also serves the labels of the scope's format boxes.
 */
#include "find/scan_result.h"

#include "serial/line_format.h"

#include <QStringList>

namespace tc {
namespace {

QString CsvField(QString text) {
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) &&
        !text.contains(QLatin1Char('\n')))
        return text;
    // Inner quotes are doubled before the outer pair goes on, or that pair would be doubled too: a
    // "b" becomes "a ""b""".
    text.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

} // namespace

QString FormatText(int format) {
    // An index outside the table gives an empty text, which leaves the CSV column empty.
    if (format < 0 || format >= static_cast<int>(std::size(kLineFormats)))
        return {};
    const std::string_view text = kLineFormats[format].text;
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

QByteArray ResultsCsv(const std::vector<ScanResult> &results) {
    QString out = QStringLiteral("port,baud,format,station,answer,response_ms\n");
    for (const ScanResult &r : results) {
        // The numbers need no quoting: QString::number() writes a decimal point whatever the
        // locale, as in 12.3.
        const QStringList fields{CsvField(r.setting.port),
                                 QString::number(r.setting.baud),
                                 FormatText(r.setting.format),
                                 QString::number(r.station),
                                 CsvField(r.what),
                                 QString::number(r.responseMs, 'f', 1)};
        out += fields.join(QLatin1Char(',')) + QLatin1Char('\n');
    }
    return out.toUtf8();
}

} // namespace tc
