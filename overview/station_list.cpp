/*
 * Loads, saves and extends the operator's list of stations. AddOverviewStation guards the list
 * both when loading and when adding: it lets in addresses within 1..247 and keeps each station
 * listed once, so that an address is enough to find its entry.
 */
#include "overview/station_list.h"

#include <QSettings>
#include <algorithm>

namespace tc {
namespace {

QSettings PanelSettings() {
    return QSettings(QStringLiteral("tcpanel"), QStringLiteral("tcpanel"));
}

} // namespace

OverviewSettings LoadOverviewSettings() {
    QSettings s = PanelSettings();
    OverviewSettings out;
    out.polling = s.value(QStringLiteral("overview/polling"), false).toBool();
    const int n = s.beginReadArray(QStringLiteral("overview/stations"));
    for (int i = 0; i < n; ++i) {
        s.setArrayIndex(i);
        bool ok = false;
        const int station = s.value(QStringLiteral("station")).toInt(&ok);
        // An entry whose station is missing or not a number is skipped; a station stored twice
        // keeps its first place and takes the later name.
        if (ok)
            AddOverviewStation(out.stations, station, s.value(QStringLiteral("name")).toString());
    }
    s.endArray();
    return out;
}

void SaveOverviewSettings(const OverviewSettings &settings) {
    QSettings s = PanelSettings();
    s.setValue(QStringLiteral("overview/polling"), settings.polling);
    // Clears the old array first: after saving two stations over three, the third's keys would
    // otherwise stay behind.
    s.remove(QStringLiteral("overview/stations"));
    s.beginWriteArray(QStringLiteral("overview/stations"),
                      static_cast<int>(settings.stations.size()));
    for (size_t i = 0; i < settings.stations.size(); ++i) {
        s.setArrayIndex(static_cast<int>(i));
        s.setValue(QStringLiteral("station"), settings.stations[i].station);
        s.setValue(QStringLiteral("name"), settings.stations[i].name);
    }
    s.endArray();
}

bool AddOverviewStation(std::vector<OverviewStation> &list, int station, const QString &name) {
    if (station < 1 || station > 247)
        return false;
    const auto it = std::find_if(list.begin(), list.end(), [station](const OverviewStation &s) {
        return s.station == station;
    });
    if (it != list.end())
        it->name = name.trimmed();
    else
        list.push_back({static_cast<uint8_t>(station), name.trimmed()});
    return true;
}

} // namespace tc
