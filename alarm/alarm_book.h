#pragma once
#include "alarm/alarm_evaluator.h"
#include "alarm/alarm_settings.h"
#include "alarm/alarm_source.h"
#include "alarm/alarm_state.h"

#include <QObject>
#include <QString>
#include <cstdint>
#include <deque>
#include <map>
#include <vector>

namespace tc {

struct AlarmKey {
    uint8_t station = 0;
    AlarmSource source = AlarmSource::AL1;
    bool operator<(const AlarmKey &o) const {
        return station != o.station ? station < o.station : source < o.source;
    }
    bool operator==(const AlarmKey &o) const { return station == o.station && source == o.source; }
};

struct Alarm {
    AlarmKey key;
    AlarmPriority priority = AlarmPriority::Medium;
    AlarmStatus status;
    int64_t raisedMs = 0;  // wall clock of its last raise (0: never)
    int64_t changedMs = 0; // of its last transition
    QString value;         // the reading at its last transition
    // While shelved: until when, why and by whom.
    int64_t shelvedUntilMs = 0;
    QString shelveReason;
    QString shelvedBy;
};

// One change of an alarm's state (or an acknowledgement), as the history, the event log and
// the plant see it.
struct AlarmTransition {
    int64_t wallMs = 0;
    AlarmKey key;
    AlarmPriority priority = AlarmPriority::Medium;
    AlarmEvent event = AlarmEvent::Raise;
    AlarmState from = AlarmState::Normal;
    AlarmState to = AlarmState::Normal;
    QString who;    // an acknowledgement, a shelving, a change of service: who made it
    QString value;  // the reading at the time
    QString reason; // a shelving's reason and time
};

// The event log's text of a transition: "站 3 AL1（中）：正常 → 报警未确认，PV 25.3 SV 30.0"
// "站 3 AL1（中）：报警未确认 → 报警已确认（确认，操作员 root）".
QString AlarmTransitionText(const AlarmTransition &t);
// The list's text of an alarm: "站 3 AL1".
QString AlarmName(const AlarmKey &key);

// Every alarm of every station, each moved by StepAlarm: the conditions of each reading
// (take), the operator's acknowledgements, shelvings and changes of service, and the passing
// of time (tick: a shelf time that ends). Every transition is emitted once, after it was made,
// and kept in the history (the last kHistory).
class AlarmBook : public QObject {
    Q_OBJECT
  public:
    static constexpr int64_t kMaxShelveMs = 8LL * 3600 * 1000;
    static constexpr size_t kHistory = 5000;

    explicit AlarmBook(QObject *parent = nullptr);

    // The priorities in force, for the alarms there are and those to come.
    void setPriorities(const std::array<AlarmPriority, kAlarmSourceCount> &priorities);

    void take(const AlarmConditions &conditions, int64_t nowMs);
    // Each returns false with why (in Chinese) when the event is refused for that alarm.
    bool acknowledge(const AlarmKey &key, const QString &who, int64_t nowMs,
                     QString *why = nullptr);
    bool shelve(const AlarmKey &key, int64_t durationMs, const QString &reason, const QString &who,
                int64_t nowMs, QString *why = nullptr);
    bool unshelve(const AlarmKey &key, const QString &who, int64_t nowMs, QString *why = nullptr);
    bool setInService(const AlarmKey &key, bool inService, const QString &who, int64_t nowMs,
                      QString *why = nullptr);
    // Ends the shelf times that have passed.
    void tick(int64_t nowMs);

    // The alarms kept from an earlier run (AlarmStore), each as it was (the Restart event);
    // their conditions are taken again from each station's first reading.
    void restore(const std::vector<Alarm> &alarms, const std::vector<AlarmTransition> &history);

    const Alarm *find(const AlarmKey &key) const;
    // Every alarm not Normal.
    std::vector<Alarm> alarms() const;
    // Every alarm the book holds, Normal ones included (for the plant's binary sensors).
    const std::map<AlarmKey, Alarm> &all() const { return m_alarms; }
    const std::deque<AlarmTransition> &history() const { return m_history; }
    int unackedCount() const;
    // The newest unacknowledged alarm (by its last transition), or null.
    const Alarm *newestUnacked() const;
    // Whether a 高 alarm waits for its acknowledgement.
    bool highUnacked() const;

  signals:
    void transition(const tc::AlarmTransition &t);

  private:
    bool step(Alarm &alarm, AlarmEvent event, const QString &who, const QString &reason,
              int64_t nowMs, QString *why);
    Alarm &alarmOf(const AlarmKey &key);

    std::array<AlarmPriority, kAlarmSourceCount> m_priorities = AlarmSettings::DefaultPriorities();
    std::map<AlarmKey, Alarm> m_alarms;
    std::deque<AlarmTransition> m_history;
};

// The order of the list: unacknowledged first (active before returned), then acknowledged,
// then out of service; within each 高 before 中 before 低, then the newest first.
bool AlarmListBefore(const Alarm &a, const Alarm &b);

} // namespace tc

Q_DECLARE_METATYPE(tc::AlarmTransition)
