/*
 * Turns alarm sources and priorities into display texts and file keys, and finds them again by
 * exact, case-sensitive key; an unknown key gives nullopt.
 */
#include "alarm/alarm_source.h"

namespace tc {

namespace {
// Both arrays are indexed by the AlarmPriority value, so their order must follow the enum: High,
// Medium, Low.
constexpr const char *kPriorityTexts[] = {"高", "中", "低"};
constexpr const char *kPriorityKeys[] = {"high", "medium", "low"};
} // namespace

QString AlarmSourceText(AlarmSource source) { return QString::fromUtf8(SourceInfo(source).text); }

std::optional<AlarmSource> AlarmSourceFromKey(const QString &key) {
    for (const AlarmSourceInfo &i : kAlarmSources)
        if (key == QLatin1String(i.key))
            return i.source;
    return std::nullopt;
}

QString AlarmPriorityText(AlarmPriority priority) {
    return QString::fromUtf8(kPriorityTexts[static_cast<int>(priority)]);
}

const char *AlarmPriorityKey(AlarmPriority priority) {
    return kPriorityKeys[static_cast<int>(priority)];
}

std::optional<AlarmPriority> AlarmPriorityFromKey(const QString &key) {
    for (int i = 0; i < kAlarmPriorityCount; ++i)
        if (key == QLatin1String(kPriorityKeys[i]))
            return static_cast<AlarmPriority>(i);
    return std::nullopt;
}

} // namespace tc
