/*
 * Turns alarm state into the JSON that goes out over MQTT: a snapshot per station, a record per
 * transition and the Home Assistant discovery configs. The functions keep no state and send
 * nothing; the caller hands in the book or a transition and gets bytes or messages back. The
 * outputs are tied by name: the discovery template reads the active object that the snapshot
 * writes, under the same source keys, so the two must change together.
 */
#include "alarm/alarm_messages.h"

#include "publish/publish_messages.h"
#include "record/local_time_text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace tc {

namespace {
// Indexed by the number of the AlarmEvent, so the entries must stand in the order of the enum. The
// assertion below catches a missing or extra key, but not two that are swapped.
constexpr const char *kEventKeys[] = {"raise",           "clear",       "acknowledge",
                                      "shelve",          "shelve_ends", "out_of_service",
                                      "back_in_service", "restart"};
static_assert(sizeof(kEventKeys) / sizeof(kEventKeys[0]) == kAlarmEventCount);

QString TimeText(int64_t wallMs) { return QString::fromUtf8(LocalTimeText(wallMs)); }
} // namespace

const char *AlarmEventKey(AlarmEvent event) { return kEventKeys[static_cast<int>(event)]; }

QByteArray AlarmListJson(const AlarmBook &book, uint8_t station, int64_t wallMs) {
    QJsonArray alarms;
    QJsonObject active;
    for (const AlarmSourceInfo &i : kAlarmSources) {
        const Alarm *a = book.find({station, i.source});
        // Written ahead of the Normal check, so that the template of each sensor finds its key; a
        // source the book has no alarm for reads false. This is the condition, not the state: an
        // alarm that returned unacknowledged is false here and still gets its entry in alarms.
        active[QLatin1String(i.key)] = a && a->status.active;
        if (!a || a->status.state == AlarmState::Normal)
            continue;
        QJsonObject o{
            {"source",   QLatin1String(i.key)                         },
            {"text",     AlarmSourceText(i.source)                    },
            {"priority", QLatin1String(AlarmPriorityKey(a->priority)) },
            {"state",    QLatin1String(AlarmStateKey(a->status.state))},
            {"active",   a->status.active                             },
            {"value",    a->value                                     }
        };
        // A raise time of 0 means none is known; the key is then left out instead of showing a
        // date in 1970.
        if (a->raisedMs)
            o["raised"] = TimeText(a->raisedMs);
        if (a->status.state == AlarmState::Shelved) {
            o["shelved_until"] = TimeText(a->shelvedUntilMs);
            o["shelve_reason"] = a->shelveReason;
        }
        alarms.append(o);
    }
    return QJsonDocument(QJsonObject{
                             {"time",   TimeText(wallMs)},
                             {"alarms", alarms          },
                             {"active", active          }
    })
        .toJson(QJsonDocument::Compact);
}

QByteArray AlarmEventJson(const AlarmTransition &t) {
    return QJsonDocument(QJsonObject{
                             {"time",     TimeText(t.wallMs)                         },
                             {"source",   QLatin1String(SourceInfo(t.key.source).key)},
                             {"text",     AlarmSourceText(t.key.source)              },
                             {"priority", QLatin1String(AlarmPriorityKey(t.priority))},
                             {"event",    QLatin1String(AlarmEventKey(t.event))      },
                             {"from",     QLatin1String(AlarmStateKey(t.from))       },
                             {"to",       QLatin1String(AlarmStateKey(t.to))         },
                             {"who",      t.who                                      },
                             {"value",    t.value                                    },
                             {"reason",   t.reason                                   }
    })
        .toJson(QJsonDocument::Compact);
}

std::vector<OutMessage> AlarmDiscoveryMessages(const QString &prefix, uint8_t station) {
    const QString node = NodeId(prefix, station);
    std::vector<OutMessage> out;
    for (const AlarmSourceInfo &i : kAlarmSources) {
        // Ids and topics take the key in lower case, while the template keeps it as written,
        // because JSON member names are case-sensitive: AL1 gives alarm_al1 but
        // value_json.active.AL1.
        const QString item = QStringLiteral("alarm_") + QString::fromLatin1(i.key).toLower();
        QJsonObject config{
            {"name", QStringLiteral("报警 ") + AlarmSourceText(i.source)},
            {"unique_id", node + QLatin1Char('_') + item},
            {"default_entity_id", QStringLiteral("binary_sensor.") + EntityObjectId(node, item)},
            {"device_class", "problem"},
            {"state_topic", QString::fromUtf8(StationTopic(prefix, station, "alarms"))},
            {"value_template", QStringLiteral("{{ 'ON' if value_json.active.%1 else 'OFF' }}")
                                   .arg(QLatin1String(i.key))},
            {"availability_topic", QString::fromUtf8(StatusTopic(prefix))},
            {"device", QJsonObject{{"identifiers", QJsonArray{node}}}},
            {"origin", QJsonObject{{"name", "tcpanel"}}},
        };
        // Retained, so that a Home Assistant that subscribes later still gets the config. Whoever
        // removes the sensor sends an empty payload to this same topic.
        out.push_back(
            {MessageKind::Discovery,
             QStringLiteral("homeassistant/binary_sensor/%1/%2/config").arg(node, item).toUtf8(),
             QJsonDocument(config).toJson(QJsonDocument::Compact), true});
    }
    return out;
}

} // namespace tc
