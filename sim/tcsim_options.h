#pragma once
#include "sim/fault_settings.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

inline constexpr const char *kDefaultLinkPath = "/tmp/tcsim/ttyTC0";

// What the tcsim command line selects.
struct TcsimOptions {
    std::string linkPath = kDefaultLinkPath; // pty mode: where the slave side is linked
    std::string device;                      // serial device mode when not empty
    uint32_t baud = 9600;
    std::string format = "8_N_2"; // 8_N_2, 8_E_1 or 8_O_1
    uint8_t station = 1;
    // More controllers on the same line, each with registers and a program of its own.
    std::vector<uint8_t> moreStations;
    // Compare the master's baud rate and stop bits on the pseudo-terminal with baud/format
    // and answer as a real line would (see LineSide); otherFormat: take the master's parity
    // as other than ours, which a pseudo-terminal cannot show.
    bool lineModel = false;
    bool otherFormat = false;
    // Answer at the line's own pace: each reply goes out when its last byte would have
    // arrived on a real wire (11 bits a character at baud) after turnaroundMs.
    bool realTiming = false;
    int turnaroundMs = 5;
    uint32_t seed = 1;
    double timeScale = 10;
    int programEnd = 0; // the program ends after this segment (1..8); 0: it runs again
    double noise = -1;  // below 0: the model's default
    int tickMs = 100;
    std::string wireLogPath;
    std::string historyLogPath;
    FaultSettings faults;
    bool help = false;
};

// Parses the arguments after the program name. Options take "--name value" or
// "--name=value"; switches take "--name" or "--name=on|off". False with a message on error.
bool ParseTcsimOptions(const std::vector<std::string> &args, TcsimOptions &options,
                       std::string *error);

// One fault option, by the command line's name without the dashes ("late", "600-1500"), as
// tcsim also reads them from its standard input while it runs. "clear" resets every fault.
bool ApplyFaultOption(const std::string &name, const std::string &value, bool hasValue,
                      FaultSettings &faults, std::string *error);

// A control line from standard input: "late 600-1500", "--silent", "silent off", "clear".
bool ApplyControlLine(const std::string &line, FaultSettings &faults, std::string *error);

std::string TcsimUsage();

} // namespace sim
