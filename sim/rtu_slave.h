#pragma once
#include "sim/controller_model.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace sim {

using Bytes = std::vector<uint8_t>;

inline constexpr uint8_t kBroadcastStation = 0;
inline constexpr int kMaxReadCount = 125;   // the Modbus standard's limit for function 03
inline constexpr size_t kRequestLength = 8; // both functions: station, fn, 2 + 2 data bytes, CRC

// Exception codes of the Modbus standard that this slave replies with.
enum class ExceptionCode : uint8_t {
    IllegalFunction = 1,
    IllegalAddress = 2,
    IllegalValue = 3,
    Busy = 6
};

// What became of one request.
enum class RequestOutcome {
    Answered,     // normal reply
    Exception,    // exception reply
    Broadcast,    // station 0: a write was applied, nothing is sent back
    OtherStation, // for another station: ignored
    BadFrame,     // too short or bad CRC: ignored, as a real slave does
};

// Modbus RTU slave logic on whole frames, without I/O: one request in, at most one reply out.
// Serves Read Holding Registers (03) for any start and count 1..125 inside the model's
// registers and Write Single Register (06), answered with the request's echo.
class RtuSlave {
  public:
    RtuSlave(ControllerModel &model, uint8_t station);

    void setStation(uint8_t station) { m_station = station; }
    uint8_t station() const { return m_station; }

    std::optional<Bytes> handle(const Bytes &request);
    std::optional<Bytes> handle(const uint8_t *request, size_t length);
    RequestOutcome lastOutcome() const { return m_lastOutcome; }

    // A reply frame closed with its CRC (low-order byte of the CRC register first).
    static Bytes Close(Bytes frame);
    static Bytes ExceptionReply(uint8_t station, uint8_t function, ExceptionCode code);

  private:
    std::optional<Bytes> answer(const uint8_t *request, size_t length);
    Bytes readReply(uint8_t station, int first, int count) const;

    ControllerModel &m_model;
    uint8_t m_station;
    RequestOutcome m_lastOutcome = RequestOutcome::BadFrame;
};

} // namespace sim
