/*
 * Holds the trend's samples as one time-ordered sequence made of a loaded part and a live part.
 * AddSample keeps the live part in order and LoadSamples ends the loaded part before the live one
 * begins; the binary search in lowerIndex, and nearest on top of it, depend on that order.
 */
#include "trend/trend_history.h"

#include <algorithm>

namespace tc {

void TrendHistory::AddSample(const TrendSample &sample) {
    while (!m_live.empty() && m_live.back().wallMs > sample.wallMs)
        m_live.pop_back();
    m_live.push_back(sample);
    const qint64 oldest = sample.wallMs - kKeepMs;
    // Needs no empty check: the sample just pushed is newer than its own limit, so the loop stops
    // there at the latest.
    while (m_live.front().wallMs < oldest)
        m_live.pop_front();
    emit sampleAdded(sample);
}

void TrendHistory::LoadSamples(std::vector<TrendSample> samples) {
    const auto earlier = [](const TrendSample &a, const TrendSample &b) {
        return a.wallMs < b.wallMs;
    };
    std::stable_sort(samples.begin(), samples.end(), earlier);
    if (!m_live.empty()) {
        TrendSample liveStart;
        liveStart.wallMs = m_live.front().wallMs;
        // A row stamped exactly like the first live sample goes too: with live samples from 5000,
        // a row at 4999 stays and one at 5000 is dropped.
        samples.erase(std::lower_bound(samples.begin(), samples.end(), liveStart, earlier),
                      samples.end());
    }
    m_loaded.assign(samples.begin(), samples.end());
    emit samplesLoaded();
}

size_t TrendHistory::lowerIndex(qint64 ms) const {
    size_t low = 0;
    size_t high = size();
    while (low < high) {
        const size_t mid = low + (high - low) / 2;
        if (at(mid).wallMs < ms)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

const TrendSample *TrendHistory::nearest(qint64 ms) const {
    if (size() == 0)
        return nullptr;
    const size_t after = lowerIndex(ms);
    if (after == size())
        return &at(after - 1);
    if (after == 0)
        return &at(0);
    const TrendSample &a = at(after - 1);
    const TrendSample &b = at(after);
    // A tie goes to the earlier sample: between 1000 and 2000, 1500 gives the one at 1000.
    return ms - a.wallMs <= b.wallMs - ms ? &a : &b;
}

// No sample while the controller's decimal point is unread: a value ten times too large would
// draw a spike and stretch the axis.
void TrendHistory::blockStored(const tc::BlockStoredEvent &event) {
    if (event.block == 0 && event.decimalPointKnown)
        AddSample(SampleFromImage(event.wallMs, event.image));
}

} // namespace tc

#include "moc_trend_history.cpp"
