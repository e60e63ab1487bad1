/*
 * Turns a chosen scope into probes worked out one at a time, so that what the line shows can
 * reorder the rest. The constructor makes one state per port and line setting, with a done flag
 * for each station, and queues the likely cases; next() empties the urgent queue, then that one,
 * then searches the flags. The queues may overlap, since take() checks the flags before a new
 * probe goes out. The caller reports back through note(), sign(), retry() and dropPort() between
 * calls of next().
 */
#include "find/scan_plan.h"

#include "find/probe_timing.h"

#include <algorithm>

namespace tc {

ScanPlan::ScanPlan(const ScanScope &scope) : m_scope(scope) {
    // A reversed range counts as empty: 10 to 5 gives -4, raised to 0, so no setting has a station
    // to probe.
    const int range = std::max(0, scope.lastStation - scope.firstStation + 1);
    const bool panelInScope =
        std::count(scope.bauds.begin(), scope.bauds.end(), scope.lastBaud) > 0 &&
        std::count(scope.formats.begin(), scope.formats.end(), scope.lastFormat) > 0;
    const auto ownSetting = [&scope, panelInScope](const QString &port) {
        return panelInScope || scope.stationsOnly.contains(port);
    };
    for (const QString &port : scope.ports) {
        std::vector<ScanSetting> settings;
        if (ownSetting(port))
            settings.push_back({port, scope.lastBaud, scope.lastFormat});
        for (uint32_t baud : scope.bauds)
            for (int format : scope.formats) {
                const ScanSetting s{port, baud, format};
                // Skips the panel's setting, which already leads. With bauds 9600 and 19200,
                // formats 0 and 1 and the panel at 19200/1, the order is 19200/1, 9600/0, 9600/1,
                // 19200/0.
                if (!scope.stationsOnly.contains(port) &&
                    std::find(settings.begin(), settings.end(), s) == settings.end())
                    settings.push_back(s);
            }
        for (const ScanSetting &s : settings)
            m_settings.push_back({s, false, false, std::vector<bool>(static_cast<size_t>(range))});
    }
    m_total = static_cast<int>(m_settings.size()) * range;
    // Goes over all ports before the loop below starts, so each port's likeliest cases come before
    // the first port's sweep.
    for (const QString &port : scope.ports) {
        if (ownSetting(port))
            push(m_stage1, {port, scope.lastBaud, scope.lastFormat}, scope.usedStation, 1);
        if (scope.lastFound && scope.lastFound->setting.port == port)
            push(m_stage1, scope.lastFound->setting, scope.lastFound->station, 1);
    }
    // push() drops repeats: with the panel at station 5, its own setting adds just station 1 here,
    // while another setting adds 1, then 5.
    for (const SettingState &s : m_settings)
        for (int station : {1, scope.usedStation})
            push(m_stage1, s.setting, station, 1);
}

ScanPlan::SettingState *ScanPlan::stateOf(const ScanSetting &setting) {
    for (SettingState &s : m_settings)
        if (s.setting == setting)
            return &s;
    return nullptr;
}

bool ScanPlan::inRange(int station) const {
    return station >= m_scope.firstStation && station <= m_scope.lastStation;
}

void ScanPlan::push(std::deque<Probe> &queue, const ScanSetting &setting, int station, int phase) {
    // The range test has to come before the cast to uint8_t: station 1 less 2 is -1, which would
    // wrap to 255.
    if (!inRange(station) || !stateOf(setting))
        return;
    const Probe p{setting, static_cast<uint8_t>(station), phase};
    const auto same = [&p](const Probe &q) {
        return q.setting == p.setting && q.station == p.station;
    };
    if (std::none_of(queue.begin(), queue.end(), same))
        queue.push_back(p);
}

// Marks the probe made; false when it was made already or its port is dropped.
bool ScanPlan::take(const Probe &probe) {
    SettingState *s = stateOf(probe.setting);
    if (!s || s->dropped)
        return false;
    // A station below the range wraps to a huge index, so the one size test refuses both sides.
    const auto at = static_cast<size_t>(probe.station - m_scope.firstStation);
    if (at >= s->done.size() || s->done[at])
        return false;
    s->done[at] = true;
    ++m_made;
    return true;
}

std::optional<Probe> ScanPlan::next() {
    while (!m_front.empty()) {
        const Probe p = m_front.front();
        m_front.pop_front();
        SettingState *s = stateOf(p.setting);
        // Retries bypass take(), so a dropped port has to be caught here.
        if (!s || s->dropped)
            continue;
        if (p.phase == 0) // a retry: made again whatever was done
            return Probe{p.setting, p.station, 1};
        if (take(p))
            return p;
    }
    while (!m_stage1.empty()) {
        const Probe p = m_stage1.front();
        m_stage1.pop_front();
        if (take(p))
            return p;
    }
    return nextOfStage2();
}

int ScanPlan::rank(const SettingState &s) const {
    if (s.signed_)
        return 0;
    const bool baudSigned =
        std::any_of(m_settings.begin(), m_settings.end(), [&s](const SettingState &o) {
            return o.signed_ && o.setting.port == s.setting.port &&
                   o.setting.baud == s.setting.baud;
        });
    return baudSigned ? 1 : 2;
}

// The first station not yet made on the best-ranked setting that has one; signs seen meanwhile
// change the ranks at once.
std::optional<Probe> ScanPlan::nextOfStage2() {
    for (int r = 0; r <= 2; ++r)
        for (SettingState &s : m_settings) {
            if (s.dropped || rank(s) != r)
                continue;
            const auto it = std::find(s.done.begin(), s.done.end(), false);
            if (it == s.done.end())
                continue;
            // The flag's index is the offset from the first station: index 3 in a range from 10 is
            // station 13.
            const Probe p{s.setting,
                          static_cast<uint8_t>(m_scope.firstStation + (it - s.done.begin())), 2};
            take(p);
            return p;
        }
    return std::nullopt;
}

void ScanPlan::note(const Probe &probe, ProbeVerdict verdict) {
    if (verdict == ProbeVerdict::Garbled || verdict == ProbeVerdict::OtherDevice)
        sign(probe);
}

void ScanPlan::sign(const Probe &probe) {
    SettingState *s = stateOf(probe.setting);
    if (!s)
        return;
    s->signed_ = true;
    // Collected apart and put in front as one block, which keeps their order and places the newest
    // sign ahead of older ones.
    std::deque<Probe> urgent;
    const ScanSetting &at = probe.setting;
    for (int format : m_scope.formats)
        push(urgent, {at.port, at.baud, format}, probe.station, 1);
    // After a sign at station 5 in format 0, with formats 0 and 1 in scope, this adds 4/0, 4/1,
    // 6/0, 6/1, 3/0, 3/1, 7/0, 7/1. The probe's own format leads at each neighbour.
    for (int d : {-1, 1, -2, 2}) {
        push(urgent, at, probe.station + d, 1);
        for (int format : m_scope.formats)
            push(urgent, {at.port, at.baud, format}, probe.station + d, 1);
    }
    m_front.insert(m_front.begin(), urgent.begin(), urgent.end());
}

void ScanPlan::retry(const Probe &probe) {
    m_front.push_front(Probe{probe.setting, probe.station, 0});
}

// Sets flags alone: queued probes stay where they are and next() passes over them, while total()
// still counts them.
void ScanPlan::dropPort(const QString &port) {
    for (SettingState &s : m_settings)
        if (s.setting.port == port)
            s.dropped = true;
}

int ScanPlan::left() const {
    int n = 0;
    for (const SettingState &s : m_settings)
        if (!s.dropped)
            n += static_cast<int>(std::count(s.done.begin(), s.done.end(), false));
    return n;
}

int64_t ScanPlan::silentLeftUs(int64_t allowanceUs) const {
    int64_t us = 0;
    for (const SettingState &s : m_settings)
        if (!s.dropped)
            us += std::count(s.done.begin(), s.done.end(), false) *
                  ProbeWaitFor(s.setting.baud, s.setting.format, allowanceUs).silentUs();
    // A retry's done flag is already set, so the count above misses it; the other entries here are
    // covered by their flags.
    for (const Probe &p : m_front)
        if (p.phase == 0)
            us += ProbeWaitFor(p.setting.baud, p.setting.format, allowanceUs).silentUs();
    return us;
}

// Counts made and dropped probes too, so the value stays the same throughout the scan.
int64_t ScanPlan::floorUs() const {
    int64_t us = 0;
    for (const SettingState &s : m_settings)
        us += static_cast<int64_t>(s.done.size()) * ProbeFloorUs(s.setting.baud, s.setting.format);
    return us;
}

} // namespace tc
