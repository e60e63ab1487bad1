#pragma once
#include "sim/controller_model.h"
#include "sim/fault_settings.h"
#include "sim/rtu_slave.h"

#include <random>
#include <string>
#include <vector>

namespace sim {

// One write to the line: sent delayMs after the previous chunk (the first one after the
// request was framed).
struct TimedChunk {
    int delayMs = 0;
    Bytes bytes;
};

// Turns a sound reply into what a faulty controller would put on the line, with a seeded PRNG
// so that a run can be repeated.
class FaultInjector {
  public:
    explicit FaultInjector(uint32_t seed = 1) : m_rng(seed) {}
    void reseed(uint32_t seed) { m_rng.seed(seed); }

    // request: the request being answered; reply: the slave's answer. settings.corruptNext is
    // counted down. elapsedSeconds (since serving began) places the scheduled outage. note
    // receives a short description of what was done ("late 812 ms", "truncated" ...).
    std::vector<TimedChunk> shape(const Bytes &request, Bytes reply, FaultSettings &settings,
                                  double elapsedSeconds, std::string *note);

    // Moves random walkable registers to random values in their ranges, on average
    // perSecond changes a second.
    void walk(ControllerModel &model, double dtSeconds, double perSecond);

  private:
    std::vector<TimedChunk> shapeReply(const Bytes &request, Bytes reply, FaultSettings &settings,
                                       double elapsedSeconds, std::string *note);
    enum class MixHit { None, FlipBit, Truncate, Silence, Late, Duplicate, WrongStation };
    MixHit drawMix(const FaultMix &mix);
    void flipBit(Bytes &reply);
    Bytes garbage(int count);
    int between(int low, int high);

    std::mt19937 m_rng;
    double m_walkDebt = 0;
};

bool InOutage(const FaultSettings &settings, double elapsedSeconds);

// Whether the device is pulled at elapsedSeconds since tcsim started: with 5 s every 120 s,
// from 115 s to 120 s, from 235 s to 240 s and so on.
bool DeviceUnplugged(const FaultSettings &settings, double elapsedSeconds);

} // namespace sim
