/*
 * Collects response times in two forms: a ring of recent samples, from which recent() computes
 * exact figures, and running totals with a histogram, from which sinceOpen() estimates the
 * percentile. add() feeds both, while restartSinceOpen() clears only the second.
 */
#include "diag/response_stats.h"

#include <algorithm>

namespace tc {
namespace {

// The nearest rank of the 95th percentile among n samples: ceil(0.95 n), from 1.
int64_t P95Rank(int64_t n) { return (95 * n + 99) / 100; }

} // namespace

void ResponseTimeStats::add(int64_t us) {
    us = std::max<int64_t>(us, 0);
    m_recent[static_cast<size_t>(m_recentNext)] = us;
    m_recentNext = (m_recentNext + 1) % kRecent;
    m_recentCount = std::min(m_recentCount + 1, kRecent);

    if (m_bins.empty())
        m_bins.assign(kBins + 1, 0);
    // 95,400 us falls into bin 95; 12 s would be bin 12,000 and is capped to the last one, 10,000.
    ++m_bins[static_cast<size_t>(std::min<int64_t>(us / kBinUs, kBins))];
    // While m_count is 0 the stored 0 is not a sample, so the count may be raised only after both
    // comparisons.
    m_minUs = m_count == 0 ? us : std::min(m_minUs, us);
    m_maxUs = m_count == 0 ? us : std::max(m_maxUs, us);
    m_sumUs += us;
    ++m_count;
}

void ResponseTimeStats::restartSinceOpen() {
    std::fill(m_bins.begin(), m_bins.end(), 0);
    m_count = 0;
    m_sumUs = 0;
    m_minUs = 0;
    m_maxUs = 0;
}

void ResponseTimeStats::reset() {
    restartSinceOpen();
    // The old samples stay in the array, but with a count of 0 they are not read.
    m_recentCount = 0;
    m_recentNext = 0;
}

ResponseSummary ResponseTimeStats::recent() const {
    ResponseSummary s;
    if (m_recentCount == 0)
        return s;
    std::array<int64_t, kRecent> sorted{};
    // Until the ring is full, its samples occupy the slots from 0 up, so the first m_recentCount
    // are the valid ones; sorting makes their age irrelevant.
    std::copy_n(m_recent.begin(), m_recentCount, sorted.begin());
    std::sort(sorted.begin(), sorted.begin() + m_recentCount);
    int64_t sum = 0;
    for (int i = 0; i < m_recentCount; ++i)
        sum += sorted[static_cast<size_t>(i)];
    s.count = m_recentCount;
    s.minUs = sorted[0];
    s.maxUs = sorted[static_cast<size_t>(m_recentCount - 1)];
    s.meanUs = sum / m_recentCount;
    s.p95Us = sorted[static_cast<size_t>(P95Rank(m_recentCount) - 1)];
    return s;
}

ResponseSummary ResponseTimeStats::sinceOpen() const {
    ResponseSummary s;
    if (m_count == 0)
        return s;
    s.count = static_cast<int>(std::min<int64_t>(m_count, INT32_MAX));
    s.minUs = m_minUs;
    s.maxUs = m_maxUs;
    s.meanUs = m_sumUs / m_count;
    const int64_t rank = P95Rank(m_count);
    int64_t seen = 0;
    for (size_t bin = 0; bin < m_bins.size(); ++bin) {
        seen += m_bins[bin];
        if (seen >= rank) {
            const int64_t lowerEdge = static_cast<int64_t>(bin) * kBinUs;
            // A lone sample of 95,400 us has the lower edge 95,000, which the clamp raises to
            // 95,400.
            s.p95Us = std::clamp(lowerEdge, m_minUs, m_maxUs);
            break;
        }
    }
    return s;
}

} // namespace tc
