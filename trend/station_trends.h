#pragma once
#include "overview/station_list.h"
#include "trend/trend_history.h"

#include <QObject>
#include <memory>
#include <vector>

namespace tc {

class StationPoller;
struct StationReading;

// The trend of each station of the overview: one TrendHistory per listed station, fed from the
// overview's readings, whether the trend window is open or not.
//
// 1. A sample is taken for each new block 0 reading of a station (its valueReadings grows),
//    stamped with its reply time: PV and SV divided by the decimal point read in the same round
//    just before them (PV 2345 at decimal point 1 is 234.5), OUTL / 10, and the status word,
//    run group and segment of that round. A reading without values (valuesKnown false) gives
//    none.
// 2. Each history keeps the same bound as the panel's own: the last 24 hours (kKeepMs). A
//    station is read at most once a round of the overview, and all other stations together
//    share one job turn of the line, so the other stations together take at most one sample a
//    second (86,400 a day, 48 bytes each: about 4 MB), one station alone as much. The panel's
//    own station, when listed, takes one at each block 0 the panel stores (every 1.5 s).
// 3. The curves break where the station was silent: the first sample after a read it left
//    unanswered is marked gapBefore, and so is a sample that comes more than three of its
//    usual intervals (at least 10 s) after the one before (the overview stopped polling, the
//    port was closed). Its history joins samples by these marks only, not by a fixed time, as
//    with 32 stations a round takes half a minute.
// 4. A station taken off the list loses its history; one added starts an empty one.
class StationTrends : public QObject {
    Q_OBJECT
  public:
    // With n stations listed, a station's round is expected about every n seconds until two of
    // its samples tell (and again after a break) (the line's job turn: one read between two of the
    // panel's, 2 a second).
    static constexpr qint64 kExpectedRoundPerStationMs = 1000;
    static constexpr qint64 kMinJoinMs = 10'000;
    static constexpr int kJoinIntervals = 3;

    using QObject::QObject;

    // Listens to the poller's readings and takes its station list.
    void listenTo(const StationPoller &poller);

    void setStations(const std::vector<OverviewStation> &stations);
    void noteReading(const StationReading &reading);

    // The listed stations, in the overview's order.
    const std::vector<OverviewStation> &stations() const { return m_stations; }
    // The history of a listed station; null for any other.
    const TrendHistory *history(uint8_t station) const;

    // The sample a reading with values gives (1.).
    static TrendSample SampleFromReading(const StationReading &reading);

  signals:
    void stationsChanged();
    void sampleAdded(uint8_t station, const tc::TrendSample &sample);

  private:
    struct Track {
        uint8_t station = 0;
        std::unique_ptr<TrendHistory> history;
        int valueReadings = 0;
        bool missedSince = false; // a read left unanswered since the last sample
        qint64 lastMs = 0;
        qint64 intervalMs = 0; // between its last two samples (0: not yet known)
    };
    Track *track(uint8_t station);

    std::vector<OverviewStation> m_stations;
    std::vector<Track> m_tracks;
};

} // namespace tc
