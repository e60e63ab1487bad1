#pragma once
#include <QString>
#include <cstdint>
#include <optional>

// The states of one alarm and how events move it between them, after ISA-18.2 (IEC 62682):
//
//   state            condition   shown in the list
//   Normal           clear       no
//   ActiveUnacked    active      yes, flashing
//   ActiveAcked      active      yes
//   ReturnedUnacked  clear       yes, flashing: it went away before anyone looked
//   Shelved          either      no, until the shelf time ends (at most 8 h), then back
//   OutOfService     either      only under the list's 停用 filter
//
// Shelved and OutOfService keep following the condition without showing it; when they end,
// the alarm comes back as ActiveUnacked if its condition is active then, else Normal.
namespace tc {

enum class AlarmState : uint8_t {
    Normal,
    ActiveUnacked,
    ActiveAcked,
    ReturnedUnacked,
    Shelved,
    OutOfService,
};
inline constexpr int kAlarmStateCount = 6;

enum class AlarmEvent : uint8_t {
    Raise,         // the condition became (or still is) active
    Clear,         // the condition became (or still is) clear
    Acknowledge,   // an operator acknowledged it
    Shelve,        // an operator shelved it for a time with a reason
    ShelveEnds,    // its shelf time passed, or an operator took it off the shelf
    OutOfService,  // an operator took it out of service
    BackInService, // an operator put it back in service
    Restart,       // the panel started again with the alarm as it was kept on disk
};
inline constexpr int kAlarmEventCount = 8;

// What an alarm is: its state and whether its condition is active (the condition is what the
// state shows, except while Shelved or OutOfService, which hide it).
struct AlarmStatus {
    AlarmState state = AlarmState::Normal;
    bool active = false;
    bool operator==(const AlarmStatus &o) const { return state == o.state && active == o.active; }
};

// The result of one event: the status after it, and whether the event is refused (an
// acknowledgement of an alarm that has nothing to acknowledge, shelving an alarm out of
// service). A refused event leaves the status as it was.
struct AlarmStep {
    AlarmStatus status;
    bool refused = false;
};

// Moves status by event:
//   Raise:  Normal, ReturnedUnacked -> ActiveUnacked; Active* stay; Shelved, OutOfService
//           only note the condition.
//   Clear:  ActiveUnacked -> ReturnedUnacked; ActiveAcked -> Normal; others note it.
//   Acknowledge: ActiveUnacked -> ActiveAcked; ReturnedUnacked -> Normal; refused elsewhere.
//   Shelve: any state but OutOfService -> Shelved (a shelved alarm takes the new time).
//   ShelveEnds: Shelved -> ActiveUnacked (active) or Normal; refused elsewhere.
//   OutOfService: any -> OutOfService (refused when it already is).
//   BackInService: OutOfService -> ActiveUnacked (active) or Normal; refused elsewhere.
//   Restart: every state stays as it was kept; the condition is taken again at the station's
//            first reading (a Raise or a Clear).
AlarmStep StepAlarm(AlarmStatus status, AlarmEvent event);

// Whether the list shows the alarm (Shelved and Normal are hidden; OutOfService only under the
// 停用 filter), and whether it waits for an acknowledgement.
bool AlarmShown(AlarmState state);
bool AlarmUnacked(AlarmState state);

// "正常", "报警未确认", "报警已确认", "已恢复未确认", "已搁置", "停用".
QString AlarmStateText(AlarmState state);
// "raise"... as the state file and MQTT name it: "normal", "active_unacked", "active_acked",
// "returned_unacked", "shelved", "out_of_service".
const char *AlarmStateKey(AlarmState state);
std::optional<AlarmState> AlarmStateFromKey(const QString &key);
// "报警", "恢复", "确认", "搁置", "搁置结束", "停用", "恢复使用", "重启".
QString AlarmEventText(AlarmEvent event);

} // namespace tc
