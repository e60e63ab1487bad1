#pragma once
#include "controller/register_image.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <cstdint>
#include <map>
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
    QByteArray payload; // at most kInPayloadBytes of it: payloadSize is its whole length
    bool retained = false;
    uint64_t generation = 0; // of the link's settings it came under
    int64_t payloadSize = 0;
    // Messages dropped since the last one handed on: more were waiting than kInMessagesWaiting.
    uint64_t droppedBefore = 0;
};

// The bounds on messages from the broker on their way to the window thread: the bytes of a
// payload handed on (a command is a few bytes; the rest is only counted), and how many may wait.
inline constexpr int64_t kInPayloadBytes = 1024;
inline constexpr int kInMessagesWaiting = 64;

inline constexpr char kOnline[] = "online";
inline constexpr char kOffline[] = "offline";
// Home Assistant announces its start here; the discovery messages are sent again then.
inline constexpr char kHomeAssistantStatusTopic[] = "homeassistant/status";

QByteArray StatusTopic(const QString &prefix);

// The commands from the plant, under the prefix P and a station S:
//   P/S/command/sv        the set value as the panel shows it ("30.5")
//   P/S/command/program   "RUN" or "STOP"
//   P/S/command/ack       an acknowledgement of the station's alarms (AlarmCommands)
//   P/S/command/result    the panel's answer to each, as JSON (CommandResultJson)
// Acknowledge: the plant's acknowledgement of alarms (P/S/command/ack), handled by the alarms'
// own command handler; it asks PlantCommands::roleRefusal with it.
enum class CommandItem { SetValue, Program, Acknowledge };
// The subscriptions: "P/+/command/sv", "P/+/command/program" and "P/+/command/ack".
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

// What a state holds beyond StateJson's fields, and which poll blocks the image holds
// replies of (bit b: block b stored since the port, the station or the decimal point last
// changed); an item whose block has not been read is left out.
struct StateContent {
    bool parameters = false; // the readable items of the four menus
    bool program = false;    // S, T and O of the eight segments
    uint8_t blocksRead = 0;
};

// One value of a state: its topic leaf under P/S ("pv", "AL1", "parameter/P1", "program/S1")
// and its payload, the value as the panel shows it: "25.3", "true", "YES" (a choice as its
// text, without quotes).
struct StateValue {
    QByteArray leaf;
    QByteArray payload;
    bool text = false; // a choice's text, quoted in JSON
};
// The values of StateJson's fields (pv, sv, out, the six lamps, run_group, run_segment,
// decimal_point), then with content.parameters the menus' items in the register table's
// order (OUTL, AT, AL1, CURR, ... H.PVR; each read in a block of content.blocksRead, scaled
// by its form: AL1 "50.0" at decimal point 1, ALT1 "0.30", AT "YES"), then with
// content.program S1, T1, O1 ... O8 (S with the decimal point, T two decimals, O one).
std::vector<StateValue> StateValues(const TRegisterImage &image, const StateContent &content);
// Every leaf StateValues can give, whatever the content: for emptying the topics.
std::vector<QByteArray> AllStateLeaves();
// StateJson with, as content asks, "parameters":{"OUTL":45.5,"AT":"NO","AL1":50.0,...} and
// "program":{"S1":50.0,"T1":1.00,"O1":100.0,...} before its closing brace.
QByteArray StateJson(const TRegisterImage &image, int64_t wallMs, const StateContent &content);
// Those groups alone, as they stand in the state (",\"parameters\":{…}"); empty with both off.
QByteArray StateGroupsJson(const TRegisterImage &image, const StateContent &content);
// The retained messages P/S/<leaf> of the values whose payload differs from what sent holds
// (everything the first time), and sent updated.
std::vector<OutMessage> ValueMessages(const QString &prefix, uint8_t station,
                                      const std::vector<StateValue> &values,
                                      std::map<QByteArray, QByteArray> &sent);
// Every value topic of the station, with an empty payload: the broker forgets them.
std::vector<OutMessage> ValueRemovals(const QString &prefix, uint8_t station);
// Whether a state moved from the one sent, as the state shows them: PV, SV or the output by
// at least deadband, or a lamp, the program position or the decimal point at all.
bool StateMoved(const TRegisterImage &now, const TRegisterImage &sent, double deadband);

// {"time":"2026-12-15T10:02:03.123+01:00","kind":"报警","text":"AL1 亮"}
QByteArray EventJson(const LoggedEvent &event);
// The same with what the event says as data under "fields" (a load's start and end:
// {"time":...,"kind":"炉次","text":"开始炉次
// 2417：...","station":3,"fields":{"number":"2417",...}}).
QByteArray EventJson(const LoggedEvent &event, const QJsonObject &fields);

// What the configs say beyond the topics.
struct DiscoveryFacts {
    // The controller's unit setting (register 29): "°C", "°F", or empty where it is none or
    // not known; PV and SV are temperatures only with a unit.
    QString unit;
    int decimalPoint = 1;  // the set value's step: 0.1 with one decimal, else 1
    bool commands = false; // the plant's commands are on: a number entity for the set value
                           // and buttons for RUN and STOP
};

// The node of a station's Home Assistant configs: the prefix and the station, every character
// but ASCII letters, digits and "-" made "_" ("tcpanel_line3-pc_1" for "tcpanel/line3-pc", 1).
QString NodeId(const QString &prefix, uint8_t station);
// The object id of an entity's default_entity_id: node and item, lower case, every character
// but a-z and 0-9 made "_", as Home Assistant takes it ("tcpanel_line3_pc_1_pv").
QString EntityObjectId(const QString &node, const QString &item);

// The retained Home Assistant configs of one station: sensors PV, SV and the output (%), and
// a binary sensor per status lamp, each reading the station's state topic, available while
// both the panel's status and the station's availability say "online"; with commands on, a
// number for the set value (P/S/command/sv) and buttons RUN and STOP (P/S/command/program).
// Each names its entity with default_entity_id ("sensor.tcpanel_line3_pc_1_pv"), the device
// (manufacturer, model, sw_version) and the origin (this program and its version). Topics
// homeassistant/<component>/<node>/<item>/config, the node named after the prefix and the
// station ("tcpanel_line3-pc_1").
std::vector<OutMessage> DiscoveryMessages(const QString &prefix, uint8_t station,
                                          const DiscoveryFacts &facts = {});
// Every config topic of the station, command entities included, with an empty payload: Home
// Assistant removes the entities.
std::vector<OutMessage> DiscoveryRemovals(const QString &prefix, uint8_t station);

} // namespace tc
