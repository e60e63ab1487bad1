/*
 * Feeds readings of the panel's own station and of the overview's stations through the evaluator
 * into the alarm book, and reacts to the transitions the book reports. Readings arrive by signal,
 * and a timer repeats the look so that conditions depending on elapsed time are noticed without
 * new data. Each transition comes back through onTransition, which logs it, marks the book as
 * unsaved and starts the delayed write. Operator actions pass the access check first, then change
 * the book and write at once. The folder has to be set before anything can be saved.
 */
#include "alarm/alarm_monitor.h"

#include "alarm/alarm_store.h"
#include "core/panel_core.h"
#include "overview/station_poller.h"
#include "record/event_log.h"
#include "serial/serial_link.h"

#include <QDateTime>
#include <QFile>
#include <pwd.h>
#include <unistd.h>

namespace tc {

QString AlarmOperator() {
    QString name;
    // An account without an entry in the user database is named by its number, so user id 1001
    // gives "操作员 1001".
    if (const passwd *pw = ::getpwuid(::geteuid()))
        name = QString::fromLocal8Bit(pw->pw_name);
    else
        name = QString::number(::geteuid());
    return QStringLiteral("操作员 ") + name;
}

AlarmMonitor::AlarmMonitor(QObject *parent) : QObject(parent) {
    connect(&m_book, &AlarmBook::transition, this, &AlarmMonitor::onTransition);
    m_timer.setInterval(kLookMs);
    connect(&m_timer, &QTimer::timeout, this, &AlarmMonitor::look);
    m_timer.start();
    // Single shot: the first transition of a burst starts it and the later ones find it running,
    // so a burst ends in one write.
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(kLookMs);
    connect(&m_saveTimer, &QTimer::timeout, this, &AlarmMonitor::saveNow);
}

AlarmMonitor::~AlarmMonitor() { saveNow(); }

int64_t AlarmMonitor::now() const {
    return m_wallMs ? m_wallMs() : QDateTime::currentMSecsSinceEpoch();
}

void AlarmMonitor::setEventLog(EventLog *log) { m_log = log; }

EventLog *AlarmMonitor::eventLog() const { return m_log; }

void AlarmMonitor::setSettings(const AlarmSettings &settings) {
    m_evaluator.setSettings(settings);
    m_book.setPriorities(settings.priorities);
    emit changed();
}

void AlarmMonitor::setFolder(const QString &folder) {
    m_folder = folder;
    QString error;
    const AlarmSettings settings = LoadAlarmSettings(folder, &error);
    setSettings(settings);
    if (!error.isEmpty() && m_log)
        m_log->append(EventKind::Alarm, now(),
                      QStringLiteral("报警设置文件未采用：") + error +
                          QStringLiteral("，使用默认设置"));
    // Later calls load the settings of the new folder but leave the book alone, since restoring
    // again would put old alarms over the current ones. The flag is set before the load, so a
    // failed load is not repeated either.
    if (m_restored)
        return;
    m_restored = true;
    // The string is used for both loads; without this a settings error would be logged again as an
    // error of the kept alarms.
    error.clear();
    const KeptAlarms kept = LoadKeptAlarms(folder, &error);
    if (!error.isEmpty() && m_log)
        m_log->append(EventKind::Alarm, now(), error);
    if (kept.alarms.empty() && kept.history.empty())
        return;
    m_book.restore(kept.alarms, kept.history);
    if (m_log && !kept.alarms.empty())
        m_log->append(EventKind::Alarm, now(),
                      QStringLiteral("报警：恢复上次运行的 %1 个报警，待首次读数后重新判断")
                          .arg(kept.alarms.size()));
    emit restored();
    emit changed();
}

bool AlarmMonitor::reloadSettings(QString *why) {
    if (const QString no = deny(AlarmAccess::Settings, QStringLiteral("重新载入报警设置"));
        !no.isEmpty()) {
        if (why)
            *why = no;
        return false;
    }
    // Parsed into a local object, so a file that can't be read or parsed leaves the settings in
    // force untouched. A file that doesn't exist is no error: the defaults are then taken.
    QFile f(AlarmSettingsPath(m_folder));
    AlarmSettings settings;
    QString error;
    if (f.exists() &&
        (!f.open(QIODevice::ReadOnly) || !ParseAlarmSettings(f.readAll(), settings, &error))) {
        // The parser fills error; when opening failed it never ran, and the text comes from the
        // file instead.
        if (error.isEmpty())
            error = f.errorString();
        const QString text = QStringLiteral("报警设置文件未采用：") + error;
        if (m_log)
            m_log->append(EventKind::Refused, now(), text);
        if (why)
            *why = text;
        return false;
    }
    setSettings(settings);
    if (m_log)
        m_log->append(EventKind::Alarm, now(), QStringLiteral("报警设置已重新载入"));
    return true;
}

void AlarmMonitor::listenTo(PanelCore &core) {
    m_core = &core;
    connect(&core, &PanelCore::blockStored, this, &AlarmMonitor::onBlockStored);
    // What was read over the previous port says nothing about the new one, so the kept reading is
    // dropped before the station is looked at again.
    connect(&core, &PanelCore::portChanged, this, [this](const PortEvent &) {
        m_own = {};
        lookAtOwn();
    });
}

void AlarmMonitor::listenTo(StationPoller &poller) {
    m_poller = &poller;
    connect(&poller, &StationPoller::readingChanged, this, [this](int) { lookAtOverview(); });
}

bool AlarmMonitor::ownPolled() const {
    return m_core && m_core->line().station() && m_core->line().communication() &&
           m_core->line().link() && m_core->line().link()->isOpen();
}

void AlarmMonitor::onBlockStored(const BlockStoredEvent &e) {
    const std::optional<uint8_t> station = m_core ? m_core->line().station() : std::nullopt;
    // A reading belongs to one station. Without the reset, the status or values of the previous
    // station would be judged as those of the new one until its own blocks arrive.
    if (station != m_own.station)
        m_own = {};
    m_own.station = station;
    m_own.lastReplyMs = e.wallMs;
    // Status and values come in different blocks and have separate known flags, so one can be
    // judged while the other is still awaited. Any other block still counts as a reply, through
    // lastReplyMs above.
    if (e.block == 2) {
        m_own.statusKnown = true;
        m_own.status = e.image.StatusWord;
    } else if (e.block == 0) {
        m_own.valuesKnown = e.decimalPointKnown;
        m_own.pv = e.image.PV;
        m_own.sv = e.image.SV;
        m_own.decimalPoint = e.image.DecimalPoint;
    }
    lookAtOwn();
}

void AlarmMonitor::lookAtOwn() {
    // Comes before the check for a station, so that a station just left has its conditions cleared
    // even when no new one is set.
    lookAtWatched();
    const std::optional<uint8_t> station = m_core ? m_core->line().station() : std::nullopt;
    if (!station)
        return;
    if (station != m_own.station) {
        m_own = {};
        m_own.station = station;
    }
    AlarmReading r;
    r.station = *station;
    r.polled = ownPolled();
    r.lastReplyMs = m_own.lastReplyMs;
    r.statusKnown = m_own.statusKnown;
    r.status = m_own.status;
    r.valuesKnown = m_own.valuesKnown;
    // The raw values are integers, with one decimal when decimalPoint is 1: a raw 253 becomes
    // 25.3, and stays 253 otherwise.
    const double divisor = m_own.decimalPoint == 1 ? 10.0 : 1.0;
    r.pv = m_own.pv / divisor;
    r.sv = m_own.sv / divisor;
    r.decimalPoint = m_own.decimalPoint;
    const int64_t t = now();
    m_book.take(m_evaluator.evaluate(r, t), t);
}

void AlarmMonitor::lookAtOverview() {
    if (!m_poller)
        return;
    const std::optional<uint8_t> own = m_core ? m_core->line().station() : std::nullopt;
    // Besides its own polling flag, the poller's stations need the core's line to be communicating
    // over an open link; without a core they count as not polled.
    const bool lineOn = m_poller->polling() && m_core && m_core->line().communication() &&
                        m_core->line().link() && m_core->line().link()->isOpen();
    const int64_t t = now();
    for (const StationReading &s : m_poller->readings()) {
        // The own station is judged from the core's blocks in lookAtOwn. Taking it here too would
        // feed the book from two sources that may disagree.
        if (own && s.id.station == *own)
            continue;
        AlarmReading r;
        r.station = s.id.station;
        r.polled = lineOn;
        r.lastReplyMs = s.lastReplyMs;
        r.statusKnown = s.statusKnown;
        r.status = s.status;
        r.valuesKnown = s.valuesKnown;
        const double divisor = s.decimalPoint == 1 ? 10.0 : 1.0;
        r.pv = s.pv / divisor;
        r.sv = s.sv / divisor;
        r.decimalPoint = s.decimalPoint;
        m_book.take(m_evaluator.evaluate(r, t), t);
    }
}

// Works out the watched set anew and clears the stations that left it. With own station 2 and an
// overview of 3 and 4 the set is 2, 3, 4; when the overview drops 4, its conditions are cleared
// and watchedChanged follows. The local now hides the method of that name, hence this->now()
// below.
void AlarmMonitor::lookAtWatched() {
    std::set<uint8_t> now;
    if (m_core && m_core->line().station())
        now.insert(*m_core->line().station());
    if (m_poller)
        for (const StationReading &s : m_poller->readings())
            now.insert(s.id.station);
    if (now == m_watched)
        return;
    const int64_t t = this->now();
    const std::set<uint8_t> before = m_watched;
    // Taken first, so that whoever hears of the transitions below knows the station is gone.
    m_watched = now;
    for (uint8_t station : before) {
        if (now.count(station))
            continue;
        m_evaluator.forget(station);
        AlarmConditions gone;
        gone.station = station;
        gone.value = QStringLiteral("不再读取该站");
        // Set to false one by one, as a default-constructed optional would hold no value instead
        // of a cleared condition.
        for (std::optional<bool> &a : gone.active)
            a = false;
        m_book.take(gone, t);
    }
    emit watchedChanged();
}

void AlarmMonitor::look() {
    lookAtWatched();
    lookAtOwn();
    lookAtOverview();
    // Last, so that shelf times end on conditions that were just evaluated.
    m_book.tick(now());
}

void AlarmMonitor::onTransition(const AlarmTransition &t) {
    // A transition nobody made (raised, cleared, a shelving run out) is the panel's; the plant's
    // names its client; an operator's is the user the event log names.
    if (m_log) {
        QString actor;
        if (t.who.isEmpty())
            actor = PanelActor();
        else if (t.who.startsWith(QStringLiteral("MQTT（")))
            actor = t.who;
        m_log->append(EventKind::Alarm, t.wallMs, t.key.station, AlarmTransitionText(t), actor);
    }
    // Set even without a folder, so the change is still written by a later saveNow once there is
    // one. A running timer is not restarted, as steady transitions would otherwise keep putting
    // the write off.
    m_dirty = true;
    if (!m_folder.isEmpty() && !m_saveTimer.isActive())
        m_saveTimer.start();
    emit changed();
}

void AlarmMonitor::logRefusal(const QString &text) {
    if (m_log)
        m_log->append(EventKind::Refused, now(), QStringLiteral("报警：") + text);
}

void AlarmMonitor::setAccessCheck(AlarmAccessCheck check) {
    m_access = std::move(check);
    emit accessChanged();
}

// Asks without logging, so it suits setting up buttons. With no check installed the result is
// empty, which means allowed.
QString AlarmMonitor::accessRefusal(AlarmAccess access) const {
    return m_access.refusal ? m_access.refusal(access) : QString();
}

QString AlarmMonitor::accessNeeds(AlarmAccess access) const {
    if (accessRefusal(access).isEmpty())
        return {};
    return m_access.needs ? m_access.needs(access) : QString();
}

// Logs a line each time it refuses, so an action calls it once, before touching the book.
QString AlarmMonitor::deny(AlarmAccess access, const QString &what) {
    const QString why = accessRefusal(access);
    if (why.isEmpty())
        return {};
    const QString text = QStringLiteral("%1 未执行：%2").arg(what, why);
    logRefusal(text);
    return text;
}

AlarmActionOutcome AlarmMonitor::acknowledge(const std::vector<AlarmKey> &keys) {
    AlarmActionOutcome out;
    out.denied = deny(AlarmAccess::Acknowledge, QStringLiteral("确认报警"));
    if (!out.denied.isEmpty())
        return out;
    // Asked once, so that all alarms of one action carry the same name.
    const QString by = who();
    for (const AlarmKey &k : keys) {
        QString why;
        // A refused key doesn't stop the others: of three keys with one refused, done is 2 and
        // refused holds one line.
        if (m_book.acknowledge(k, by, now(), &why))
            ++out.done;
        else
            out.refused << why;
    }
    // Doesn't wait for the timer. If that still fires later, it finds nothing unsaved and does
    // nothing.
    saveNow();
    return out;
}

AlarmActionOutcome AlarmMonitor::shelve(const std::vector<AlarmKey> &keys, int64_t durationMs,
                                        const QString &reason) {
    AlarmActionOutcome out;
    out.denied = deny(AlarmAccess::Acknowledge, QStringLiteral("搁置报警"));
    if (!out.denied.isEmpty())
        return out;
    const QString by = who();
    for (const AlarmKey &k : keys) {
        QString why;
        if (m_book.shelve(k, durationMs, reason, by, now(), &why))
            ++out.done;
        else
            out.refused << AlarmName(k) + QStringLiteral("：") + why;
    }
    saveNow();
    return out;
}

AlarmActionOutcome AlarmMonitor::setInService(const std::vector<AlarmKey> &keys, bool inService) {
    AlarmActionOutcome out;
    out.denied = deny(AlarmAccess::Settings,
                      inService ? QStringLiteral("恢复使用报警") : QStringLiteral("停用报警"));
    if (!out.denied.isEmpty())
        return out;
    const QString by = who();
    for (const AlarmKey &k : keys) {
        QString why;
        if (m_book.setInService(k, inService, by, now(), &why))
            ++out.done;
        else
            out.refused << why;
    }
    saveNow();
    return out;
}

void AlarmMonitor::saveNow() {
    if (!m_dirty || m_folder.isEmpty())
        return;
    // A failed write leaves the flag set, so the next call tries again with the book as it is
    // then.
    if (SaveKeptAlarms(m_folder, m_book))
        m_dirty = false;
}

} // namespace tc

#include "moc_alarm_monitor.cpp"
