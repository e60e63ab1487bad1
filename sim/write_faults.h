#pragma once
#include "sim/controller_model.h"
#include "sim/fault_settings.h"
#include "sim/rtu_slave.h"

namespace sim {

// Faults that act on a write before or after the controller stores it, unlike the reply
// faults of FaultInjector that only shape what goes back on the line.

// Whether frame is a sound write to station that is to be refused as busy; counts
// busyWrites down when it is.
bool TakeBusyWrite(const Bytes &frame, uint8_t station, FaultSettings &faults);

// After a write was stored: a value above clampMax at clampRegister is stored as clampMax.
void ClampWrite(const Bytes &frame, const FaultSettings &faults, ControllerModel &model);

} // namespace sim
