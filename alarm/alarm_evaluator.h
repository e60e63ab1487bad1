#pragma once
#include "alarm/alarm_settings.h"
#include "alarm/alarm_source.h"

#include <QString>
#include <array>
#include <cstdint>
#include <map>
#include <optional>

namespace tc {

// What is known of one station at a moment, from its stored readings.
struct AlarmReading {
    uint8_t station = 0;
    bool polled = false;     // the station is being read now (port open, "通讯", listed)
    int64_t lastReplyMs = 0; // wall clock of its last stored reply; 0: none yet
    bool statusKnown = false;
    uint16_t status = 0;      // the status word (register 47)
    bool valuesKnown = false; // pv and sv read with a known decimal point
    double pv = 0, sv = 0;    // as the panel shows them
    int decimalPoint = 0;
};

// Each source's condition after one reading: active, clear, or not known from it (the
// alarm then stays as it is). value is what the list and the history show with a change
// ("PV 25.3 SV 30.0 状态字 0x0800").
struct AlarmConditions {
    uint8_t station = 0;
    std::array<std::optional<bool>, kAlarmSourceCount> active{};
    QString value;
    std::optional<bool> at(AlarmSource s) const { return active[static_cast<int>(s)]; }
};

// Works out every source's condition from a station's readings, with time passed in (ms of
// the wall clock). It remembers per station what the delays need: when a limit was first
// passed, whether its alarm holds, and since when the station has been polled.
//   AL1..AL3, RAMF .. AdcF: the status word's bit, once a status word is known;
//   comm_lost:  while polled, no reply for commLostS since the later of its last reply and the
//               start of polling; clear while not polled;
//   the limits: see LimitSetting; clear while off, unknown without values.
class AlarmEvaluator {
  public:
    void setSettings(const AlarmSettings &settings) { m_settings = settings; }
    const AlarmSettings &settings() const { return m_settings; }

    AlarmConditions evaluate(const AlarmReading &reading, int64_t nowMs);
    void forget(uint8_t station) { m_stations.erase(station); }

  private:
    struct LimitState {
        int64_t pendingSinceMs = -1; // beyond the limit since, -1: inside it
        bool holds = false;
    };
    struct StationState {
        int64_t polledSinceMs = -1;
        std::array<LimitState, 3> limits{};
    };

    static std::optional<bool> Limit(const LimitSetting &setting, LimitState &state, double beyond,
                                     bool known, int64_t nowMs);

    AlarmSettings m_settings;
    std::map<uint8_t, StationState> m_stations;
};

// "PV 25.3 SV 30.0 状态字 0x0800"; the parts that are not known are left out.
QString AlarmValueText(const AlarmReading &reading);

} // namespace tc
