/*
 * Keeps the alarms and their recent history across a restart, as compact JSON in one file.
 * SaveKeptAlarms writes what the AlarmBook holds, and LoadKeptAlarms returns plain lists that the
 * caller has to put back into a book. Unlike the settings file, a bad entry does not make the
 * whole file refused: it is left out and the rest is read. Sources, states and priorities are
 * stored by key, so those keys must not change while old files are to stay readable.
 */
#include "alarm/alarm_store.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <cmath>

namespace tc {

namespace {

constexpr int kKeptFormat = 1;

// Times are written as doubles, which hold whole numbers exactly up to 2^53, far above any time
// that TimeMs accepts.
QJsonObject AlarmJson(const Alarm &a) {
    return {
        {"station",          a.key.station                               },
        {"source",           QLatin1String(SourceInfo(a.key.source).key) },
        {"state",            QLatin1String(AlarmStateKey(a.status.state))},
        {"active",           a.status.active                             },
        {"raised_ms",        static_cast<double>(a.raisedMs)             },
        {"changed_ms",       static_cast<double>(a.changedMs)            },
        {"value",            a.value                                     },
        {"shelved_until_ms", static_cast<double>(a.shelvedUntilMs)       },
        {"shelve_reason",    a.shelveReason                              },
        {"shelved_by",       a.shelvedBy                                 }
    };
}

// The event is stored as its number, not as a key, so inserting or reordering values in AlarmEvent
// would change the meaning of saved history.
QJsonObject TransitionJson(const AlarmTransition &t) {
    return {
        {"time_ms",  static_cast<double>(t.wallMs)              },
        {"station",  t.key.station                              },
        {"source",   QLatin1String(SourceInfo(t.key.source).key)},
        {"priority", QLatin1String(AlarmPriorityKey(t.priority))},
        {"event",    static_cast<int>(t.event)                  },
        {"from",     QLatin1String(AlarmStateKey(t.from))       },
        {"to",       QLatin1String(AlarmStateKey(t.to))         },
        {"who",      t.who                                      },
        {"value",    t.value                                    },
        {"reason",   t.reason                                   }
    };
}

// A time in ms since the epoch; anything that is not one (not a number, negative, past the
// year 33000) reads as 0, never as a number cast out of its range.
int64_t TimeMs(const QJsonValue &v) {
    const double d = v.toDouble();
    // The range is tested before the cast, since casting a double that does not fit int64_t is
    // undefined behaviour.
    return std::isfinite(d) && d >= 0 && d < 1e15 ? static_cast<int64_t>(d) : 0;
}

// Leaves station untouched when it returns false. A missing or non-numeric value reads as 0 and so
// fails the range test.
bool StationOf(const QJsonObject &o, uint8_t &station) {
    const int s = o["station"].toInt(0);
    if (s < 1 || s > 247)
        return false;
    station = static_cast<uint8_t>(s);
    return true;
}

} // namespace

QByteArray KeptAlarmsJson(const AlarmBook &book, size_t historyKept) {
    QJsonArray alarms;
    for (const Alarm &a : book.alarms())
        alarms.append(AlarmJson(a));
    QJsonArray history;
    const auto &h = book.history();
    // Keeps the last historyKept entries: with 1200 entries and a limit of 500, copying starts at
    // 700. The comparison comes first because the sizes are unsigned, and 3 - 500 would wrap to a
    // huge index.
    const size_t from = h.size() > historyKept ? h.size() - historyKept : 0;
    for (size_t i = from; i < h.size(); ++i)
        history.append(TransitionJson(h[i]));
    return QJsonDocument(QJsonObject{
                             {"format",  kKeptFormat},
                             {"alarms",  alarms     },
                             {"history", history    }
    })
        .toJson(QJsonDocument::Compact);
}

// Text that is not a JSON object of the known format gives empty lists and a message in error.
// Entries that are skipped later are not reported.
KeptAlarms ParseKeptAlarms(const QByteArray &text, QString *error) {
    KeptAlarms out;
    QJsonParseError e{};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &e);
    if (e.error != QJsonParseError::NoError || !doc.isObject() ||
        doc.object()["format"].toInt() != kKeptFormat) {
        if (error)
            *error = QStringLiteral("报警记录文件无法读取，未恢复报警");
        return out;
    }
    for (const QJsonValue &v : doc.object()["alarms"].toArray()) {
        const QJsonObject o = v.toObject();
        Alarm a;
        const auto source = AlarmSourceFromKey(o["source"].toString());
        const auto state = AlarmStateFromKey(o["state"].toString());
        // A Normal alarm has nothing to restore, so it is skipped together with entries whose
        // source, state or station is not known.
        if (!source || !state || *state == AlarmState::Normal || !StationOf(o, a.key.station))
            continue;
        a.key.source = *source;
        a.status.state = *state;
        // The condition follows from the state where the state shows it.
        a.status.active = *state == AlarmState::ActiveUnacked ||
                          *state == AlarmState::ActiveAcked ||
                          ((*state == AlarmState::Shelved || *state == AlarmState::OutOfService) &&
                           o["active"].toBool());
        a.raisedMs = TimeMs(o["raised_ms"]);
        a.changedMs = TimeMs(o["changed_ms"]);
        a.value = o["value"].toString();
        a.shelvedUntilMs = TimeMs(o["shelved_until_ms"]);
        a.shelveReason = o["shelve_reason"].toString();
        a.shelvedBy = o["shelved_by"].toString();
        out.alarms.push_back(a);
    }
    for (const QJsonValue &v : doc.object()["history"].toArray()) {
        const QJsonObject o = v.toObject();
        AlarmTransition t;
        const auto source = AlarmSourceFromKey(o["source"].toString());
        const auto from = AlarmStateFromKey(o["from"].toString());
        const auto to = AlarmStateFromKey(o["to"].toString());
        const auto priority = AlarmPriorityFromKey(o["priority"].toString());
        // A missing event reads as -1 and not 0, because 0 is a valid event, Raise.
        const int event = o["event"].toInt(-1);
        // The event number must lie within the enum before it is cast, as AlarmEventText uses it
        // as an array index.
        if (!source || !from || !to || !priority || event < 0 || event >= kAlarmEventCount ||
            !StationOf(o, t.key.station))
            continue;
        t.wallMs = TimeMs(o["time_ms"]);
        t.key.source = *source;
        t.priority = *priority;
        t.event = static_cast<AlarmEvent>(event);
        t.from = *from;
        t.to = *to;
        t.who = o["who"].toString();
        t.value = o["value"].toString();
        t.reason = o["reason"].toString();
        out.history.push_back(t);
    }
    return out;
}

QString KeptAlarmsPath(const QString &folder) {
    return QDir(folder).filePath(QStringLiteral("alarms.json"));
}

// Nothing replaces the old file until commit succeeds, so a crash or a full disk during the write
// leaves the previous alarms readable.
bool SaveKeptAlarms(const QString &folder, const AlarmBook &book) {
    if (!QDir().mkpath(folder))
        return false;
    QSaveFile f(KeptAlarmsPath(folder));
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(KeptAlarmsJson(book));
    return f.commit();
}

// No file, as on a first start, gives empty lists and leaves error as it was.
KeptAlarms LoadKeptAlarms(const QString &folder, QString *error) {
    QFile f(KeptAlarmsPath(folder));
    if (!f.exists() || !f.open(QIODevice::ReadOnly))
        return {};
    return ParseKeptAlarms(f.readAll(), error);
}

} // namespace tc
