/*
 * Turns the overview's readings into one history of samples per listed station. A change reported
 * by the poller first brings the station list up to date, then goes to noteReading(), which drops
 * repeats, decides whether the curve breaks before the new sample and stores it. A track carries
 * what that decision needs from one reading to the next.
 */
#include "trend/station_trends.h"

#include "overview/station_poller.h"
#include "trend/trend_sample.h"

#include <algorithm>

namespace tc {

void StationTrends::listenTo(const StationPoller &poller) {
    const auto changed = [this, &poller](int index) {
        const std::vector<StationReading> &readings = poller.readings();
        std::vector<OverviewStation> ids;
        for (const StationReading &r : readings)
            ids.push_back(r.id);
        if (ids != m_stations)
            setStations(ids);
        if (index >= 0 && static_cast<size_t>(index) < readings.size())
            noteReading(readings[static_cast<size_t>(index)]);
    };
    connect(&poller, &StationPoller::readingChanged, this, changed);
    // Index -1 takes over the list without noting a reading.
    changed(-1);
}

void StationTrends::setStations(const std::vector<OverviewStation> &stations) {
    std::vector<Track> tracks;
    for (const OverviewStation &s : stations) {
        Track t;
        // A track already moved from has no history and track() passes it over, so a station
        // listed twice gets a fresh track the second time.
        if (Track *was = track(s.station)) {
            t = std::move(*was);
        } else {
            t.station = s.station;
            t.history = std::make_unique<TrendHistory>();
            t.history->setGapSeconds(0); // joined by the marks of 3. only
        }
        tracks.push_back(std::move(t));
    }
    // Histories of stations taken off the list are destroyed here, before stationsChanged; those
    // kept stay at their address, so pointers from history() to them still hold.
    m_tracks = std::move(tracks);
    m_stations = stations;
    emit stationsChanged();
}

StationTrends::Track *StationTrends::track(uint8_t station) {
    for (Track &t : m_tracks)
        if (t.station == station && t.history)
            return &t;
    return nullptr;
}

const TrendHistory *StationTrends::history(uint8_t station) const {
    for (const Track &t : m_tracks)
        if (t.station == station)
            return t.history.get();
    return nullptr;
}

TrendSample StationTrends::SampleFromReading(const StationReading &r) {
    // Scaled as the panel's own samples are, with the decimal point of the reading's round.
    return SampleFromImage(r.lastReplyMs, r.image());
}

void StationTrends::noteReading(const StationReading &r) {
    Track *t = track(r.id.station);
    if (!t)
        return;
    // Remembered until the next sample is stored, as the mark belongs to that one.
    if (r.missedInARow > 0)
        t->missedSince = true;
    if (!r.valuesKnown || r.valueReadings == t->valueReadings)
        return;
    t->valueReadings = r.valueReadings;
    TrendSample sample = SampleFromReading(r);
    const bool first = t->history->live().empty();
    if (!first) {
        // While no interval is known, 5 stations count as 5000 ms, which joins samples up to 15 s
        // apart; 2 stations would give 6 s, so the minimum of 10 s holds.
        const qint64 usual =
            t->intervalMs > 0 ? t->intervalMs
                              : kExpectedRoundPerStationMs * static_cast<qint64>(m_stations.size());
        const qint64 since = sample.wallMs - t->lastMs;
        sample.gapBefore = t->missedSince || since > std::max(kMinJoinMs, kJoinIntervals * usual);
        // After a break the usual interval is learnt again: the list may have grown meanwhile.
        t->intervalMs = sample.gapBefore ? 0 : since;
    }
    t->missedSince = false;
    t->lastMs = sample.wallMs;
    t->history->AddSample(sample);
    emit sampleAdded(r.id.station, sample);
}

} // namespace tc

#include "moc_station_trends.cpp"
