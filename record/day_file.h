#pragma once
#include <QDate>
#include <QString>
#include <cstdint>

namespace tc {

// Where the record and the event log live unless the operator chose another folder:
// the user's data folder, "~/.local/share/tcpanel" on Linux.
QString DefaultRecordFolder();

// folder/record-2026-12-15.csv and folder/events-2026-12-15.log: one file a local day.
QString RecordFilePath(const QString &folder, const QDate &day);
QString EventFilePath(const QString &folder, const QDate &day);

// The record of one overview station, beside the panel's own in the same folder:
// "record-2026-12-15-station-3.csv", the station in decimal without leading zeros. The
// name sorts next to the panel's file of the same day, and the file dialog's "record-*.csv"
// filter finds both.
QString StationRecordFileName(const QDate &day, uint8_t station);
QString StationRecordFilePath(const QString &folder, const QDate &day, uint8_t station);

// The station a record file's name says: 3 for "record-2026-12-15-station-3.csv", 0 for
// the panel's own "record-2026-12-15.csv" and for any other name.
uint8_t StationOfRecordFileName(const QString &fileName);

} // namespace tc
