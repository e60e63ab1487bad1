#pragma once
#include "record/recorder.h"

#include <QObject>
#include <QString>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace tc {

// The records of the overview's stations: one Recorder per station, each writing its own
// folder/record-YYYY-MM-DD-station-N.csv beside the panel's file, the crash-safe way of the
// panel's record (one write() per row, fsync pacing, a failing disk tried again every 5 s,
// each station on its own). A station's recorder is made with its first row, so a station
// that never answered has no file. The folder, on/off and CSV style are the panel's record's
// and follow it.
class StationRecorders : public QObject {
    Q_OBJECT
  public:
    explicit StationRecorders(QObject *parent = nullptr);
    ~StationRecorders() override;

    void setFolder(const QString &folder);
    QString folder() const { return m_folder; }
    void setEnabled(bool on);
    bool isEnabled() const { return m_enabled; }
    void setCsvStyle(CsvStyle style);
    void setClock(Recorder::Clock clock);
    void setWriteFunction(AppendFile::WriteFunction write);

    // Appends one row of that station (1…247) to its file. False when it was dropped.
    bool addRow(uint8_t station, const RecordRow &row);

    // The stations that have a recorder, in ascending order, and each one's recorder (null
    // for a station that has none).
    std::vector<uint8_t> stations() const;
    const Recorder *recorder(uint8_t station) const;

    // fsync and close every file.
    void close();

  signals:
    void stateChanged(uint8_t station, tc::RecorderState state, const QString &reason);
    void rowWritten(uint8_t station, qint64 rowsWritten);
    // A station's file was closed (Recorder::fileClosed).
    void fileClosed(const QString &path);

  private:
    Recorder &recorderOf(uint8_t station);

    QString m_folder;
    bool m_enabled = true;
    CsvStyle m_style = kPointStyle;
    Recorder::Clock m_clock;
    AppendFile::WriteFunction m_write = nullptr;
    std::map<uint8_t, Recorder *> m_recorders; // children of this object
};

} // namespace tc
