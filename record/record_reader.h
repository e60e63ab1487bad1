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

// The newest rows of a record file a window takes at once: 32 MiB, about eight days at the
// panel's fastest rate (two rows a second, about 71 bytes each: 57,600 rows and 4.1 MB a day).
inline constexpr qint64 kRecordOpenBytes = qint64{32} << 20;

// The rows of a record file read from its end, and what was left out before them.
struct RecordTail {
    std::vector<RecordRow> rows;
    qint64 fileBytes = 0;  // the file's size when it was read
    qint64 fromOffset = 0; // where the rows read begin: past the header, older rows left out
    bool cut = false;      // older rows were left out
};

// The rows within the last maxBytes of a record file, read as ReadRecordFile reads them: the
// separator from the header line, a line cut by the bound left out with the older ones. Reads
// only the header and those bytes, so a file of any size costs a window at most maxBytes.
//
// Worked example (rows of 71 bytes, maxBytes 32 MiB): a file of 100,000,000 bytes gives the
// rows from the first that begins at or after offset 66,445,568, about 472,600 of them.
RecordTail ReadRecordTail(const QString &path, qint64 maxBytes = kRecordOpenBytes);

// One line without its "\n"; none when it is not a whole row.
std::optional<RecordRow> ParseRecordLine(const QByteArray &line, CsvStyle style);

} // namespace tc
