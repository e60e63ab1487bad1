/*
 * Turns alarm settings into JSON and back, and keeps them as one file in a folder. Reading goes
 * from LoadAlarmSettings through ParseAlarmSettings to Parse, which starts from the defaults and
 * checks each value with the small helpers, so a key left out keeps its default. A helper throws
 * SettingsRefusal at the first thing wrong, and ParseAlarmSettings turns that into false and a
 * message. The writer and the reader must stay in step: a key added to AlarmSettingsJson but not
 * to the matching KnownKeys list would make the panel refuse its own file.
 */
#include "alarm/alarm_settings.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStringList>
#include <cmath>
#include <set>

namespace tc {

namespace {

// Both ends are allowed. A deviation band shares the upper end but starts at 0, because it is a
// distance and not a PV.
constexpr double kLimitMin = -1999;
constexpr double kLimitMax = 9999;
constexpr double kDeadbandMax = 1000;

// Thrown by the checks and caught in ParseAlarmSettings, so a fault deep inside a station ends the
// whole parse without each level having to pass an error up.
struct SettingsRefusal {
    QString why;
};

// Refuses keys outside allowed, naming the first one.
void KnownKeys(const QJsonObject &o, const QStringList &allowed, const QString &where) {
    for (auto it = o.begin(); it != o.end(); ++it)
        if (!allowed.contains(it.key()))
            throw SettingsRefusal{QStringLiteral("%1 中有未知的键 \"%2\"").arg(where, it.key())};
}

double Number(const QJsonValue &v, const QString &what, double lo, double hi) {
    if (!v.isDouble())
        throw SettingsRefusal{QStringLiteral("%1 不是数字").arg(what)};
    const double d = v.toDouble();
    // A NaN is neither below lo nor above hi, so the comparisons alone would let it through;
    // isfinite stops it.
    if (!std::isfinite(d) || d < lo || d > hi)
        throw SettingsRefusal{
            QStringLiteral("%1 的值 %2 超出范围 %3 .. %4")
                .arg(what, QString::number(d), QString::number(lo), QString::number(hi))};
    return d;
}

int Whole(const QJsonValue &v, const QString &what, int lo, int hi) {
    const double d = Number(v, what, lo, hi);
    if (d != std::floor(d))
        throw SettingsRefusal{QStringLiteral("%1 的值 %2 不是整数").arg(what, QString::number(d))};
    return static_cast<int>(d);
}

bool Switch(const QJsonValue &v, const QString &what) {
    if (!v.isBool())
        throw SettingsRefusal{QStringLiteral("%1 不是 true 或 false").arg(what)};
    return v.toBool();
}

QJsonObject Object(const QJsonValue &v, const QString &what) {
    if (!v.isObject())
        throw SettingsRefusal{QStringLiteral("%1 不是对象").arg(what)};
    return v.toObject();
}

// Reads one limit over the LimitSetting defaults. The text in what is the path used in messages,
// such as stations[0].pv_low, and band is true for the deviation limit, whose value may not be
// negative.
LimitSetting Limit(const QJsonValue &v, const QString &what, bool band) {
    const QJsonObject o = Object(v, what);
    KnownKeys(o, {"on", "value", "deadband", "on_delay_s"}, what);
    LimitSetting l;
    if (o.contains("on"))
        l.on = Switch(o["on"], what + ".on");
    if (o.contains("value"))
        l.value = Number(o["value"], what + ".value", band ? 0 : kLimitMin, kLimitMax);
    if (o.contains("deadband"))
        l.deadband = Number(o["deadband"], what + ".deadband", 0, kDeadbandMax);
    if (o.contains("on_delay_s"))
        l.onDelayS = Whole(o["on_delay_s"], what + ".on_delay_s", 0, AlarmSettings::kMaxOnDelayS);
    // Checked after all keys are read, because on and value depend on each other: {"on":true}
    // alone leaves value at 0 and is refused. A band that is off may stay at 0, which is what
    // LimitJson writes for an unused one, so a saved file can be read again.
    if (band && l.on && l.value <= 0)
        throw SettingsRefusal{QStringLiteral("%1.value（偏差带）必须大于 0").arg(what)};
    return l;
}

QJsonObject LimitJson(const LimitSetting &l) {
    return {
        {"on",         l.on      },
        {"value",      l.value   },
        {"deadband",   l.deadband},
        {"on_delay_s", l.onDelayS}
    };
}

AlarmSettings Parse(const QByteArray &text) {
    QJsonParseError e{};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &e);
    if (e.error != QJsonParseError::NoError)
        throw SettingsRefusal{
            QStringLiteral("不是 JSON：%1（第 %2 字节）").arg(e.errorString()).arg(e.offset)};
    if (!doc.isObject())
        throw SettingsRefusal{QStringLiteral("不是 JSON 对象")};
    const QJsonObject o = doc.object();
    KnownKeys(o, {"format", "comm_lost_s", "sound", "priorities", "stations"},
              QStringLiteral("文件"));
    if (!o.contains("format"))
        throw SettingsRefusal{QStringLiteral("缺少 format")};
    // Going through Whole refuses a format such as 1.5 instead of cutting it down to 1 and taking
    // it for the known one.
    const int format = Whole(o["format"], QStringLiteral("format"), 0, 1000000);
    if (format != AlarmSettings::kFormat)
        throw SettingsRefusal{QStringLiteral("format %1 不是本面板的格式 %2")
                                  .arg(format)
                                  .arg(AlarmSettings::kFormat)};
    AlarmSettings s;
    if (o.contains("comm_lost_s"))
        s.commLostS =
            Whole(o["comm_lost_s"], QStringLiteral("comm_lost_s"), 1, AlarmSettings::kMaxCommLostS);
    if (o.contains("sound"))
        s.sound = Switch(o["sound"], QStringLiteral("sound"));
    if (o.contains("priorities")) {
        const QJsonObject p = Object(o["priorities"], QStringLiteral("priorities"));
        for (auto it = p.begin(); it != p.end(); ++it) {
            const auto source = AlarmSourceFromKey(it.key());
            if (!source)
                throw SettingsRefusal{
                    QStringLiteral("priorities 中有未知的报警源 \"%1\"").arg(it.key())};
            const auto priority = AlarmPriorityFromKey(it.value().toString());
            if (!it.value().isString() || !priority)
                throw SettingsRefusal{
                    QStringLiteral("priorities.%1 不是 high、medium 或 low").arg(it.key())};
            // Only the sources named in the file are overwritten; the others keep the value from
            // DefaultPriorities.
            s.priorities[static_cast<int>(*source)] = *priority;
        }
    }
    if (o.contains("stations")) {
        if (!o["stations"].isArray())
            throw SettingsRefusal{QStringLiteral("stations 不是数组")};
        // Station numbers met so far. AlarmSettings::station returns the first match, so a second
        // entry for the same number would have no effect; it is refused instead.
        std::set<int> seen;
        const QJsonArray list = o["stations"].toArray();
        for (int i = 0; i < list.size(); ++i) {
            const QString where = QStringLiteral("stations[%1]").arg(i);
            const QJsonObject so = Object(list[i], where);
            KnownKeys(so, {"station", "pv_high", "pv_low", "deviation"}, where);
            if (!so.contains("station"))
                throw SettingsRefusal{QStringLiteral("%1 缺少 station").arg(where)};
            StationAlarmSettings st;
            // The range 1 to 247 is checked before the cast, so the number fits uint8_t without
            // wrapping.
            st.station = static_cast<uint8_t>(Whole(so["station"], where + ".station", 1, 247));
            if (!seen.insert(st.station).second)
                throw SettingsRefusal{QStringLiteral("站 %1 列出了两次").arg(st.station)};
            if (so.contains("pv_high"))
                st.pvHigh = Limit(so["pv_high"], where + ".pv_high", false);
            if (so.contains("pv_low"))
                st.pvLow = Limit(so["pv_low"], where + ".pv_low", false);
            if (so.contains("deviation"))
                st.deviation = Limit(so["deviation"], where + ".deviation", true);
            s.stations.push_back(st);
        }
    }
    return s;
}

} // namespace

// Fills the array by the source's number, the same index that priority() uses. It is the initial
// value of AlarmSettings::priorities, so Parse begins with these as well.
std::array<AlarmPriority, kAlarmSourceCount> AlarmSettings::DefaultPriorities() {
    std::array<AlarmPriority, kAlarmSourceCount> out{};
    for (const AlarmSourceInfo &i : kAlarmSources)
        out[static_cast<int>(i.source)] = i.priority;
    return out;
}

// Gives a copy, so changing the result does not change the settings. A station that is not listed
// gets the LimitSetting defaults, all off, under its own number.
StationAlarmSettings AlarmSettings::station(uint8_t station) const {
    for (const StationAlarmSettings &s : stations)
        if (s.station == station)
            return s;
    StationAlarmSettings none;
    none.station = station;
    return none;
}

// Writes every key, also those still at their defaults, so a saved file keeps its values even if
// the defaults in the code change later.
QByteArray AlarmSettingsJson(const AlarmSettings &s) {
    QJsonObject priorities;
    for (const AlarmSourceInfo &i : kAlarmSources)
        priorities[QLatin1String(i.key)] = QLatin1String(AlarmPriorityKey(s.priority(i.source)));
    QJsonArray stations;
    for (const StationAlarmSettings &st : s.stations)
        stations.append(QJsonObject{
            {"station",   st.station             },
            {"pv_high",   LimitJson(st.pvHigh)   },
            {"pv_low",    LimitJson(st.pvLow)    },
            {"deviation", LimitJson(st.deviation)}
        });
    const QJsonObject o{
        {"format",      AlarmSettings::kFormat},
        {"comm_lost_s", s.commLostS           },
        {"sound",       s.sound               },
        {"priorities",  priorities            },
        {"stations",    stations              }
    };
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

bool ParseAlarmSettings(const QByteArray &text, AlarmSettings &out, QString *error) {
    try {
        // Parse builds its own object and throws before this assignment, so out is untouched when
        // the text is refused.
        out = Parse(text);
        return true;
    } catch (const SettingsRefusal &r) {
        if (error)
            *error = r.why;
        return false;
    }
}

QString AlarmSettingsPath(const QString &folder) {
    return QDir(folder).filePath(QStringLiteral("alarm-settings.json"));
}

// A file that is absent or cannot be opened gives the defaults and leaves error as it was; only a
// refused text sets it.
AlarmSettings LoadAlarmSettings(const QString &folder, QString *error) {
    AlarmSettings s;
    QFile f(AlarmSettingsPath(folder));
    if (!f.exists() || !f.open(QIODevice::ReadOnly))
        return s;
    AlarmSettings read;
    if (ParseAlarmSettings(f.readAll(), read, error))
        s = read;
    return s;
}

// The text goes to a temporary file that replaces the old one in commit, so a failed save leaves
// the former settings in place. A folder that could not be made shows up as a failed open, and a
// failed write makes commit return false.
bool SaveAlarmSettings(const QString &folder, const AlarmSettings &settings) {
    QDir().mkpath(folder);
    QSaveFile f(AlarmSettingsPath(folder));
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(AlarmSettingsJson(settings));
    return f.commit();
}

} // namespace tc
