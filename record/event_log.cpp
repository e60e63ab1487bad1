/*
 * Turns events into tab-separated UTF-8 lines and back, and appends them to one file per local
 * day. An append fills in the actor, opens the day's file if it has to, passes the line through
 * the hash chain, writes it and then emits the event with that same actor. The open file, its day,
 * the sync pacer and the failure state move together: a failed write or a new folder drops the
 * file, and the next attempt opens it afresh. Reading does not use the open file: it loads a day's
 * file whole and parses it line by line.
 */
#include "record/event_log.h"

#include "audit/event_chain.h"
#include "record/day_file.h"
#include "record/local_time_text.h"
#include "users/user_session.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

namespace tc {

namespace {

struct KindWord {
    EventKind kind;
    const char *word;
};
// Both directions search this one table, so the word written is the word parsed back. A kind
// without a row would be written with an empty word and its line dropped on reading, so a new
// EventKind needs a row here.
const KindWord kKindWords[] = {
    {EventKind::Write,   "写入"},
    {EventKind::Program, "程序"},
    {EventKind::Alarm,   "报警"},
    {EventKind::Comm,    "通讯"},
    {EventKind::Port,    "端口"},
    {EventKind::Record,  "记录"},
    {EventKind::Publish, "发布"},
    {EventKind::Refused, "拒绝"},
    {EventKind::Load,    "炉次"},
    {EventKind::User,    "用户"},
};

} // namespace

QString EventKindWord(EventKind kind) {
    for (const KindWord &k : kKindWords)
        if (k.kind == kind)
            return QString::fromUtf8(k.word);
    return {};
}

std::optional<EventKind> EventKindFromWord(const QString &word) {
    for (const KindWord &k : kKindWords)
        if (word == QString::fromUtf8(k.word))
            return k.kind;
    return std::nullopt;
}

QString EventStationField(uint8_t station) {
    return station == 0 ? QStringLiteral("-") : QStringLiteral("站 %1").arg(station);
}

QByteArray EventLine(const LoggedEvent &event) {
    QString text = event.text;
    // One event, one line: a stray line break or tab in a text (a port's reason) is a space.
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    if (!event.who.isEmpty())
        text = QChar(0x3010) + event.who + QChar(0x3011) + text;
    return LocalTimeText(event.wallMs) + '\t' + EventKindWord(event.kind).toUtf8() + '\t' +
           EventStationField(event.station).toUtf8() + '\t' + text.toUtf8() + '\n';
}

namespace {

std::optional<uint8_t> StationFromField(const QString &field) {
    if (field == QLatin1String("-"))
        return uint8_t{0};
    if (!field.startsWith(QStringLiteral("站 ")))
        return std::nullopt;
    bool ok = false;
    const int station = field.mid(2).toInt(&ok);
    // Accepts just the form EventStationField writes: "站 3" gives 3, while "站 03" converts to 3
    // but differs from its plain digits, and 0 and 256 are out of range.
    if (!ok || station < 1 || station > 255 || field.mid(2) != QString::number(station))
        return std::nullopt;
    return static_cast<uint8_t>(station);
}

// "【王工】写入 SV…" as its who and its text.
LoggedEvent WithWho(LoggedEvent event) {
    if (event.text.startsWith(QChar(0x3010))) {
        const qsizetype end = event.text.indexOf(QChar(0x3011));
        // In "【王工】写入" end is 3 and who takes the 2 characters between. With nothing between the
        // brackets end is 1, and the text keeps both.
        if (end > 1) {
            event.who = event.text.mid(1, end - 1);
            event.text = event.text.mid(end + 1);
        }
    }
    return event;
}

} // namespace

std::optional<LoggedEvent> ParseEventLine(const QByteArray &fileLine) {
    const QByteArray line = ChainBody(fileLine); // the line without its chain hash
    const QList<QByteArray> f = line.split('\t');
    if (f.size() != 3 && f.size() != 4)
        return std::nullopt;
    const auto time = ParseLocalTimeText(f[0]);
    const auto kind = EventKindFromWord(QString::fromUtf8(f[1]));
    if (!time || !kind)
        return std::nullopt;
    if (f.size() == 3) // a line of a file written before the station field
        return WithWho(LoggedEvent{*time, *kind, QString::fromUtf8(f[2])});
    const auto station = StationFromField(QString::fromUtf8(f[2]));
    if (!station)
        return std::nullopt;
    return WithWho(LoggedEvent{*time, *kind, QString::fromUtf8(f[3]), *station});
}

std::vector<LoggedEvent> ReadEventFile(const QString &path) {
    std::vector<LoggedEvent> events;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return events;
    const QByteArray all = file.readAll();
    qsizetype start = 0;
    // Only text up to a line break is parsed, so a last line still without its "\n" is left out.
    for (qsizetype end = all.indexOf('\n'); end >= 0; end = all.indexOf('\n', start)) {
        if (const auto event = ParseEventLine(all.mid(start, end - start)))
            events.push_back(*event);
        start = end + 1;
    }
    return events;
}

EventLog::EventLog(QObject *parent)
    : QObject(parent), m_chain(std::make_unique<EventChainWriter>()) {}

EventLog::~EventLog() = default;

int64_t EventLog::now() const { return m_clock ? m_clock() : QDateTime::currentMSecsSinceEpoch(); }

void EventLog::setFolder(const QString &folder) {
    if (folder == m_folder)
        return;
    m_syncPacer.closed();
    m_file.close();
    m_folder = folder;
    m_folderMade = false;
    // Clearing the failure lets the new folder be tried with the next event instead of waiting out
    // kRetryMs.
    m_failed = false;
    m_day = QDate();
}

QString EventLog::actorOf(const LoggedEvent &event) const {
    if (!event.who.isEmpty())
        return event.who;
    return m_actor ? m_actor() : LocalAccountName();
}

void EventLog::append(const LoggedEvent &made) {
    LoggedEvent event = made;
    event.who = actorOf(made);
    const int64_t t = now();
    const QDate day = LocalDay(event.wallMs);
    m_lastWriteOk = false;
    // After a failure at t = 10000, an event at 12000 is emitted but not written, and lastWriteOk
    // stays false; one at 15000 tries the file again.
    if (!m_failed || t - m_failedAtMs >= kRetryMs) {
        int error = 0;
        // The day comes from the event's own time, not from now(), so an event of 23:59 appended
        // after midnight still goes into its own day's file. An unlinked file is reopened because
        // lines written to it would no longer be found under its path.
        if (day != m_day || !m_file.isOpen() || m_file.isUnlinked()) {
            m_file.close();
            m_day = QDate();
            if (!m_folderMade) {
                QDir().mkpath(m_folder);
                m_folderMade = true;
            }
            error = m_file.open(EventFilePath(m_folder, day));
            if (error == 0) {
                m_day = day;
                m_syncPacer.opened();
                m_chain->opened(m_file.path(), m_folder, day);
            }
        }
        if (error == 0)
            error = m_file.append(m_chain->chain(EventLine(event)));
        m_failed = error != 0;
        m_lastWriteOk = !m_failed;
        if (m_failed) {
            m_failedAtMs = t;
            m_syncPacer.closed();
            m_file.close();
            m_day = QDate();
        } else {
            m_syncPacer.written();
        }
    }
    emit eventLogged(event);
}

std::vector<LoggedEvent> EventLog::readDay(const QDate &day) const {
    return ReadEventFile(EventFilePath(m_folder, day));
}

} // namespace tc

#include "moc_event_log.cpp"
