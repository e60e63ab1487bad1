#pragma once
#include "core/panel_events.h"
#include "trend/trend_sample.h"

#include <QObject>
#include <deque>
#include <vector>

namespace tc {

// The samples the trend draws, oldest first: a day loaded from a record file, then the live
// samples of the last 24 hours. The two parts never overlap in time: a loaded day keeps only
// its rows earlier than the first live sample, so one time-ordered sequence indexes both
// (index 0 .. loadedCount()-1 the loaded rows, then the live ones).
class TrendHistory : public QObject {
    Q_OBJECT
  public:
    static constexpr qint64 kKeepMs = 24LL * 3600 * 1000;
    // The panel's block 0 comes every 1.5 s while the line is good; a longer silence than this
    // is a break in the curves (communication lost, panel closed) rather than a slow slope.
    static constexpr double kGapSeconds = 10.0;

    using QObject::QObject;

    // A live sample. Samples more than 24 h older than it are dropped. A sample earlier than
    // the newest (the wall clock was set back) drops the live samples after it, so that the
    // sequence stays in time order.
    void AddSample(const TrendSample &sample);
    // The rows of an opened record file, in any order; they replace the previous file's.
    void LoadSamples(std::vector<TrendSample> samples);

    size_t size() const { return m_loaded.size() + m_live.size(); }
    size_t loadedCount() const { return m_loaded.size(); }
    const TrendSample &at(size_t index) const {
        return index < m_loaded.size() ? m_loaded[index] : m_live[index - m_loaded.size()];
    }
    const std::deque<TrendSample> &loaded() const { return m_loaded; }
    const std::deque<TrendSample> &live() const { return m_live; }
    // Two samples further apart than this are not joined by the curves (0: only samples marked
    // gapBefore start a new line).
    double gapSeconds() const { return m_gapSeconds; }
    void setGapSeconds(double seconds) { m_gapSeconds = seconds; }

    // The index of the first sample at or after ms (size() when there is none).
    size_t lowerIndex(qint64 ms) const;
    // The sample nearest to ms, or null when there are none.
    const TrendSample *nearest(qint64 ms) const;

  public slots:
    // Every stored block 0 is a sample, stamped with the moment it was stored.
    void blockStored(const tc::BlockStoredEvent &event);

  signals:
    void sampleAdded(const tc::TrendSample &sample);
    void samplesLoaded();

  private:
    std::deque<TrendSample> m_loaded;
    std::deque<TrendSample> m_live;
    double m_gapSeconds = kGapSeconds;
};

} // namespace tc
