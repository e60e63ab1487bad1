#pragma once
#include "core/panel_events.h"
#include "record/append_file.h"
#include "record/record_row.h"
#include "record/sync_pacer.h"

#include <QDate>
#include <QObject>
#include <QString>
#include <functional>

namespace tc {

class PanelCore;

enum class RecorderState {
    Off,       // the operator turned recording off
    Waiting,   // on, no row yet (communication off, or no block 0 stored since)
    Recording, // the last row went to the file
    Stopped,   // the last try failed (stopReason() says why); tried again with a later row
};

// Writes one CSV row for every stored block 0 into folder/record-YYYY-MM-DD.csv, the day
// being the local day of the row's time, so the first row after local midnight opens the
// next day's file. Rows only come while polling, that is while "通讯" is ticked.
// A recorder given an overview station (setStation) writes that station's rows, handed to
// addRow, into folder/record-YYYY-MM-DD-station-N.csv (StationRecordFilePath) instead.
//
// All of it runs on the user-interface thread, one write() per row (see AppendFile). On
// trouble (disk full, folder gone or not writable) the row is dropped, the state turns to
// Stopped with the reason, and later rows try again no more often than every kRetryMs, so
// a dead disk costs one failing open() per 5 s and polling never waits for it. A folder
// that vanishes is not made again behind the operator's back (it may be a drive that was
// pulled); only the first open after setFolder() creates it.
class Recorder : public QObject {
    Q_OBJECT
  public:
    static constexpr int64_t kSyncIntervalMs = SyncPacer::kIntervalMs;
    static constexpr int64_t kRetryMs = 5000;
    // Milliseconds of a clock that only moves forward in normal use (the wall clock unless
    // set): paces fsync and the retries.
    using Clock = std::function<int64_t()>;

    explicit Recorder(QObject *parent = nullptr);
    ~Recorder() override;

    void listenTo(const PanelCore &core);

    void setFolder(const QString &folder);
    QString folder() const { return m_folder; }
    void setEnabled(bool on);
    bool isEnabled() const { return m_enabled; }
    void setCsvStyle(CsvStyle style) { m_style = style; }
    void setClock(Clock clock) { m_clock = std::move(clock); }
    // The station whose file this recorder writes (0, the default: the panel's own file).
    void setStation(uint8_t station);
    uint8_t station() const { return m_station; }

    RecorderState state() const { return m_state; }
    QString stopReason() const { return m_stopReason; }
    QString currentFile() const { return m_file.path(); }
    int64_t rowsWritten() const { return m_rowsWritten; }
    int64_t rowsDropped() const { return m_rowsDropped; }

    // Appends one row now (the block 0 listener calls it). False when the row was dropped.
    bool addRow(const RecordRow &row);
    void onBlockStored(const BlockStoredEvent &event);

    // fsync and close the file; the next row opens it again.
    void close();

    // For tests: how the file is written (see AppendFile::setWriteFunction).
    void setWriteFunction(AppendFile::WriteFunction write);

  signals:
    void stateChanged(tc::RecorderState state, const QString &reason);
    void rowWritten(qint64 rowsWritten);
    // A file that was open was closed (a new day, another folder, recording off, a failing
    // disk, the end): the moment its SHA-256 goes into the event log (RecordSealer).
    void fileClosed(const QString &path);

  private:
    int64_t now() const;
    int openFor(const QDate &day);
    void setState(RecorderState state, const QString &reason = {});
    void fail(int error);

    QString m_folder;
    uint8_t m_station = 0;
    bool m_enabled = true;
    bool m_folderMade = false;
    CsvStyle m_style = kPointStyle;
    Clock m_clock;
    AppendFile m_file;
    AppendFile::WriteFunction m_write = nullptr;
    QDate m_day;
    RecorderState m_state = RecorderState::Waiting;
    QString m_stopReason;
    int64_t m_failedAtMs = 0;
    int64_t m_rowsWritten = 0;
    int64_t m_rowsDropped = 0;
    SyncPacer m_syncPacer{m_file, [this] { return now(); }};
};

} // namespace tc
