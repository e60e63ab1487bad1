#pragma once
#include "load/load_header.h"
#include "record/append_file.h"
#include "record/event_log.h"
#include "record/record_row.h"
#include "record/sync_pacer.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace tc {

// A load's own file, folder/load-NUMBER.csv: the record's CSV (point style) with lines of its
// own, each starting with "#", in the order things happened:
//   #load<TAB>{header JSON}            first line (LoadHeaderJson)
//   time,pv,sv,out,...                 the column line of the record (RecordHeaderLine)
//   2026-12-15T10:02:03.123+01:00,...  one row per stored reading of the station
//   #event<TAB>time<TAB>kind<TAB>station<TAB>text
//                                      an event-log line of the station during the load
//   #resume<TAB>{"at":T,"last":T}      the panel took the load up again after it ended
//                                      without closing it; "last" is the file's last line
//                                      before, so the gap is last..at
//   #end<TAB>{"ended":T,"result":"完成","reason":"程序结束"}
//                                      the last line of a closed load
// Written the record's crash-safe way (AppendFile: one write() a line; SyncPacer: fsync at
// most every 5 s and at close).
QString LoadFilePath(const QString &folder, const QString &number);
// The load number a file name names: "2417" for "load-2417.csv"; empty for other names.
QString LoadNumberOfFileName(const QString &fileName);

class LoadFileWriter {
  public:
    using Clock = std::function<int64_t()>;
    explicit LoadFileWriter(Clock now);
    LoadFileWriter(const LoadFileWriter &) = delete;
    LoadFileWriter &operator=(const LoadFileWriter &) = delete;
    ~LoadFileWriter();

    // A new file with its header and column line; EEXIST when the file is there already.
    int create(const QString &path, const LoadHeader &header);
    // An open load's file again, after the panel ended without closing it: "#resume" with the
    // time of the file's last line.
    int resume(const QString &path, int64_t atMs, int64_t lastLineMs);

    int addRow(const RecordRow &row);
    int addEvent(const LoggedEvent &event);
    // "#end", then fsync and close.
    int end(int64_t endedMs, LoadResult result, const QString &reason);

    bool isOpen() const { return m_file.isOpen(); }
    QString path() const { return m_file.path(); }
    int64_t rowsWritten() const { return m_rows; }

  private:
    int write(const QByteArray &line);

    AppendFile m_file;
    SyncPacer m_pacer;
    int64_t m_rows = 0;
};

struct LoadGap {
    int64_t fromMs = 0; // the file's last line before the panel stopped
    int64_t toMs = 0;   // the panel took the load up again
    // Rows before the gap: it lies between rows[rowsBefore - 1] and rows[rowsBefore].
    size_t rowsBefore = 0;
};

struct LoadEnd {
    int64_t endedMs = 0;
    LoadResult result = LoadResult::Completed;
    QString reason;
};

// A load's file as read back.
struct LoadFileData {
    QString path;
    LoadHeader header;
    std::vector<RecordRow> rows;
    std::vector<LoadGap> gaps;
    std::vector<LoggedEvent> events;
    std::optional<LoadEnd> end;
    int64_t lastLineMs = 0; // the time of the last row, event or resume
    int badLines = 0;       // torn or unreadable lines skipped
    QByteArray sha256;      // of the whole file, lower-case hex
};

// Reads a load's file; none, with the reason in why, when it is missing or its first line is
// no load header.
std::optional<LoadFileData> ReadLoadFile(const QString &path, QString *why = nullptr);

// The header and end of a load's file, reading only its first line and its tail: for the load
// list, which reads every file of the folder.
struct LoadListEntry {
    QString path;
    LoadHeader header;
    std::optional<LoadEnd> end;
};
std::optional<LoadListEntry> ReadLoadListEntry(const QString &path);
std::vector<LoadListEntry> ReadLoadFolder(const QString &folder);

// A row of the record's CSV in point style ("2026-...,25.3,30.0,45.5,0x0800,0,1,0,0,0,0,1,2,1").
std::optional<RecordRow> ParseRecordRowLine(const QByteArray &line);

} // namespace tc
