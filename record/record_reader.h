#pragma once
#include "record/record_row.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

namespace tc {

// The rows of a record file, in file order. The separator is taken from the header line
// ("time;pv;..." means ";" and the decimal comma). A line that is not a whole row is skipped:
// the last line when the file ends without its "\n" (torn by a crash or a full disk), the
// piece of a row cut short by a failed write, a line with the wrong number of fields or a
// field that does not parse. A file that cannot be read gives no rows.
std::vector<RecordRow> ReadRecordFile(const QString &path);

// One line without its "\n"; none when it is not a whole row.
std::optional<RecordRow> ParseRecordLine(const QByteArray &line, CsvStyle style);

} // namespace tc
