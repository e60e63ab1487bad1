#include "overview/station_services.h"

#include "record/event_log.h"
#include "record/station_recorders.h"

#include <QDateTime>

namespace tc {

RecordRow RowFromReading(const StationReading &r) { return RowFromImage(r.image(), r.lastReplyMs); }

StationRecordFeed::StationRecordFeed(const StationPoller &poller, StationRecorders &records,
                                     QObject *parent)
    : QObject(parent), m_poller(poller), m_records(records) {
    connect(&poller, &StationPoller::readingChanged, this, &StationRecordFeed::readingChanged);
}

void StationRecordFeed::readingChanged(int index) {
    if (index < 0 || static_cast<size_t>(index) >= m_poller.readings().size())
        return;
    const StationReading &r = m_poller.readings()[static_cast<size_t>(index)];
    // A station taken out of the list and put back starts counting again from 0.
    int &seen = m_recorded[r.id.station];
    if (r.valueReadings == seen)
        return;
    seen = r.valueReadings;
    // Only while the overview polls: with its switch off the panel's own record is the record.
    if (m_poller.polling() && r.valuesKnown && r.valueReadings > 0)
        m_records.addRow(r.id.station, RowFromReading(r));
}

void LogStationEvents(const StationPoller &poller, EventLog &log, QObject *context) {
    QObject::connect(&poller, &StationPoller::stationEvent, context,
                     [&log](uint8_t station, bool alarm, const QString &text) {
                         log.append(alarm ? EventKind::Alarm : EventKind::Comm,
                                    QDateTime::currentMSecsSinceEpoch(), station, text,
                                    PanelActor());
                     });
}

} // namespace tc

#include "moc_station_services.cpp"
