#pragma once
#include "sim/registers.h"

#include <array>
#include <cstdint>
#include <random>

namespace sim {

// The controller behind the simulated line: its 64 holding registers and a live process.
//
// Process: PV follows its target with a first-order lag (time constant kProcessTauSeconds of
// real time) plus a little seeded measurement noise. In automatic mode the target is SV (held
// down to what the output limit can reach); TURN switches to manual, where the output level is
// frozen (or set by writing register 2) and PV heads for what that output sustains.
//
// Program: RUN starts the eight segments at segment 1. Segment n ramps SV from where it stood
// to S n over T n minutes (two decimals: 150 = 1.50 min) of program time, with the output limited
// to O n (one decimal). Program time runs timeScale() times faster than real time (default 10,
// so a 1.00 min segment lasts 6 s). After segment 8 the program starts again at segment 1 and
// RunGroup, the pass number, goes up by one. UP and DOWN move to the next or previous segment,
// STOP ends the program. While a program runs, the PRO lamp is lit and RunGroup/RunSegment
// show its pass and segment; when stopped both read 0.
//
// Values are raw register units throughout; with the default decimal point 1 they are tenths
// of a degree (PV 250 = 25.0).
class ControllerModel {
  public:
    static constexpr double kProcessTauSeconds = 8.0;
    static constexpr double kAmbient = 250.0;
    static constexpr double kFullOutputRise = 4000.0; // PV rise at 100 % output, held long
    static constexpr double kAutotuneSeconds = 15.0;
    static constexpr double kDefaultTimeScale = 10.0;
    static constexpr double kDefaultNoise = 0.6; // standard deviation, raw units

    explicit ControllerModel(uint32_t seed = 1);

    // Back to the power-on state (registers, process, program) with the PRNG reseeded.
    void reset(uint32_t seed);

    uint16_t value(int address) const;
    const std::array<uint16_t, kRegisterCount> &registers() const { return m_regs; }

    // A Write Single Register from the line: the value is stored; the command register runs
    // the command bits it holds (and then reads back 0). False for an address outside 0..63.
    bool write(int address, uint16_t value);

    // Sets a register directly, as a test or the random walk does: no command runs. PV, SV,
    // the output level and AT take effect in the process like a write.
    bool set(int address, uint16_t value);

    void runCommand(uint16_t bits);

    // Advances the process and the program by dtSeconds of real time.
    void step(double dtSeconds);

    void setTimeScale(double scale) { m_timeScale = scale > 0 ? scale : kDefaultTimeScale; }
    double timeScale() const { return m_timeScale; }
    void setNoise(double sigma) { m_noise = sigma >= 0 ? sigma : 0; }
    // The program ends after segment n (1..8) instead of starting again at segment 1: PRO
    // dark, RunGroup and RunSegment 0, SV held at S n, as STOP leaves it. 0 (the default): the
    // program runs its eight segments again and again.
    void setProgramEnd(int n) { m_programEnd = n >= 1 && n <= reg::kSegmentCount ? n : 0; }
    int programEnd() const { return m_programEnd; }
    double noise() const { return m_noise; }

    // Error bits forced into StatusWord on top of the ones the process raises.
    void setForcedStatusBits(uint16_t bits);
    uint16_t forcedStatusBits() const { return m_forcedBits; }

    bool programRunning() const { return m_running; }
    bool manual() const { return m_manual; }
    double processValue() const { return m_pv; }

  private:
    int16_t s(int address) const {
        return static_cast<int16_t>(m_regs[static_cast<size_t>(address)]);
    }
    void put(int address, int value);
    void enterSegment(int n);
    double segmentSeconds(int n) const;
    void advanceProgram(double programSeconds);
    double outputLimit() const;
    void refresh(double noiseSample);
    uint16_t alarmBits(int pv) const;

    std::array<uint16_t, kRegisterCount> m_regs{};
    std::mt19937 m_rng;
    double m_pv = kAmbient;
    double m_output = 0;
    double m_lastNoise = 0;
    double m_timeScale = kDefaultTimeScale;
    double m_noise = kDefaultNoise;
    double m_autotuneLeft = 0;
    uint16_t m_forcedBits = 0;
    bool m_running = false;
    bool m_manual = false;
    int m_segment = 0;
    int m_programEnd = 0;
    double m_segmentElapsed = 0; // program seconds
    double m_segmentStartSv = 0;
};

} // namespace sim
