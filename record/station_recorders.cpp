/*
 * Holds the folder, on/off state, CSV style, clock and write function itself as well as passing
 * them to the existing recorders, so a recorder made later by a station's first row starts out
 * with the same settings. Rows enter through addRow, which finds or makes the station's recorder,
 * and the recorders' signals are relayed outward with the station number added, except fileClosed,
 * which carries only the path.
 */
#include "record/station_recorders.h"

namespace tc {

StationRecorders::StationRecorders(QObject *parent) : QObject(parent) {}

// Closed silently, as each Recorder is when destroyed.
StationRecorders::~StationRecorders() {
    blockSignals(true);
    close();
}

void StationRecorders::setFolder(const QString &folder) {
    m_folder = folder;
    for (auto &[station, r] : m_recorders)
        r->setFolder(folder);
}

void StationRecorders::setEnabled(bool on) {
    m_enabled = on;
    for (auto &[station, r] : m_recorders)
        r->setEnabled(on);
}

void StationRecorders::setCsvStyle(CsvStyle style) {
    m_style = style;
    for (auto &[station, r] : m_recorders)
        r->setCsvStyle(style);
}

void StationRecorders::setClock(Recorder::Clock clock) {
    m_clock = std::move(clock);
    for (auto &[station, r] : m_recorders)
        r->setClock(m_clock);
}

void StationRecorders::setWriteFunction(AppendFile::WriteFunction write) {
    m_write = write;
    for (auto &[station, r] : m_recorders)
        r->setWriteFunction(write);
}

Recorder &StationRecorders::recorderOf(uint8_t station) {
    auto it = m_recorders.find(station);
    // The map holds plain pointers; the recorder is owned by this object as its QObject parent.
    if (it != m_recorders.end())
        return *it->second;
    auto *r = new Recorder(this);
    r->setObjectName(QStringLiteral("StationRecorder%1").arg(station));
    r->setStation(station);
    r->setCsvStyle(m_style);
    r->setFolder(m_folder);
    r->setEnabled(m_enabled);
    // An unset clock or write function is not passed on, so the recorder keeps its own default.
    if (m_clock)
        r->setClock(m_clock);
    if (m_write)
        r->setWriteFunction(m_write);
    // Connected after the settings are applied, so nothing emitted while applying them is relayed.
    connect(r, &Recorder::stateChanged, this,
            [this, station](RecorderState state, const QString &reason) {
                emit stateChanged(station, state, reason);
            });
    connect(r, &Recorder::rowWritten, this,
            [this, station](qint64 rows) { emit rowWritten(station, rows); });
    connect(r, &Recorder::fileClosed, this, &StationRecorders::fileClosed);
    m_recorders.emplace(station, r);
    return *r;
}

bool StationRecorders::addRow(uint8_t station, const RecordRow &row) {
    // Checked before recorderOf, so a refused row creates no recorder and counts in no recorder's
    // rowsDropped.
    if (station == 0 || !m_enabled)
        return false;
    return recorderOf(station).addRow(row);
}

std::vector<uint8_t> StationRecorders::stations() const {
    std::vector<uint8_t> out;
    for (const auto &[station, r] : m_recorders)
        out.push_back(station);
    return out;
}

const Recorder *StationRecorders::recorder(uint8_t station) const {
    const auto it = m_recorders.find(station);
    return it == m_recorders.end() ? nullptr : it->second;
}

void StationRecorders::close() {
    for (auto &[station, r] : m_recorders)
        r->close();
}

} // namespace tc

#include "moc_station_recorders.cpp"
