#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>

namespace tc {

// What the check of the event files and the record files they seal found first.
enum class CheckFault {
    None,
    NoEventFiles,      // no event file among those given
    Unreadable,        // file: cannot be read
    LineMismatch,      // file, line: its hash does not follow from the line before and its text
    UnchainedLine,     // file, line: a line without a hash after the chain began in that file
    BadStart,          // file, line: the first chained line is no start, or a start mid-file
    StartMismatch,     // file, line: its start continues otherFile, whose last hash differs
    Restarted,         // file, line: its start continues the file itself: it was deleted or
                       // emptied while the panel wrote to it, and its earlier lines are gone
    PreviousMissing,   // file, line: its start continues otherFile, missing though earlier
                       // event files are given (a day's file removed)
    SealedFileMissing, // file (record): sealed at otherFile, otherLine, but not found
    SealedFileShort,   // file (record): shorter than sealed at otherFile, otherLine
    SealMismatch,      // file (record): its sealed bytes differ from the seal at otherFile
};

struct CheckFinding {
    CheckFault fault = CheckFault::None;
    QString file;      // the file's name (no folder)
    int64_t line = 0;  // 1-based, for a fault of an event file
    QString otherFile; // the previous event file, or the event file holding the seal
    int64_t otherLine = 0;
};

struct CheckReport {
    CheckFinding first;
    bool sound() const { return first.fault == CheckFault::None; }
    int eventFiles = 0;
    int64_t chainedLines = 0;
    int64_t unchainedLines = 0; // written before the chain began
    int sealsChecked = 0;
    int recordFilesChecked = 0;
    QStringList unsealed;  // record files given that no seal names (still open, or never closed)
    QStringList notGiven;  // previous event files named by a start but not among those checked
    QStringList newStarts; // event files whose chain starts anew (no earlier chained file)
    QStringList torn;      // "events-….log:N": pieces of lines a cut-off write left, named
    QStringList late;      // "events-….log:N": lines after N came after the next day's file began
    QString lastFile;      // the last chained line checked: its file, line and hash
    int64_t lastLine = 0;
    QByteArray lastHash;
};

// Checks event files (events-YYYY-MM-DD.log, or any file not named like a record file) and the
// record files (record-….csv) their seals name. A folder among paths stands for its event and
// record files. Event files are checked in the order of their names, line by line, then every
// seal: a sealed record file is looked for among paths, else beside the event file that sealed
// it. The check stops at the first fault.
CheckReport CheckAuditFiles(const QStringList &paths);

// The event and record files of a folder, as CheckAuditFiles takes them.
QStringList AuditFilesOf(const QString &folder);

} // namespace tc
