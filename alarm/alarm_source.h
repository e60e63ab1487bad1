#pragma once
#include <QString>
#include <cstdint>
#include <optional>

// What can raise an alarm at a station, and how urgent it is by default.
namespace tc {

enum class AlarmSource : uint8_t {
    AL1, // the controller's own alarms, lit in the status word (register 47)
    AL2,
    AL3,
    RAMF, // the PV display's error texts, one alarm each (status word bits 0x20 ... 0x10)
    INIE,
    CJCE,
    UUUL,
    nnnl,
    AdcF,
    CommLost, // no reply stored for the communication-lost time while the station is polled
    PvHigh,   // the panel's own limits, off unless set for the station
    PvLow,
    Deviation, // PV more than the band away from SV
};
inline constexpr int kAlarmSourceCount = 13;

enum class AlarmPriority : uint8_t { High, Medium, Low };
inline constexpr int kAlarmPriorityCount = 3;

struct AlarmSourceInfo {
    AlarmSource source;
    const char *key;  // in the settings file, the state file and on MQTT: "AL1", "comm_lost"
    const char *text; // UTF-8, as the list shows it: "AL1", "UUUL", "通讯中断", "PV 高限"
    uint16_t mask;    // the status word's bit, 0 for a source the panel works out itself
    AlarmPriority priority; // by default
};

// Communication lost and the instrument faults 高, the controller's alarms 中, the panel's
// limits 中 (PV high, PV low) and 低 (deviation, the least sure sign of a fault).
inline constexpr AlarmSourceInfo kAlarmSources[] = {
    {AlarmSource::AL1,       "AL1",       "AL1",          0x0800, AlarmPriority::Medium},
    {AlarmSource::AL2,       "AL2",       "AL2",          0x1000, AlarmPriority::Medium},
    {AlarmSource::AL3,       "AL3",       "AL3",          0x2000, AlarmPriority::Medium},
    {AlarmSource::RAMF,      "RAMF",      "RAMF",         0x0020, AlarmPriority::High  },
    {AlarmSource::INIE,      "INIE",      "INIE",         0x0001, AlarmPriority::High  },
    {AlarmSource::CJCE,      "CJCE",      "CJCE",         0x0002, AlarmPriority::High  },
    {AlarmSource::UUUL,      "UUUL",      "UUUL",         0x0004, AlarmPriority::High  },
    {AlarmSource::nnnl,      "nnnl",      "nnnl",         0x0008, AlarmPriority::High  },
    {AlarmSource::AdcF,      "AdcF",      "AdcF",         0x0010, AlarmPriority::High  },
    {AlarmSource::CommLost,  "comm_lost", "通讯中断", 0,      AlarmPriority::High  },
    {AlarmSource::PvHigh,    "pv_high",   "PV 高限",    0,      AlarmPriority::Medium},
    {AlarmSource::PvLow,     "pv_low",    "PV 低限",    0,      AlarmPriority::Medium},
    {AlarmSource::Deviation, "deviation", "PV 偏差",    0,      AlarmPriority::Low   },
};
static_assert(sizeof(kAlarmSources) / sizeof(kAlarmSources[0]) == kAlarmSourceCount);
namespace derive {
constexpr bool SourcesInOrder() {
    for (int i = 0; i < kAlarmSourceCount; ++i)
        if (static_cast<int>(kAlarmSources[i].source) != i)
            return false;
    return true;
}
} // namespace derive
static_assert(derive::SourcesInOrder(), "kAlarmSources is indexed by AlarmSource");

inline const AlarmSourceInfo &SourceInfo(AlarmSource s) {
    return kAlarmSources[static_cast<int>(s)];
}
QString AlarmSourceText(AlarmSource source);
std::optional<AlarmSource> AlarmSourceFromKey(const QString &key);

// "高", "中", "低"; the file's keys "high", "medium", "low".
QString AlarmPriorityText(AlarmPriority priority);
const char *AlarmPriorityKey(AlarmPriority priority);
std::optional<AlarmPriority> AlarmPriorityFromKey(const QString &key);

} // namespace tc
