#pragma once
#include "alarm/alarm_book.h"
#include "alarm/alarm_evaluator.h"
#include "alarm/alarm_settings.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace tc {

class EventLog;
class PanelCore;
class StationPoller;
struct BlockStoredEvent;

// What an operator's action on the alarms needs, once users decide it: Acknowledge for an
// acknowledgement and a shelving (the operator's), Settings for taking an alarm out of service
// and back and for reloading the settings (the engineer's).
enum class AlarmAccess { Acknowledge, Settings };

// Who may act on the alarms, asked by the monitor before each action of the window (set from
// the panel, with users on; none: everybody may). refusal: empty when the user logged in may,
// else why not ("未登录", "需要工程师权限（当前用户 李四，操作员）"); needs: the tooltip of a
// control the user may not use ("需要工程师权限").
struct AlarmAccessCheck {
    std::function<QString(AlarmAccess)> refusal;
    std::function<QString(AlarmAccess)> needs;
};

// What an action of the window did: how many alarms it changed, and what it refused, alarm by
// alarm ("站 2 AL1 为报警已确认，不能确认"). denied: the access check refused the whole action
// (nothing changed; said and logged as one refusal already).
struct AlarmActionOutcome {
    int done = 0;
    QStringList refused;
    QString denied;
};

// The local account the panel runs under, as the alarms name whoever acknowledges or shelves
// one from the window: "操作员 NAME".
QString AlarmOperator();

// Watches every station for alarms: the panel's own station from the blocks the panel core
// stores, every other station of the overview from its poller's readings. Each stored reading
// is evaluated at once; every station is looked at once a second too (communication lost,
// the on-delays, a shelf time that ends). Every transition goes into the event log (kind
// 报警, with its station), and the alarms that are not Normal are written to folder/alarms.json
// at most once a second after a change, and read back at the start (restore).
class AlarmMonitor : public QObject {
    Q_OBJECT
  public:
    static constexpr int kLookMs = 1000;

    explicit AlarmMonitor(QObject *parent = nullptr);
    // Writes what changed since the last write: a panel closed within a second of a
    // transition keeps it too.
    ~AlarmMonitor() override;

    AlarmBook &book() { return m_book; }
    const AlarmBook &book() const { return m_book; }
    const AlarmSettings &settings() const { return m_evaluator.settings(); }
    void setSettings(const AlarmSettings &settings);
    // Where alarms.json and alarm-settings.json are (the record's folder). Restores what the
    // file kept, once, and loads the settings.
    void setFolder(const QString &folder);
    // Reads alarm-settings.json of the folder again: true when taken; false with why when
    // refused (the settings in force then stay, and the refusal is in the event log), also
    // when the access check refuses Settings.
    bool reloadSettings(QString *why = nullptr);
    QString folder() const { return m_folder; }
    void setEventLog(EventLog *log);
    EventLog *eventLog() const;
    // Who acknowledges or shelves from the window: AlarmOperator() unless another source of
    // the logged-in operator is set.
    void setOperatorSource(std::function<QString()> who) { m_who = std::move(who); }
    QString who() const { return m_who ? m_who() : AlarmOperator(); }
    // A refusal of the window, into the event log (kind 拒绝).
    void logRefusal(const QString &text);

    // Who may act (see AlarmAccessCheck); accessChanged follows, so a window sets its buttons
    // again. noteAccessChanged: the user logged in changed.
    void setAccessCheck(AlarmAccessCheck check);
    void noteAccessChanged() { emit accessChanged(); }
    // Empty when the action may be done now, else why not.
    QString accessRefusal(AlarmAccess access) const;
    // The tooltip of a control of that action the user may not use (empty when they may).
    QString accessNeeds(AlarmAccess access) const;

    // The window's actions, by who(), each after the access check: refused, nothing changes and
    // the refusal is one line of the event log ("报警：确认报警 未执行：需要操作员权限…").
    // Written to alarms.json at once.
    AlarmActionOutcome acknowledge(const std::vector<AlarmKey> &keys);
    AlarmActionOutcome shelve(const std::vector<AlarmKey> &keys, int64_t durationMs,
                              const QString &reason);
    AlarmActionOutcome setInService(const std::vector<AlarmKey> &keys, bool inService);
    void setClock(std::function<int64_t()> wallMs) { m_wallMs = std::move(wallMs); }

    void listenTo(PanelCore &core);
    void listenTo(StationPoller &poller);

    // Evaluates every station now, and ends the shelf times that passed.
    void look();
    // The panel's own station: a block the core stored.
    void onBlockStored(const BlockStoredEvent &event);
    // Writes alarms.json now if anything changed since it was last written.
    void saveNow();

    int64_t now() const;

    // The stations watched now: the panel's own (the station box's) and the overview's list.
    // A station that leaves them (the panel polls another, the overview drops it) has its
    // active conditions cleared, as nobody reads it any more: an acknowledged alarm ends, an
    // unacknowledged one waits as returned.
    const std::set<uint8_t> &watched() const { return m_watched; }

  signals:
    // The alarms or their states changed (a transition, a restore).
    void changed();
    void watchedChanged();
    // The alarms of an earlier run were read back (setFolder).
    void restored();
    // Who may act changed (setAccessCheck, noteAccessChanged).
    void accessChanged();

  private:
    struct Own {
        std::optional<uint8_t> station;
        int64_t lastReplyMs = 0;
        bool statusKnown = false;
        uint16_t status = 0;
        bool valuesKnown = false;
        int16_t pv = 0, sv = 0;
        int decimalPoint = 0;
    };

    void onTransition(const AlarmTransition &t);
    // Empty when access may; else the refusal, said in the event log with what.
    QString deny(AlarmAccess access, const QString &what);
    void lookAtOwn();
    void lookAtOverview();
    bool ownPolled() const;
    void lookAtWatched();

    AlarmBook m_book;
    AlarmEvaluator m_evaluator;
    QPointer<EventLog> m_log;
    PanelCore *m_core = nullptr;
    QPointer<StationPoller> m_poller;
    QString m_folder;
    bool m_restored = false;
    bool m_dirty = false;
    std::function<int64_t()> m_wallMs;
    std::function<QString()> m_who;
    AlarmAccessCheck m_access;
    Own m_own;
    std::set<uint8_t> m_watched;
    QTimer m_timer;
    QTimer m_saveTimer;
};

} // namespace tc
