#pragma once
#include "alarm/alarm_book.h"

#include <QByteArray>
#include <QString>
#include <vector>

namespace tc {

// The alarms that are not Normal and the recent history, kept in folder/alarms.json beside
// the records so that they outlive a restart:
// {"format":1,"alarms":[{"station":3,"source":"AL1","state":"active_unacked","active":true,
//   "raised_ms":...,"changed_ms":...,"value":"...","shelved_until_ms":0,"shelve_reason":"",
//   "shelved_by":""}],
//  "history":[{"time_ms":...,"station":3,"source":"AL1","priority":"medium","event":0,
//   "from":"normal","to":"active_unacked","who":"","value":"...","reason":""}]}
struct KeptAlarms {
    std::vector<Alarm> alarms;
    std::vector<AlarmTransition> history;
};

QByteArray KeptAlarmsJson(const AlarmBook &book, size_t historyKept = 1000);
// What a file holds; a file that is not whole (torn, another format) gives nothing, with
// the reason in error. Entries naming no known source or state are skipped.
KeptAlarms ParseKeptAlarms(const QByteArray &text, QString *error = nullptr);

QString KeptAlarmsPath(const QString &folder);
// Written as a whole (a new file renamed over the old one); false when it could not be.
bool SaveKeptAlarms(const QString &folder, const AlarmBook &book);
KeptAlarms LoadKeptAlarms(const QString &folder, QString *error = nullptr);

} // namespace tc
