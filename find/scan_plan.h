#pragma once
#include "find/probe_verdict.h"

#include <QString>
#include <QStringList>
#include <cstdint>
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

// What the operator chose to scan.
struct ScanScope {
    QStringList ports;
    std::vector<uint32_t> bauds;
    std::vector<int> formats; // indexes into kLineFormats
    int firstStation = 1;
    int lastStation = 247;
    // The panel's setting and station when the scan began: tried first.
    uint32_t lastBaud = 9600;
    int lastFormat = 0;
    int usedStation = 1;
};

struct Probe {
    ScanSetting setting;
    uint8_t station = 1;
    int phase = 1;
};

// The order of a scan, which finds a controller fast:
// 1. On every port, every line setting (the panel's own first, then the lists' order) gets a
//    probe of station 1 and one of the last used station (those within the range).
// 2. Then the station sweep, setting by setting: first the settings of a baud rate that gave
//    bytes without a sound frame on that port (something is there at a wrong format: its
//    formats are the ones to try), then the settings where another device answered, then
//    the rest in the order of phase 1. A station probed in phase 1 is not probed again.
// A port that cannot be opened is dropped with all its probes.
class ScanPlan {
  public:
    explicit ScanPlan(const ScanScope &scope);

    // The next probe, none at the end. The first call of phase 2 orders its settings by what
    // phase 1 found.
    std::optional<Probe> next();
    void note(const Probe &probe, ProbeVerdict verdict);
    // The port could not be opened: its probes are dropped.
    void dropPort(const QString &port);

    // Probes in all, including dropped ones, and those still to come.
    int total() const { return m_total; }
    int left() const;
    // The probes still to come, by baud rate (for the time left): phase 2 is counted in its
    // phase-1 order.
    std::vector<uint32_t> leftBauds() const;
    // The longest the probes still to come can take, nobody answering (ProbeWorstUs each).
    int64_t worstLeftUs(double timeoutScale = 1.0) const;

  private:
    struct SettingState {
        ScanSetting setting;
        int order = 0;
        bool garbled = false;
        bool otherDevice = false;
    };

    void startPhase2();
    std::vector<uint8_t> phase1Stations() const;

    ScanScope m_scope;
    std::vector<SettingState> m_settings;
    std::vector<Probe> m_queue; // in order, from m_at
    size_t m_at = 0;
    bool m_phase2 = false;
    int m_total = 0;
    QStringList m_dropped;
};

} // namespace tc
