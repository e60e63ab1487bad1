#include "find/scan_plan.h"

#include "find/probe_timing.h"

#include <algorithm>

namespace tc {

ScanPlan::ScanPlan(const ScanScope &scope) : m_scope(scope) {
    for (const QString &port : scope.ports) {
        std::vector<ScanSetting> settings;
        const bool lastInScope =
            std::count(scope.bauds.begin(), scope.bauds.end(), scope.lastBaud) > 0 &&
            std::count(scope.formats.begin(), scope.formats.end(), scope.lastFormat) > 0;
        if (lastInScope)
            settings.push_back({port, scope.lastBaud, scope.lastFormat});
        for (uint32_t baud : scope.bauds)
            for (int format : scope.formats) {
                const ScanSetting s{port, baud, format};
                if (std::find(settings.begin(), settings.end(), s) == settings.end())
                    settings.push_back(s);
            }
        for (const ScanSetting &s : settings)
            m_settings.push_back({s, static_cast<int>(m_settings.size()), false, false});
    }
    const std::vector<uint8_t> first = phase1Stations();
    for (const SettingState &s : m_settings)
        for (uint8_t station : first)
            m_queue.push_back({s.setting, station, 1});
    const int range = std::max(0, scope.lastStation - scope.firstStation + 1);
    m_total = static_cast<int>(m_settings.size()) * range;
}

std::vector<uint8_t> ScanPlan::phase1Stations() const {
    std::vector<uint8_t> stations;
    for (int s : {1, m_scope.usedStation})
        if (s >= m_scope.firstStation && s <= m_scope.lastStation &&
            std::count(stations.begin(), stations.end(), s) == 0)
            stations.push_back(static_cast<uint8_t>(s));
    return stations;
}

std::optional<Probe> ScanPlan::next() {
    while (true) {
        while (m_at < m_queue.size()) {
            const Probe &p = m_queue[m_at++];
            if (!m_dropped.contains(p.setting.port))
                return p;
        }
        if (m_phase2)
            return std::nullopt;
        startPhase2();
    }
}

void ScanPlan::startPhase2() {
    m_phase2 = true;
    m_queue.clear();
    m_at = 0;
    auto rank = [this](const SettingState &s) {
        const bool garbledBaud =
            std::any_of(m_settings.begin(), m_settings.end(), [&s](const SettingState &o) {
                return o.garbled && o.setting.port == s.setting.port &&
                       o.setting.baud == s.setting.baud;
            });
        return garbledBaud ? 0 : s.otherDevice ? 1 : 2;
    };
    std::vector<SettingState> ordered = m_settings;
    std::stable_sort(
        ordered.begin(), ordered.end(),
        [&rank](const SettingState &a, const SettingState &b) { return rank(a) < rank(b); });
    const std::vector<uint8_t> done = phase1Stations();
    for (const SettingState &s : ordered)
        for (int station = m_scope.firstStation; station <= m_scope.lastStation; ++station)
            if (std::count(done.begin(), done.end(), station) == 0)
                m_queue.push_back({s.setting, static_cast<uint8_t>(station), 2});
}

void ScanPlan::note(const Probe &probe, ProbeVerdict verdict) {
    for (SettingState &s : m_settings)
        if (s.setting == probe.setting) {
            s.garbled = s.garbled || verdict == ProbeVerdict::Garbled;
            s.otherDevice = s.otherDevice || verdict == ProbeVerdict::OtherDevice;
        }
}

void ScanPlan::dropPort(const QString &port) {
    if (!m_dropped.contains(port))
        m_dropped.append(port);
}

int ScanPlan::left() const { return static_cast<int>(leftBauds().size()); }

std::vector<uint32_t> ScanPlan::leftBauds() const {
    std::vector<uint32_t> bauds;
    for (size_t i = m_at; i < m_queue.size(); ++i)
        if (!m_dropped.contains(m_queue[i].setting.port))
            bauds.push_back(m_queue[i].setting.baud);
    if (!m_phase2) {
        const std::vector<uint8_t> first = phase1Stations();
        const int rest = std::max(0, m_scope.lastStation - m_scope.firstStation + 1) -
                         static_cast<int>(first.size());
        for (const SettingState &s : m_settings)
            if (!m_dropped.contains(s.setting.port))
                bauds.insert(bauds.end(), static_cast<size_t>(rest), s.setting.baud);
    }
    return bauds;
}

int64_t ScanPlan::worstLeftUs(double timeoutScale) const {
    int64_t us = 0;
    for (uint32_t baud : leftBauds())
        us += ProbeWorstUs(baud, timeoutScale);
    return us;
}

} // namespace tc
