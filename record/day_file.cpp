#include "record/day_file.h"

#include <QStandardPaths>

namespace tc {

QString DefaultRecordFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/tcpanel");
}

QString RecordFilePath(const QString &folder, const QDate &day) {
    return folder + QStringLiteral("/record-") + day.toString(QStringLiteral("yyyy-MM-dd")) +
           QStringLiteral(".csv");
}

QString EventFilePath(const QString &folder, const QDate &day) {
    return folder + QStringLiteral("/events-") + day.toString(QStringLiteral("yyyy-MM-dd")) +
           QStringLiteral(".log");
}

} // namespace tc
