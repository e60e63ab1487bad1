#pragma once
#include "controller/register_image.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace tc {

struct LoggedEvent;

enum class MessageKind : uint8_t {
    Status,       // <prefix>/status: the panel "online"/"offline"
    Availability, // <prefix>/<station>/availability: the controller answers, "online"/"offline"
    State,        // <prefix>/<station>/state: one per stored block 0
    Event,        // <prefix>/<station>/events: one per event-log line
    Discovery,    // homeassistant/.../config
};

// One message for the broker, made on the user-interface thread and handed on by value.
struct OutMessage {
    MessageKind kind = MessageKind::State;
    QByteArray topic;
    QByteArray payload;
    bool retain = false;
};

// A message the broker sent to the panel (a command from the plant), handed over by value.
struct InMessage {
    QByteArray topic;
    QByteArray payload;
    bool retained = false;
    uint64_t generation = 0; // of the link's settings it came under
};

inline constexpr char kOnline[] = "online";
inline constexpr char kOffline[] = "offline";
// Home Assistant announces its start here; the discovery messages are sent again then.
inline constexpr char kHomeAssistantStatusTopic[] = "homeassistant/status";

QByteArray StatusTopic(const QString &prefix);

// The commands from the plant, under the prefix P and a station S:
//   P/S/command/sv        the set value as the panel shows it ("30.5")
//   P/S/command/program   "RUN" or "STOP"
//   P/S/command/result    the panel's answer to each, as JSON (CommandResultJson)
enum class CommandItem { SetValue, Program };
// The two subscriptions: "P/+/command/sv" and "P/+/command/program".
std::vector<QByteArray> CommandFilters(const QString &prefix);
// The station and item of a command topic under prefix, or none for any other topic.
struct CommandTopic {
    uint8_t station = 0;
    CommandItem item = CommandItem::SetValue;
};
std::optional<CommandTopic> ParseCommandTopic(const QString &prefix, const QByteArray &topic);

// What a broker's DISCONNECT "session taken over" means here.
QString DuplicateClientIdText();
// "tcpanel/line3-pc/1/state" for prefix "tcpanel/line3-pc", station 1, leaf "state".
QByteArray StationTopic(const QString &prefix, uint8_t station, const char *leaf);

// The state of one stored block 0, the values as the panel shows and records them (see
// RowFromImage: PV and SV divided by 10 while the decimal point is 1, the output OUTL / 10):
// {"time":"2026-12-15T10:02:03.123+01:00","pv":25.3,"sv":30.0,"out":45.5,"AT":true,
//  "AL1":false,"AL2":false,"AL3":false,"MAN":false,"PRO":false,"run_group":2,
//  "run_segment":5,"decimal_point":1}
QByteArray StateJson(const TRegisterImage &image, int64_t wallMs);

// {"time":"2026-12-15T10:02:03.123+01:00","kind":"报警","text":"AL1 亮"}
QByteArray EventJson(const LoggedEvent &event);

// What the configs say beyond the topics.
struct DiscoveryFacts {
    // The controller's unit setting (register 29): "°C", "°F", or empty where it is none or
    // not known; PV and SV are temperatures only with a unit.
    QString unit;
    int decimalPoint = 1;  // the set value's step: 0.1 with one decimal, else 1
    bool commands = false; // the plant's commands are on: a number entity for the set value
                           // and buttons for RUN and STOP
};

// The retained Home Assistant configs of one station: sensors PV, SV and the output (%), and
// a binary sensor per status lamp, each reading the station's state topic, available while
// both the panel's status and the station's availability say "online"; with commands on, a
// number for the set value (P/S/command/sv) and buttons RUN and STOP (P/S/command/program).
// Each names its entity with default_entity_id ("sensor.tcpanel_line3-pc_1_pv"), the device
// (manufacturer, model, sw_version) and the origin (this program and its version). Topics
// homeassistant/<component>/<node>/<item>/config, the node named after the prefix and the
// station ("tcpanel_line3-pc_1").
std::vector<OutMessage> DiscoveryMessages(const QString &prefix, uint8_t station,
                                          const DiscoveryFacts &facts = {});
// Every config topic of the station, command entities included, with an empty payload: Home
// Assistant removes the entities.
std::vector<OutMessage> DiscoveryRemovals(const QString &prefix, uint8_t station);

} // namespace tc
