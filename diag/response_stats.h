#pragma once
#include <array>
#include <cstdint>
#include <vector>

namespace tc {

// Min, mean, 95th percentile and max of response times, in microseconds. The percentile is
// the nearest rank: the smallest time that at least 95 % of the samples do not exceed
// (of 100 samples the 95th smallest, of 10 samples the largest).
struct ResponseSummary {
    int count = 0;
    int64_t minUs = 0;
    int64_t meanUs = 0;
    int64_t p95Us = 0;
    int64_t maxUs = 0;
};

// Response times over the last 100 answers and since the port opened. The last 100 are kept
// as they are; the figures since the port opened keep a count, sum, min, max and a histogram
// of 1 ms bins up to 10 s, so a port open for weeks costs the same 80 kB as one open for a
// minute. Its percentile is the millisecond at or below the exact one (95.4 ms gives 95 ms),
// kept within the smallest and largest time seen; times of 10 s and more share the last bin.
class ResponseTimeStats {
  public:
    static constexpr int kRecent = 100;
    static constexpr int kBinUs = 1000;
    static constexpr int kBins = 10'000; // a last bin collects every time from 10 s on

    void add(int64_t us);
    // The port opened: the figures since open start afresh; the last 100 stay.
    void restartSinceOpen();
    void reset();

    ResponseSummary recent() const;
    ResponseSummary sinceOpen() const;

  private:
    std::array<int64_t, kRecent> m_recent{};
    int m_recentCount = 0;
    int m_recentNext = 0;

    std::vector<uint32_t> m_bins; // kBins + 1 once the first time is added
    int64_t m_count = 0;
    int64_t m_sumUs = 0;
    int64_t m_minUs = 0;
    int64_t m_maxUs = 0;
};

} // namespace tc
