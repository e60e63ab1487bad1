#pragma once
#include "record/append_file.h"
#include "record/sync_pacer.h"

#include <QDate>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tc {

class EventChainWriter;

enum class EventKind {
    Write,   // a write sent from a SET button, and its outcome
    Program, // RUN, UP, DOWN, STOP, TURN, and their outcome
    Alarm,   // a status lamp or the error text of the PV display changed
    Comm,    // communication lost or restored
    Port,    // port opened, closed, failed, vanished
    Record,  // the record stopped or resumed
    Publish, // the connection to the MQTT broker changed
    Refused, // an operator's choice a window refused (a fifth station overlaid in the trend)
    Load,    // a load (炉次) started, ended or taken up again after the panel stopped
    User,    // a login, a logout, a change of the users
};

// The word a line of the event file names its kind with: "写入", "程序", "报警", "通讯",
// "端口", "记录", "发布", "拒绝", "炉次", "用户".
QString EventKindWord(EventKind kind);
std::optional<EventKind> EventKindFromWord(const QString &word);

struct LoggedEvent {
    int64_t wallMs = 0;
    EventKind kind = EventKind::Write;
    QString text; // one line, in the panel's language
    // The station the event concerns: the station of the panel's reads and writes for the
    // panel's own events, the overview station for the overview's; 0 for an event of no
    // station (the port, the panel's own record file, publishing).
    uint8_t station = 0;
    // Who made it: a user's name (the local account while users are off) for an operator's
    // action, "MQTT（client id）" for the plant's, PanelActor() for what the panel did itself.
    // Empty when appended: the log's actor, the one at the panel now.
    QString who{};
};

// Who an event line names for what the panel did by itself (a lamp, the line, the record).
inline QString PanelActor() { return QStringLiteral("面板"); }

// The text field of a line begins with who made the event in 【】 (a user's name holds neither
// bracket): "…\t站 1\t【王工】写入 SV（寄存器 1，站 1）：…". ParseEventLine gives it back as who;
// lines written before who was named parse with an empty who.

// One line of the event file, "\n" included, four fields separated by tabs: time, kind,
// station ("站 1", or "-" for none), text:
// "2026-12-15T10:02:03.123+01:00\t写入\t站 1\t写入 SV（寄存器 1，站 1）：原值 25.0，发送
// 300（30.0）\n". Files written before the station field have three fields a line (time, kind,
// text); they still parse, as events of no station. On file each line ends in one more field,
// its chain hash "\tsha256=<64 hex>" (audit/event_chain.h), which ParseEventLine leaves aside.
QByteArray EventLine(const LoggedEvent &event);
std::optional<LoggedEvent> ParseEventLine(const QByteArray &line);

// The station field: "站 3", "-" for 0.
QString EventStationField(uint8_t station);

// The events of an event file, in order; lines that are not whole events (a torn last line)
// are skipped, a missing file gives none.
std::vector<LoggedEvent> ReadEventFile(const QString &path);

// The append-only event file beside the record, folder/events-YYYY-MM-DD.log, written the
// crash-safe way of the record (one write() per line, fsync at most every 5 s and at close).
// Every event is also emitted, written or not: a disk that cannot take the line does not hide
// the event from the views. A failed open is tried again with the first event 5 s later.
class EventLog : public QObject {
    Q_OBJECT
  public:
    static constexpr int64_t kSyncIntervalMs = SyncPacer::kIntervalMs;
    static constexpr int64_t kRetryMs = 5000;
    using Clock = std::function<int64_t()>; // paces fsync and retries, as Recorder's

    explicit EventLog(QObject *parent = nullptr);
    ~EventLog() override;

    void setFolder(const QString &folder);
    QString folder() const { return m_folder; }
    void setClock(Clock clock) { m_clock = std::move(clock); }

    // Writes the event into the file of its local day and emits eventLogged.
    void append(const LoggedEvent &event);
    void append(EventKind kind, int64_t wallMs, const QString &text) {
        append(LoggedEvent{wallMs, kind, text});
    }
    void append(EventKind kind, int64_t wallMs, uint8_t station, const QString &text) {
        append(LoggedEvent{wallMs, kind, text, station});
    }
    void append(EventKind kind, int64_t wallMs, uint8_t station, const QString &text,
                const QString &who) {
        append(LoggedEvent{wallMs, kind, text, station, who});
    }

    // Who an event without a who of its own is made by: the user logged in, or the local
    // account (the default).
    using Actor = std::function<QString()>;
    void setActor(Actor actor) { m_actor = std::move(actor); }
    // The name an event's line carries (its own who, else the actor's).
    QString actorOf(const LoggedEvent &event) const;

    // The events of one local day from this log's folder.
    std::vector<LoggedEvent> readDay(const QDate &day) const;
    // Whether the last line went to the file.
    bool lastWriteOk() const { return m_lastWriteOk; }
    // How many fsyncs of the event file have been started.
    int syncsStarted() const { return m_file.syncsStarted(); }

  signals:
    void eventLogged(const tc::LoggedEvent &event);

  private:
    int64_t now() const;

    QString m_folder;
    Clock m_clock;
    Actor m_actor;
    AppendFile m_file;
    QDate m_day;
    bool m_folderMade = false;
    bool m_lastWriteOk = true;
    int64_t m_failedAtMs = 0;
    bool m_failed = false;
    SyncPacer m_syncPacer{m_file, [this] { return now(); }};
    std::unique_ptr<EventChainWriter> m_chain; // the hash each line ends in (audit/event_chain.h)
};

} // namespace tc

Q_DECLARE_METATYPE(tc::LoggedEvent)
