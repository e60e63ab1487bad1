#pragma once
#include "find/probe_verdict.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace tc {

// One line setting of one port: a baud rate and an item of the format list (kLineFormats).
struct ScanSetting {
    QString port;
    uint32_t baud = 9600;
    int format = 0;

    bool operator==(const ScanSetting &o) const {
        return port == o.port && baud == o.baud && format == o.format;
    }
};

// A setting and station where a controller was found before.
struct ScanFind {
    ScanSetting setting;
    int station = 1;
};

// What the operator chose to scan.
struct ScanScope {
    QStringList ports;
    // Those of the ports scanned at the panel's setting alone, for stations only: a network
    // address whose device server keeps the line settings of its own (tcp://, mbtcp://).
    QStringList stationsOnly;
    std::vector<uint32_t> bauds;
    std::vector<int> formats; // indexes into kLineFormats
    int firstStation = 1;
    int lastStation = 247;
    // The panel's setting and station when the scan began: tried first.
    uint32_t lastBaud = 9600;
    int lastFormat = 0;
    int usedStation = 1;
    // Where the last scan found a controller: tried next.
    std::optional<ScanFind> lastFound;
};

struct Probe {
    ScanSetting setting;
    uint8_t station = 1;
    int phase = 1;
};

// The order of a scan, which finds the usual cases first:
// 1. Stage 1: on every port the panel's own setting and station, then the last find (when in
//    the scope); then station 1 and the last used station on every line setting (the panel's
//    own setting first, then the lists' order).
// 2. Any sign of a device at a setting (bytes without a sound frame, another device's frame,
//    an exception, a late answer: note() or sign()) moves to the front the same station at
//    that baud's other formats, then its neighbours (two on each side) at that baud's formats.
// 3. Stage 2: every station of the range on the settings that showed signs first, then those
//    of a baud rate that showed signs, then the rest in stage 1's order. A probe is made once
//    (retry() asks for one again).
// A port of stationsOnly has the panel's setting alone, whatever the lists hold.
// A port that cannot be used is dropped with all its probes.
class ScanPlan {
  public:
    explicit ScanPlan(const ScanScope &scope);

    // The next probe, none at the end.
    std::optional<Probe> next();
    void note(const Probe &probe, ProbeVerdict verdict);
    // A sign of a device at the probe's setting and station that no verdict carries (a late
    // answer).
    void sign(const Probe &probe);
    // Makes the probe again, next.
    void retry(const Probe &probe);
    // The port could not be used: its probes are dropped.
    void dropPort(const QString &port);

    // Probes in all (every station of the range on every setting), made, and still to come.
    int total() const { return m_total; }
    int made() const { return m_made; }
    int left() const;
    // The longest the probes still to come can take, nobody answering, at the allowance.
    int64_t silentLeftUs(int64_t allowanceUs) const;
    // The line's floor of the whole plan: every probe's wire time and the floor allowance.
    int64_t floorUs() const;

  private:
    struct SettingState {
        ScanSetting setting;
        bool signed_ = false;
        bool dropped = false;
        std::vector<bool> done; // by station - firstStation
    };

    SettingState *stateOf(const ScanSetting &setting);
    bool inRange(int station) const;
    bool take(const Probe &probe);
    void push(std::deque<Probe> &queue, const ScanSetting &setting, int station, int phase);
    std::optional<Probe> nextOfStage2();
    int rank(const SettingState &s) const;

    ScanScope m_scope;
    std::vector<SettingState> m_settings; // in stage 1's order
    std::deque<Probe> m_front;            // signs' probes and retries
    std::deque<Probe> m_stage1;
    int m_total = 0;
    int m_made = 0;
};

} // namespace tc
