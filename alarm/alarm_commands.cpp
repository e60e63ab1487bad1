/*
 * Carries out acknowledgements that arrive as MQTT messages. handle recognises the topic, lets
 * refusal and then the role check look for an objection, and acknowledges the matching alarms in
 * the book if there is none. Done or refused, the request is logged and answered with a JSON
 * result. m_acks, the times of accepted requests, is shared by handle, which trims and extends it,
 * and refusal, which compares its size with the budget.
 */
#include "alarm/alarm_commands.h"

#include "alarm/alarm_book.h"
#include "publish/publish_messages.h"
#include "record/local_time_text.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QList>

namespace tc {

// With prefix "plant", "plant/3/command/ack" gives 3. The prefix is cut off before the split, so
// it may contain slashes itself. Comparing with the number written back rejects other spellings
// such as "03" or "+3", so each station has one topic only.
uint8_t AckCommandStation(const QString &prefix, const QByteArray &topic) {
    const QByteArray p = prefix.toUtf8() + '/';
    if (!topic.startsWith(p))
        return 0;
    const QList<QByteArray> levels = topic.mid(p.size()).split('/');
    if (levels.size() != 3 || levels[1] != "command" || levels[2] != "ack")
        return 0;
    bool ok = false;
    const uint station = levels[0].toUInt(&ok);
    if (!ok || station < 1 || station > 247 || levels[0] != QByteArray::number(station))
        return 0;
    return static_cast<uint8_t>(station);
}

AlarmCommands::AlarmCommands(AlarmBook &book, std::function<void(OutMessage)> send,
                             std::function<void(const QString &)> log)
    : m_book(book), m_send(std::move(send)), m_log(std::move(log)) {}

// Gives the reason of the first check that fails, or an empty text when all pass. The budget check
// counts m_acks as it stands, so handle must drop the old entries first.
QString AlarmCommands::refusal(uint8_t station, const QByteArray &payload, const InMessage &message,
                               const PlantCommands::Facts &facts) const {
    if (message.retained)
        return QStringLiteral("保留消息不执行");
    if (!facts.enabled)
        return QStringLiteral("面板未开启远程命令");
    const QString key = QString::fromUtf8(payload).trimmed();
    if (key != QLatin1String("all") && !AlarmSourceFromKey(key))
        return QStringLiteral("“%1”不是报警源（AL1、UUUL、comm_lost … 或 all）").arg(key);
    bool any = false;
    for (const auto &[k, a] : m_book.all())
        if (k.station == station && AlarmUnacked(a.status.state) &&
            (key == QLatin1String("all") || AlarmSourceFromKey(key) == k.source))
            any = true;
    if (!any)
        return QStringLiteral("站 %1 没有待确认的报警 %2").arg(station).arg(key);
    if (static_cast<int>(m_acks.size()) >= facts.budget)
        return QStringLiteral("本小时已确认 %1 次，达到上限").arg(m_acks.size());
    return {};
}

bool AlarmCommands::handle(const InMessage &message, const PlantCommands::Facts &facts,
                           int64_t wallMs) {
    const uint8_t station = AckCommandStation(facts.prefix, message.topic);
    // False leaves the message to the caller; a refused acknowledgement still returns true, as it
    // has been answered.
    if (!station)
        return false;
    // The window slides: an entry exactly kHourMs old is dropped. It runs on facts.nowMs, while
    // wallMs serves only for stamps and texts, so setting the clock does not alter the budget.
    while (!m_acks.empty() && facts.nowMs - m_acks.front() >= PlantCommands::kHourMs)
        m_acks.pop_front();
    const QString who = QStringLiteral("MQTT（%1）").arg(facts.clientId);
    const QString key = QString::fromUtf8(message.payload).trimmed();
    QString why = refusal(station, message.payload, message, facts);
    // Asked only when nothing else objects; with no check set, no role is needed.
    if (why.isEmpty() && m_roleCheck)
        why = m_roleCheck(facts.clientId);
    if (why.isEmpty()) {
        // One entry per message, however many alarms it covers: "all" on five alarms uses one of
        // the budget. Added before the log line, so the number shown there includes this request.
        m_acks.push_back(facts.nowMs);
        QStringList acked;
        std::vector<AlarmKey> keys;
        for (const auto &[k, a] : m_book.all())
            if (k.station == station && AlarmUnacked(a.status.state) &&
                (key == QLatin1String("all") || AlarmSourceFromKey(key) == k.source))
                keys.push_back(k);
        // acknowledge emits transitions, and listeners may act on the book; the keys are copied
        // first so that this loop does not walk the map meanwhile.
        for (const AlarmKey &k : keys)
            if (m_book.acknowledge(k, who, wallMs))
                acked << AlarmSourceText(k.source);
        m_log(QStringLiteral("%1：远程确认报警 站 %2 %3 已完成（本小时第 %4 次，最多 %5 次）")
                  .arg(who)
                  .arg(station)
                  .arg(acked.join(QStringLiteral("、")))
                  .arg(m_acks.size())
                  .arg(facts.budget));
    } else {
        m_log(QStringLiteral("%1：远程确认报警 站 %2 “%3”被拒绝：%4")
                  .arg(who)
                  .arg(station)
                  .arg(key, why));
    }
    const QJsonObject result{
        {"time",      QString::fromUtf8(LocalTimeText(wallMs))},
        {"client_id", facts.clientId                          },
        {"command",   "ack"                                   },
        {"value",     key                                     },
        {"result",    why.isEmpty() ? "done" : "refused"      },
        {"reason",    why                                     }
    };
    m_send({MessageKind::Event, StationTopic(facts.prefix, station, "command/result"),
            QJsonDocument(result).toJson(QJsonDocument::Compact), false});
    return true;
}

} // namespace tc
