/*
 * Builds the dated file names for records and event logs, and reads the station number back out of
 * a station record's name. StationRecordFileName() and the pattern in StationOfRecordFileName()
 * must change together, or station files are taken for the panel's own.
 */
#include "record/day_file.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

namespace tc {

QString DefaultRecordFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/tcpanel");
}

QString RecordFilePath(const QString &folder, const QDate &day) {
    // Year first and zero-padded, so sorting by name sorts by day.
    return folder + QStringLiteral("/record-") + day.toString(QStringLiteral("yyyy-MM-dd")) +
           QStringLiteral(".csv");
}

QString EventFilePath(const QString &folder, const QDate &day) {
    return folder + QStringLiteral("/events-") + day.toString(QStringLiteral("yyyy-MM-dd")) +
           QStringLiteral(".log");
}

QString StationRecordFileName(const QDate &day, uint8_t station) {
    return QStringLiteral("record-") + day.toString(QStringLiteral("yyyy-MM-dd")) +
           QStringLiteral("-station-") + QString::number(station) + QStringLiteral(".csv");
}

QString StationRecordFilePath(const QString &folder, const QDate &day, uint8_t station) {
    return folder + QLatin1Char('/') + StationRecordFileName(day, station);
}

uint8_t StationOfRecordFileName(const QString &fileName) {
    static const QRegularExpression pattern(
        QStringLiteral("^record-\\d{4}-\\d{2}-\\d{2}-station-([1-9]\\d{0,2})\\.csv$"));
    // The folder is stripped first, so a full path works as well as a bare name.
    const QRegularExpressionMatch match = pattern.match(QFileInfo(fileName).fileName());
    if (!match.hasMatch())
        return 0;
    const int station = match.captured(1).toInt();
    // The pattern lets through up to 999; without this check station 300 would wrap to 44.
    return station <= 255 ? static_cast<uint8_t>(station) : 0;
}

} // namespace tc
