#pragma once
#include "overview/station_poller.h"
#include "record/record_row.h"

#include <QObject>
#include <cstdint>
#include <map>

namespace tc {

class EventLog;
class StationRecorders;

// The record row of a station's last values: PV and SV scaled with the decimal point read in
// the same round as the values, the lamps, run group and segment of that round's block 2,
// stamped with the time of its last reply.
RecordRow RowFromReading(const StationReading &reading);

// Hands each new block 0 reading of the overview's stations to their records: one row per
// reading whose values are known (a round whose block 2 and block 0 both answered, or the
// panel's own reads of its station with the decimal point known), into the file of the
// station the reading belongs to, while the overview polls. A station that stopped answering
// writes nothing.
class StationRecordFeed : public QObject {
    Q_OBJECT
  public:
    StationRecordFeed(const StationPoller &poller, StationRecorders &records,
                      QObject *parent = nullptr);

  private:
    void readingChanged(int index);

    const StationPoller &m_poller;
    StationRecorders &m_records;
    std::map<uint8_t, int> m_recorded; // each station's valueReadings last seen
};

// Writes the poller's events into the event log, each with its station: communication lost
// and restored as 通讯, lamps and error texts as 报警. The connection lives as long as context.
void LogStationEvents(const StationPoller &poller, EventLog &log, QObject *context);

} // namespace tc
