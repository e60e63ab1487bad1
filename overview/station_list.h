#pragma once
#include <QString>
#include <cstdint>
#include <vector>

namespace tc {

// One controller of the overview: its station address and the name the operator gave it
// ("炉 2"; may be empty).
struct OverviewStation {
    uint8_t station = 1;
    QString name;

    bool operator==(const OverviewStation &o) const {
        return station == o.station && name == o.name;
    }
};

// The overview's settings: the stations in the order the operator listed them, and whether
// they are polled. Kept in the panel's settings, so that the overview keeps reading (and the
// services keep hearing of it) with its window closed, and after a restart.
struct OverviewSettings {
    std::vector<OverviewStation> stations;
    bool polling = false;
};

OverviewSettings LoadOverviewSettings();
void SaveOverviewSettings(const OverviewSettings &settings);

// Adds station (1..247) at the end, or renames it when it is listed already. False for an
// address outside 1..247.
bool AddOverviewStation(std::vector<OverviewStation> &list, int station, const QString &name);

} // namespace tc
