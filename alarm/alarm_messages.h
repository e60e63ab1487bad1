#pragma once
#include "alarm/alarm_book.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

namespace tc {

struct OutMessage;

// What the plant reads of a station's alarms, under the topic prefix P:
//   P/S/alarms       retained, the station's alarms that are not Normal with their states and
//                    every source's condition as the panel last took it:
//                    {"time":"…","alarms":[{"source":"AL1","text":"AL1","priority":"medium",
//                     "state":"active_unacked","active":true,"raised":"…","value":"…"}],
//                     "active":{"AL1":true,"AL2":false,…,"comm_lost":false,…}}
//   P/S/alarm/event  one message per transition, not retained:
//                    {"time":"…","source":"AL1","text":"AL1","priority":"medium",
//                     "event":"raise","from":"normal","to":"active_unacked","who":"",
//                     "value":"…","reason":""}
//   homeassistant/binary_sensor/<node>/alarm_<source>/config  a binary sensor per alarm
//                    (device class problem) on the station's device, on while its condition
//                    is active, available while the panel is online.
QByteArray AlarmListJson(const AlarmBook &book, uint8_t station, int64_t wallMs);
QByteArray AlarmEventJson(const AlarmTransition &t);
std::vector<OutMessage> AlarmDiscoveryMessages(const QString &prefix, uint8_t station);
// "raise", "clear", "acknowledge", "shelve", "shelve_ends", "out_of_service",
// "back_in_service", "restart".
const char *AlarmEventKey(AlarmEvent event);

} // namespace tc
