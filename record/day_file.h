#pragma once
#include <QDate>
#include <QString>

namespace tc {

// Where the record and the event log live unless the operator chose another folder:
// the user's data folder, "~/.local/share/tcpanel" on Linux.
QString DefaultRecordFolder();

// folder/record-2026-12-15.csv and folder/events-2026-12-15.log: one file a local day.
QString RecordFilePath(const QString &folder, const QDate &day);
QString EventFilePath(const QString &folder, const QDate &day);

} // namespace tc
