/*
 * Works out the next status of an alarm from its present status and one event, and names the
 * states and events. StepAlarm keeps no data of its own: the caller passes the status in and must
 * store the one it gets back. Raise and Clear go through Condition, while the other events are
 * decided in StepAlarm itself.
 */
#include "alarm/alarm_state.h"

#include <iterator>

namespace tc {

namespace {

// The status after shelving or being out of service ends. An alarm whose condition is active comes
// back unacknowledged, even if it had been acknowledged before it was hidden.
AlarmStatus Back(bool active) {
    return {active ? AlarmState::ActiveUnacked : AlarmState::Normal, active};
}

AlarmStep Refused(AlarmStatus status) { return {status, true}; }

// Repeating the same condition changes nothing, so a caller may send Raise or Clear at every
// reading. An acknowledged alarm stays acknowledged while its condition lasts.
AlarmStep Condition(AlarmStatus status, bool active) {
    switch (status.state) {
    case AlarmState::Normal:
    case AlarmState::ReturnedUnacked:
        if (active)
            return {
                {AlarmState::ActiveUnacked, true}
            };
        return {status};
    case AlarmState::ActiveUnacked:
        return {
            {active ? AlarmState::ActiveUnacked : AlarmState::ReturnedUnacked, active}
        };
    case AlarmState::ActiveAcked:
        return {
            {active ? AlarmState::ActiveAcked : AlarmState::Normal, active}
        };
    // The state stays, but the condition is still recorded, because Back needs the latest one when
    // the hiding ends.
    case AlarmState::Shelved:
    case AlarmState::OutOfService:
        return {
            {status.state, active}
        };
    }
    return {status};
}

struct StateName {
    AlarmState state;
    const char *text; // UTF-8
    const char *key;
};
// Indexed by the AlarmState value. The assertion below checks only the number of rows, so their
// order must be kept like the enum by hand.
constexpr StateName kStateNames[] = {
    {AlarmState::Normal,          "正常",             "normal"          },
    {AlarmState::ActiveUnacked,   "报警未确认",    "active_unacked"  },
    {AlarmState::ActiveAcked,     "报警已确认",    "active_acked"    },
    {AlarmState::ReturnedUnacked, "已恢复未确认", "returned_unacked"},
    {AlarmState::Shelved,         "已搁置",          "shelved"         },
    {AlarmState::OutOfService,    "停用",             "out_of_service"  },
};
static_assert(std::size(kStateNames) == kAlarmStateCount);

// Indexed by the AlarmEvent value, in the order of the enum.
constexpr const char *kEventTexts[] = {"报警",     "恢复", "确认",     "搁置",
                                       "搁置结束", "停用", "恢复使用", "重启"};
static_assert(std::size(kEventTexts) == kAlarmEventCount);

} // namespace

AlarmStep StepAlarm(AlarmStatus status, AlarmEvent event) {
    switch (event) {
    case AlarmEvent::Raise:
        return Condition(status, true);
    case AlarmEvent::Clear:
        return Condition(status, false);
    case AlarmEvent::Acknowledge:
        if (status.state == AlarmState::ActiveUnacked)
            return {
                {AlarmState::ActiveAcked, true}
            };
        if (status.state == AlarmState::ReturnedUnacked)
            return {
                {AlarmState::Normal, false}
            };
        return Refused(status);
    case AlarmEvent::Shelve:
        if (status.state == AlarmState::OutOfService)
            return Refused(status);
        // This also accepts a Normal alarm, and one already shelved; the condition is carried over
        // unchanged.
        return {
            {AlarmState::Shelved, status.active}
        };
    case AlarmEvent::ShelveEnds:
        if (status.state != AlarmState::Shelved)
            return Refused(status);
        return {Back(status.active)};
    case AlarmEvent::OutOfService:
        if (status.state == AlarmState::OutOfService)
            return Refused(status);
        return {
            {AlarmState::OutOfService, status.active}
        };
    case AlarmEvent::BackInService:
        if (status.state != AlarmState::OutOfService)
            return Refused(status);
        return {Back(status.active)};
    case AlarmEvent::Restart:
        return {status};
    }
    return Refused(status);
}

bool AlarmShown(AlarmState state) {
    return state == AlarmState::ActiveUnacked || state == AlarmState::ActiveAcked ||
           state == AlarmState::ReturnedUnacked;
}

bool AlarmUnacked(AlarmState state) {
    return state == AlarmState::ActiveUnacked || state == AlarmState::ReturnedUnacked;
}

QString AlarmStateText(AlarmState state) {
    return QString::fromUtf8(kStateNames[static_cast<int>(state)].text);
}

const char *AlarmStateKey(AlarmState state) { return kStateNames[static_cast<int>(state)].key; }

std::optional<AlarmState> AlarmStateFromKey(const QString &key) {
    for (const StateName &n : kStateNames)
        if (key == QLatin1String(n.key))
            return n.state;
    return std::nullopt;
}

QString AlarmEventText(AlarmEvent event) {
    return QString::fromUtf8(kEventTexts[static_cast<int>(event)]);
}

} // namespace tc
