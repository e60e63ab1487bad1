/*
 * Holds the alarms by station and source and moves them through their states. Readings, operator
 * actions and the passing of time all end in step, which asks StepAlarm for the new status, stamps
 * the times, appends to the history and emits the transition. Only restore goes around step, so it
 * emits nothing. Entries are made on first need and are not erased, and the time is passed in by
 * the caller.
 */
#include "alarm/alarm_book.h"

#include <algorithm>

namespace tc {

QString AlarmName(const AlarmKey &key) {
    return QStringLiteral("站 %1 %2").arg(key.station).arg(AlarmSourceText(key.source));
}

QString AlarmTransitionText(const AlarmTransition &t) {
    QString out = QStringLiteral("%1（%2）：%3 → %4")
                      .arg(AlarmName(t.key), AlarmPriorityText(t.priority), AlarmStateText(t.from),
                           AlarmStateText(t.to));
    // step lets an unchanged state through only for Shelve; such a line names the state once,
    // without an arrow.
    if (t.from == t.to)
        out = QStringLiteral("%1（%2）：%3")
                  .arg(AlarmName(t.key), AlarmPriorityText(t.priority), AlarmStateText(t.to));
    QStringList extra;
    if (!t.who.isEmpty() || !t.reason.isEmpty()) {
        QString why = AlarmEventText(t.event);
        if (!t.reason.isEmpty())
            why += QStringLiteral(" ") + t.reason;
        if (!t.who.isEmpty())
            why += QStringLiteral("，") + t.who;
        // The reason and the name are joined on and put in last, with no later arg() on the
        // result, so a "%1" typed by an operator stays plain text.
        out += QStringLiteral("（%1）").arg(why);
    }
    if (!t.value.isEmpty())
        out += QStringLiteral("，") + t.value;
    return out;
}

AlarmBook::AlarmBook(QObject *parent) : QObject(parent) {
    qRegisterMetaType<tc::AlarmTransition>();
}

// The array is indexed by the source's numeric value. Alarms already held change priority without
// a transition, and history entries keep the priority they were made with.
void AlarmBook::setPriorities(const std::array<AlarmPriority, kAlarmSourceCount> &priorities) {
    m_priorities = priorities;
    for (auto &[key, alarm] : m_alarms)
        alarm.priority = m_priorities[static_cast<int>(key.source)];
}

// Finds the alarm or adds it with the priority in force. The entry stays in the book even when the
// event that asked for it is refused. The reference remains valid while other alarms are added, as
// std::map does not move its elements.
Alarm &AlarmBook::alarmOf(const AlarmKey &key) {
    auto it = m_alarms.find(key);
    if (it == m_alarms.end()) {
        Alarm a;
        a.key = key;
        a.priority = m_priorities[static_cast<int>(key.source)];
        it = m_alarms.emplace(key, a).first;
    }
    return it->second;
}

// Returns false only when StepAlarm refuses, with the alarm untouched and why filled in if given.
// True does not promise a transition: the new status may have been stored without a change of
// state, and then nothing is stamped, recorded or emitted.
bool AlarmBook::step(Alarm &alarm, AlarmEvent event, const QString &who, const QString &reason,
                     int64_t nowMs, QString *why) {
    const AlarmStep s = StepAlarm(alarm.status, event);
    if (s.refused) {
        if (why)
            *why = QStringLiteral("%1 为%2，不能%3")
                       .arg(AlarmName(alarm.key), AlarmStateText(alarm.status.state),
                            AlarmEventText(event));
        return false;
    }
    const AlarmStatus before = alarm.status;
    alarm.status = s.status;
    // A condition noted under the shelf or out of service is no transition of its own.
    const bool moved = before.state != s.status.state || event == AlarmEvent::Shelve;
    if (!moved)
        return true;
    if (event == AlarmEvent::Raise)
        alarm.raisedMs = nowMs;
    // Once the alarm is off the shelf its end time, reason and name no longer apply. While it is
    // Shelved they must survive this point, because shelve writes them before calling step.
    if (s.status.state != AlarmState::Shelved) {
        alarm.shelvedUntilMs = 0;
        alarm.shelveReason.clear();
        alarm.shelvedBy.clear();
    }
    // Coming back to ActiveUnacked by an event other than Raise also counts as a new raise, so the
    // list sorts the alarm by this moment.
    if (s.status.state == AlarmState::ActiveUnacked && before.state != AlarmState::ActiveUnacked)
        alarm.raisedMs = nowMs;
    alarm.changedMs = nowMs;
    AlarmTransition t;
    t.wallMs = nowMs;
    t.key = alarm.key;
    t.priority = alarm.priority;
    t.event = event;
    t.from = before.state;
    t.to = s.status.state;
    t.who = who;
    t.value = alarm.value;
    t.reason = reason;
    m_history.push_back(t);
    while (m_history.size() > kHistory)
        m_history.pop_front();
    // Emitted last, so a listener that reads the book finds the alarm and the history already up
    // to date.
    emit transition(t);
    return true;
}

// Turns the level of each condition into Raise or Clear events. A source with no known condition
// is skipped and its alarm stays as it is.
void AlarmBook::take(const AlarmConditions &c, int64_t nowMs) {
    for (const AlarmSourceInfo &i : kAlarmSources) {
        const std::optional<bool> active = c.at(i.source);
        if (!active)
            continue;
        const AlarmKey key{c.station, i.source};
        auto it = m_alarms.find(key);
        // A condition that is clear on an alarm never raised changes nothing.
        if (!*active && (it == m_alarms.end() || !it->second.status.active))
            continue;
        Alarm &a = alarmOf(key);
        // A condition repeated by later readings is no news: AL1 on for ten readings gives one
        // Raise. Normal is left out of this test, so an alarm in Normal whose active flag is
        // already set still gets its Raise.
        if (a.status.active == *active && a.status.state != AlarmState::Normal)
            continue;
        // Stored before the step, because step copies alarm.value into the transition.
        a.value = c.value;
        step(a, *active ? AlarmEvent::Raise : AlarmEvent::Clear, {}, {}, nowMs, nullptr);
    }
}

bool AlarmBook::acknowledge(const AlarmKey &key, const QString &who, int64_t nowMs, QString *why) {
    return step(alarmOf(key), AlarmEvent::Acknowledge, who, {}, nowMs, why);
}

// The checks on time and reason come before alarmOf, so a request they turn down adds no entry to
// the book. Exactly kMaxShelveMs is still accepted, and a reason of blanks counts as empty.
bool AlarmBook::shelve(const AlarmKey &key, int64_t durationMs, const QString &reason,
                       const QString &who, int64_t nowMs, QString *why) {
    const QString text = reason.trimmed();
    if (durationMs <= 0 || durationMs > kMaxShelveMs) {
        if (why)
            *why = QStringLiteral("搁置时间必须在 1 分钟到 8 小时之间");
        return false;
    }
    if (text.isEmpty()) {
        if (why)
            *why = QStringLiteral("搁置必须填写原因");
        return false;
    }
    Alarm &a = alarmOf(key);
    // Whole minutes, for the text only: 5400000 ms reads as 90. The shelf itself ends by the exact
    // milliseconds.
    const int minutes = static_cast<int>(durationMs / 60000);
    const QString said = QStringLiteral("%1 分钟，原因：%2").arg(minutes).arg(text);
    // Set before the step, so that those who hear of the transition see the shelf.
    const Alarm before = a;
    a.shelvedUntilMs = nowMs + durationMs;
    a.shelveReason = text;
    a.shelvedBy = who;
    if (!step(a, AlarmEvent::Shelve, who, said, nowMs, why)) {
        // A refused step leaves the alarm alone, so the copy only has to undo the three shelf
        // fields set above. An earlier shelf thus keeps its own end and reason.
        a = before;
        return false;
    }
    return true;
}

bool AlarmBook::unshelve(const AlarmKey &key, const QString &who, int64_t nowMs, QString *why) {
    return step(alarmOf(key), AlarmEvent::ShelveEnds, who, {}, nowMs, why);
}

bool AlarmBook::setInService(const AlarmKey &key, bool inService, const QString &who, int64_t nowMs,
                             QString *why) {
    return step(alarmOf(key), inService ? AlarmEvent::BackInService : AlarmEvent::OutOfService, who,
                {}, nowMs, why);
}

// A shelf set at 1000000 for 60000 ms ends at the first tick with nowMs of 1060000 or later. step
// alters the alarm in place, so the map can be walked meanwhile.
void AlarmBook::tick(int64_t nowMs) {
    for (auto &[key, a] : m_alarms)
        if (a.status.state == AlarmState::Shelved && nowMs >= a.shelvedUntilMs)
            step(a, AlarmEvent::ShelveEnds, {}, {}, nowMs, nullptr);
}

// The status passes through the Restart event, but no transition is recorded. The priorities in
// force replace the stored ones, and an alarm already held under the same key is overwritten. The
// kept history is appended at the end, so it is in order of time only if restore runs before the
// first event.
void AlarmBook::restore(const std::vector<Alarm> &alarms,
                        const std::vector<AlarmTransition> &history) {
    for (const Alarm &kept : alarms) {
        Alarm a = kept;
        a.status = StepAlarm(kept.status, AlarmEvent::Restart).status;
        a.priority = m_priorities[static_cast<int>(a.key.source)];
        m_alarms[a.key] = a;
    }
    for (const AlarmTransition &t : history)
        m_history.push_back(t);
    while (m_history.size() > kHistory)
        m_history.pop_front();
}

const Alarm *AlarmBook::find(const AlarmKey &key) const {
    auto it = m_alarms.find(key);
    return it == m_alarms.end() ? nullptr : &it->second;
}

std::vector<Alarm> AlarmBook::alarms() const {
    std::vector<Alarm> out;
    for (const auto &[key, a] : m_alarms)
        if (a.status.state != AlarmState::Normal)
            out.push_back(a);
    return out;
}

int AlarmBook::unackedCount() const {
    int n = 0;
    for (const auto &[key, a] : m_alarms)
        n += AlarmUnacked(a.status.state) ? 1 : 0;
    return n;
}

// On equal times the first in key order wins, since only a later changedMs replaces it: of
// stations 2 and 5 changed together, station 2 is returned. The pointer leads into the book, so
// what it shows changes with the alarm.
const Alarm *AlarmBook::newestUnacked() const {
    const Alarm *best = nullptr;
    for (const auto &[key, a] : m_alarms)
        if (AlarmUnacked(a.status.state) && (!best || a.changedMs > best->changedMs))
            best = &a;
    return best;
}

bool AlarmBook::highUnacked() const {
    for (const auto &[key, a] : m_alarms)
        if (AlarmUnacked(a.status.state) && a.priority == AlarmPriority::High)
            return true;
    return false;
}

namespace {
int StateRank(AlarmState s) {
    switch (s) {
    case AlarmState::ActiveUnacked:
        return 0;
    case AlarmState::ReturnedUnacked:
        return 1;
    case AlarmState::ActiveAcked:
        return 2;
    case AlarmState::Shelved:
        return 3;
    case AlarmState::OutOfService:
        return 4;
    case AlarmState::Normal:
        return 5;
    }
    return 5;
}
} // namespace

// Priorities compare by the enum's numeric order. The key decides last, so two different alarms
// never tie and the rows do not swap places between sorts.
bool AlarmListBefore(const Alarm &a, const Alarm &b) {
    const int ra = StateRank(a.status.state), rb = StateRank(b.status.state);
    if (ra != rb)
        return ra < rb;
    if (a.priority != b.priority)
        return a.priority < b.priority;
    if (a.raisedMs != b.raisedMs)
        return a.raisedMs > b.raisedMs;
    return a.key < b.key;
}

} // namespace tc

#include "moc_alarm_book.cpp"
