#pragma once
#include "alarm/alarm_source.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace tc {

// One of the panel's own limits of a station, in the unit the panel shows PV in (divided by
// 10 while the decimal point is 1). Off unless turned on.
//   PV high:    raised once PV > value for onDelayS, cleared once PV < value - deadband;
//   PV low:     raised once PV < value for onDelayS, cleared once PV > value + deadband;
//   deviation:  raised once |PV - SV| > value (the band) for onDelayS, cleared once
//               |PV - SV| < value - deadband.
// A PV that dips back inside the limit before onDelayS starts the delay again, so a PV noisy
// around a limit raises at most one alarm per on-delay, and one that stays beyond it only once.
struct LimitSetting {
    bool on = false;
    double value = 0;
    double deadband = 1.0;
    int onDelayS = 10;
    bool operator==(const LimitSetting &o) const {
        return on == o.on && value == o.value && deadband == o.deadband && onDelayS == o.onDelayS;
    }
};

struct StationAlarmSettings {
    uint8_t station = 1;
    LimitSetting pvHigh, pvLow, deviation;
    bool operator==(const StationAlarmSettings &o) const {
        return station == o.station && pvHigh == o.pvHigh && pvLow == o.pvLow &&
               deviation == o.deviation;
    }
};

struct AlarmSettings {
    static constexpr int kFormat = 1;
    static constexpr int kMaxCommLostS = 3600;
    static constexpr int kMaxOnDelayS = 3600;

    int commLostS = 10; // no reply stored for this long while polled: communication lost
    bool sound = false; // a sound while a 高 alarm waits for its acknowledgement
    std::array<AlarmPriority, kAlarmSourceCount> priorities = DefaultPriorities();
    std::vector<StationAlarmSettings> stations; // the stations with limits, by station

    static std::array<AlarmPriority, kAlarmSourceCount> DefaultPriorities();
    AlarmPriority priority(AlarmSource s) const { return priorities[static_cast<int>(s)]; }
    // The limits of station (all off when it has none).
    StationAlarmSettings station(uint8_t station) const;

    bool operator==(const AlarmSettings &o) const {
        return commLostS == o.commLostS && sound == o.sound && priorities == o.priorities &&
               stations == o.stations;
    }
};

// The alarm settings file (docs/schemas/alarm-settings.schema.json, docs/alarms.md), JSON with
// snake_case keys:
// {"format":1,"comm_lost_s":10,"sound":false,
//  "priorities":{"AL1":"medium","comm_lost":"high",...},
//  "stations":[{"station":3,"pv_high":{"on":true,"value":120.0,"deadband":1.0,
//               "on_delay_s":10},"pv_low":{...},"deviation":{...}}]}
// Every key but "format" may be left out (its default holds). Parsing is strict: false with
// the reason and out unchanged for text that is not a JSON object, another format, an unknown
// key anywhere, a value of the wrong type, comm_lost_s outside 1..3600, a priority other than
// high/medium/low or of an unknown source, a station outside 1..247 or listed twice, a limit
// value outside -1999..9999, a deadband below 0 or above 1000, on_delay_s outside 0..3600, or a
// deviation band at or below 0.
QByteArray AlarmSettingsJson(const AlarmSettings &settings);
bool ParseAlarmSettings(const QByteArray &text, AlarmSettings &out, QString *error = nullptr);

// folder/alarm-settings.json.
QString AlarmSettingsPath(const QString &folder);
// The file in folder, or the defaults when there is none; a file that is refused gives the
// defaults and its reason in error.
AlarmSettings LoadAlarmSettings(const QString &folder, QString *error = nullptr);
bool SaveAlarmSettings(const QString &folder, const AlarmSettings &settings);

} // namespace tc
