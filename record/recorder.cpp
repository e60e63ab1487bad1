/*
 * Writes a row to the day's record file for each stored block 0 whose decimal point is known, as
 * long as recording is on. onBlockStored builds the row, addRow chooses the file by the row's
 * local day and appends, and openFor changes files when needed. A failed open or write closes the
 * file and stops the recorder; rows are then dropped until kRetryMs has passed, and the next one
 * tries again.
 */
#include "record/recorder.h"

#include "core/panel_core.h"
#include "record/day_file.h"
#include "record/local_time_text.h"

#include <QDateTime>
#include <QDir>

#include <cerrno>

namespace tc {

Recorder::Recorder(QObject *parent) : QObject(parent) {}

// Closed silently: while the owner is being torn down, the listeners of fileClosed may be gone.
Recorder::~Recorder() {
    blockSignals(true);
    close();
}

void Recorder::listenTo(const PanelCore &core) {
    connect(&core, &PanelCore::blockStored, this, &Recorder::onBlockStored);
}

int64_t Recorder::now() const { return m_clock ? m_clock() : QDateTime::currentMSecsSinceEpoch(); }

void Recorder::setFolder(const QString &folder) {
    if (folder == m_folder)
        return;
    close();
    m_folder = folder;
    m_folderMade = false;
    // Together with the change to Waiting this ends a running retry wait, so the next row tries
    // the new folder at once.
    m_failedAtMs = 0;
    if (m_enabled)
        setState(RecorderState::Waiting);
}

void Recorder::setStation(uint8_t station) {
    if (station == m_station)
        return;
    // The next row finds no open file and opens the one for the new station.
    close();
    m_station = station;
}

void Recorder::setEnabled(bool on) {
    if (on == m_enabled)
        return;
    m_enabled = on;
    close();
    m_failedAtMs = 0;
    setState(on ? RecorderState::Waiting : RecorderState::Off);
}

void Recorder::setWriteFunction(AppendFile::WriteFunction write) {
    // Kept here as well, because openFor hands it to m_file again after each open.
    m_write = write;
    m_file.setWriteFunction(write);
}

void Recorder::close() {
    // Read before closing, so that a call with nothing open emits no fileClosed and no file is
    // sealed for it.
    const bool wasOpen = m_file.isOpen();
    m_syncPacer.closed();
    m_file.close();
    m_day = QDate();
    if (wasOpen)
        emit fileClosed(m_file.path());
}

// A row holds PV and SV as shown: none while the controller's decimal point is unread.
void Recorder::onBlockStored(const BlockStoredEvent &event) {
    if (event.block == 0 && event.decimalPointKnown)
        addRow(RowFromImage(event.image, event.wallMs));
}

// Returns 0 or the error of the open or of the header write. A file that already holds data, as
// after a restart on the same day, is continued without a second header.
int Recorder::openFor(const QDate &day) {
    close();
    if (!m_folderMade) {
        QDir().mkpath(m_folder);
        m_folderMade = true;
    }
    const int error = m_file.open(m_station == 0 ? RecordFilePath(m_folder, day)
                                                 : StationRecordFilePath(m_folder, day, m_station));
    if (error != 0)
        return error;
    m_file.setWriteFunction(m_write);
    m_day = day;
    m_syncPacer.opened();
    if (m_file.isEmpty())
        return m_file.append(RecordHeaderLine(m_style));
    return 0;
}

bool Recorder::addRow(const RecordRow &row) {
    if (!m_enabled)
        return false;
    const int64_t t = now();
    // The wait is measured with now(), while the file's day comes from the row's own wallMs. The
    // first row at or after m_failedAtMs + kRetryMs goes on, and finds the file closed by fail.
    if (m_state == RecorderState::Stopped && t - m_failedAtMs < kRetryMs) {
        ++m_rowsDropped;
        return false;
    }
    const QDate day = LocalDay(row.wallMs);
    // Of two rows on either side of local midnight, the second differs from m_day and so moves on
    // to a new file.
    int error = 0;
    // A file deleted while open (its folder removed) would swallow rows unseen: open anew.
    if (day != m_day || !m_file.isOpen() || m_file.isUnlinked())
        error = openFor(day);
    if (error == 0)
        error = m_file.append(RecordRowLine(row, m_style));
    if (error != 0) {
        fail(error);
        ++m_rowsDropped;
        return false;
    }
    ++m_rowsWritten;
    m_syncPacer.written();
    setState(RecorderState::Recording);
    emit rowWritten(m_rowsWritten);
    return true;
}

void Recorder::fail(int error) {
    // Set at each failure, so a retry that fails starts the full wait again.
    m_failedAtMs = now();
    // Keep nothing open on a failing disk; the retry opens again from scratch.
    close();
    setState(RecorderState::Stopped, FileErrorText(error));
}

void Recorder::setState(RecorderState state, const QString &reason) {
    // Each written row sets Recording again; without this check stateChanged would be emitted for
    // every one of them.
    if (state == m_state && reason == m_stopReason)
        return;
    m_state = state;
    m_stopReason = reason;
    emit stateChanged(state, reason);
}

} // namespace tc

#include "moc_recorder.cpp"
