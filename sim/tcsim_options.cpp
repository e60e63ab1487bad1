/*
 * Turns text into simulator settings, both from the command line at start and from control lines
 * while the simulator runs. ParseTcsimOptions handles the options of the process, line and logs
 * itself and passes the other names to ApplyFaultOption, which ApplyControlLine calls too, so a
 * fault is spelled and checked alike in both places. The small parsers at the top accept a text
 * only as a whole and report through their result; the callers add the range checks and the
 * message. Nothing is kept between calls: results go into the structures the caller passes in.
 */
#include "sim/tcsim_options.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

namespace sim {
namespace {

// strtod stops at the first character it cannot use, and unless that is the terminator the text is
// refused, so "1.5x" fails. An empty text needs its own test because parsing would stop at the
// terminator there too. out may have changed even when the result is false.
bool ParseNumber(const std::string &text, double &out) {
    if (text.empty())
        return false;
    char *end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return *end == '\0';
}

bool ParseInt(const std::string &text, long &out) {
    if (text.empty())
        return false;
    char *end = nullptr;
    // Base 0 also reads a leading zero as octal: 0x21 gives 33 and 010 gives 8.
    out = std::strtol(text.c_str(), &end, 0); // 0x.. accepted for bit masks
    return *end == '\0';
}

// "2,3,5": station addresses 1..247, each once.
bool ParseStationList(const std::string &text, std::vector<uint8_t> &out) {
    // The list is built apart and moved to out at the end, so a refused text leaves the earlier
    // stations in place.
    std::vector<uint8_t> list;
    size_t at = 0;
    while (at <= text.size()) {
        // The last item has no comma after it; min() turns npos into the end of the text so that
        // it is cut like the others.
        const size_t comma = std::min(text.find(',', at), text.size());
        long n = 0;
        if (!ParseInt(text.substr(at, comma - at), n) || n < 1 || n > 247)
            return false;
        if (std::find(list.begin(), list.end(), n) != list.end())
            return false;
        list.push_back(static_cast<uint8_t>(n));
        // For "2,3" this goes from 0 to 2 to 4, past the length 3, and the loop ends. For "2," it
        // reaches 2, equal to the length, so one more pass finds an empty item and refuses the
        // list.
        at = comma + 1;
    }
    out = std::move(list);
    return true;
}

// A switch named without a value means on. A value that is given has to be one of the six words,
// and out keeps its old state otherwise.
bool ParseSwitch(const std::string &value, bool hasValue, bool &out) {
    if (!hasValue || value == "on" || value == "1" || value == "true") {
        out = true;
        return true;
    }
    if (value == "off" || value == "0" || value == "false") {
        out = false;
        return true;
    }
    return false;
}

// "A:B" or "A-B" into two numbers; a lone "A" gives A twice.
bool ParsePair(const std::string &text, char separator, double &a, double &b) {
    // Only the first separator splits. With '-' as the separator a leading minus leaves an empty
    // first half, which ParseNumber refuses; with ':' a negative number such as "-1:5" can be
    // read.
    const auto at = text.find(separator);
    if (at == std::string::npos) {
        if (!ParseNumber(text, a))
            return false;
        b = a;
        return true;
    }
    return ParseNumber(text.substr(0, at), a) && ParseNumber(text.substr(at + 1), b);
}

// The text describes the whole mix, not a change to it: after "flip=0.1" the other faults have
// their FaultMix defaults, whatever was set before. A refused text leaves mix as it was.
bool ParseMix(const std::string &text, FaultMix &mix) {
    if (text == "soak") {
        mix = FaultMix::Soak();
        return true;
    }
    if (text == "off") {
        mix = FaultMix{};
        return true;
    }
    FaultMix parsed;
    std::stringstream items(text);
    std::string item;
    while (std::getline(items, item, ',')) {
        const auto eq = item.find('=');
        double p = 0;
        // The test for a missing '=' has to come first: npos + 1 wraps to 0, and a bare "0.5"
        // would then be read as a probability. Each probability is checked alone, not their sum.
        if (eq == std::string::npos || !ParseNumber(item.substr(eq + 1), p) || p < 0 || p > 1)
            return false;
        const std::string key = item.substr(0, eq);
        if (key == "flip")
            parsed.flipBit = p;
        else if (key == "truncate")
            parsed.truncate = p;
        else if (key == "silence")
            parsed.silence = p;
        else if (key == "late")
            parsed.late = p;
        else if (key == "duplicate")
            parsed.duplicate = p;
        else if (key == "station")
            parsed.wrongStation = p;
        else
            return false;
    }
    mix = parsed;
    return true;
}

bool ParseGarbage(const std::string &text, FaultSettings &f) {
    const auto colon = text.find(':');
    // Without a colon this takes the whole text. "before:16" gives the place "before" and 16
    // bytes, while "before" alone keeps the byte count already set.
    const std::string where = text.substr(0, colon);
    if (colon != std::string::npos) {
        long n = 0;
        if (!ParseInt(text.substr(colon + 1), n) || n < 1 || n > 4096)
            return false;
        f.garbageBytes = static_cast<int>(n);
    }
    if (where == "instead")
        f.garbage = GarbagePlacement::Instead;
    else if (where == "before")
        f.garbage = GarbagePlacement::Before;
    else if (where == "after")
        f.garbage = GarbagePlacement::After;
    else if (where == "off")
        f.garbage = GarbagePlacement::None;
    else
        return false;
    return true;
}

// Fault options that are switches.
struct SwitchOption {
    const char *name;
    // A pointer to member, so one loop in ApplyFaultOption can set whichever field the table
    // names. A new plain switch needs only its field and a row in the table.
    bool FaultSettings::*field;
};
constexpr SwitchOption kSwitches[] = {
    {"silent",           &FaultSettings::silent        },
    {"no-echo",          &FaultSettings::noWriteEcho   },
    {"wrong-station",    &FaultSettings::wrongStation  },
    {"wrong-function",   &FaultSettings::wrongFunction },
    {"wrong-byte-count", &FaultSettings::wrongByteCount},
    {"truncate",         &FaultSettings::truncated     },
    {"duplicate",        &FaultSettings::duplicate     },
    {"echo-request",     &FaultSettings::echoRequest   },
};

// Fault options that take a value.
constexpr const char *kValueOptions[] = {
    "corrupt-next", "corrupt-fraction", "split",       "late",     "garbage", "oversized",
    "error-bits",   "duplicate-gap",    "mix",         "mix-late", "outage",  "random-walk",
    "unplug",       "exception",        "busy-writes", "clamp",
};

// ApplyFaultOption asks this before its chain of branches, so a new option with a value needs both
// a branch there and a name in this list; without the name it is reported as unknown.
bool IsValueOption(const std::string &name) {
    for (const char *known : kValueOptions)
        if (name == known)
            return true;
    return false;
}

// Tells ParseTcsimOptions not to take the next argument as a value. Without it "--silent --late
// 500" would read "--late" as the value of silent. On the command line a switch therefore gets its
// value only through '=', as in "--silent=off".
bool IsSwitch(const std::string &name) {
    if (name == "help" || name == "clear" || name == "line-model" || name == "other-format" ||
        name == "real-timing")
        return true;
    for (const auto &s : kSwitches)
        if (name == s.name)
            return true;
    return false;
}

} // namespace

bool ApplyFaultOption(const std::string &name, const std::string &value, bool hasValue,
                      FaultSettings &f, std::string *error) {
    // Writes the message and returns false in one go, so a branch can end with it, and the switch
    // loop can use it as the right side of an or.
    auto bad = [&] {
        if (error)
            *error = "bad value for --" + name + ": '" + value + "'";
        return false;
    };
    for (const auto &s : kSwitches)
        if (name == s.name)
            return ParseSwitch(value, hasValue, f.*s.field) || bad();
    if (name == "clear") {
        // Replaces all the fault settings at once, so order counts: "--late 500 --clear --silent"
        // leaves only silent set.
        f = FaultSettings{};
        return true;
    }
    if (!IsValueOption(name)) {
        if (error)
            *error = "unknown option --" + name;
        return false;
    }
    // From here on the name is known to need a value, so one test serves all the branches.
    if (!hasValue)
        return bad();
    long n = 0;
    double a = 0, b = 0;
    if (name == "corrupt-next") {
        if (!ParseInt(value, n) || n < 0)
            return bad();
        f.corruptNext = static_cast<int>(n);
    } else if (name == "corrupt-fraction") {
        if (!ParseNumber(value, a) || a < 0 || a > 1)
            return bad();
        f.corruptFraction = a;
    } else if (name == "split") {
        // ParsePair would take a lone "3" as 3 pieces 3 ms apart, so the colon is demanded
        // separately. "3:20" means 3 pieces with 20 ms between them.
        if (!ParsePair(value, ':', a, b) || a < 0 || b < 0 || value.find(':') == std::string::npos)
            return bad();
        f.splitPieces = static_cast<int>(a);
        f.splitGapMs = static_cast<int>(b);
    } else if (name == "late") {
        // A lone "500" gives 500 for both ends, a fixed delay. In "600-1500" the two ends become
        // the limits, and a range written backwards is refused.
        if (!ParsePair(value, '-', a, b) || a < 0 || b < a)
            return bad();
        f.lateMs = static_cast<int>(a);
        f.lateMaxMs = static_cast<int>(b);
    } else if (name == "garbage") {
        if (!ParseGarbage(value, f))
            return bad();
    } else if (name == "oversized") {
        if (!ParseInt(value, n) || n < 0 || n > 65536)
            return bad();
        f.oversizedBytes = static_cast<int>(n);
    } else if (name == "error-bits") {
        // The upper limit keeps the mask within the 16 bits it is cast to; a larger number would
        // lose its high bits unnoticed.
        if (!ParseInt(value, n) || n < 0 || n > 0xFFFF)
            return bad();
        f.statusErrorBits = static_cast<uint16_t>(n);
    } else if (name == "duplicate-gap") {
        if (!ParseInt(value, n) || n < 0)
            return bad();
        f.duplicateGapMs = static_cast<int>(n);
    } else if (name == "mix") {
        if (!ParseMix(value, f.mix))
            return bad();
    } else if (name == "mix-late") {
        if (!ParsePair(value, '-', a, b) || a < 0 || b < a)
            return bad();
        f.mixLateMinMs = static_cast<int>(a);
        f.mixLateMaxMs = static_cast<int>(b);
    } else if (name == "outage") {
        // Seconds come first and minutes second: "10:2" stores 10 and 120. The colon is required
        // because a lone "5" would otherwise be read as 5 seconds in every 5 minutes.
        if (!ParsePair(value, ':', a, b) || a < 0 || b <= 0 || value.find(':') == std::string::npos)
            return bad();
        f.outageSeconds = a;
        f.outagePeriodSeconds = b * 60.0;
    } else if (name == "unplug") {
        // The pull must be shorter than its period, or the device would have no time plugged in:
        // "60:1" is refused because 60 seconds fill the whole minute, while "59:1" passes.
        if (!ParsePair(value, ':', a, b) || a < 0 || b <= 0 || a >= b * 60.0 ||
            value.find(':') == std::string::npos)
            return bad();
        f.unplugSeconds = a;
        f.unplugPeriodSeconds = b * 60.0;
    } else if (name == "exception") {
        if (!ParseInt(value, n) || n < 0 || n > 255)
            return bad();
        f.exceptionCode = static_cast<int>(n);
    } else if (name == "busy-writes") {
        if (!ParseInt(value, n) || n < 0)
            return bad();
        f.busyWrites = static_cast<int>(n);
    } else if (name == "clamp") {
        // The register may be -1 or any 16-bit address, and the maximum spans the signed 16-bit
        // range. Both numbers have to be given, so a lone register is refused.
        if (!ParsePair(value, ':', a, b) || a < -1 || a > 65535 || b < -32768 || b > 32767 ||
            value.find(':') == std::string::npos)
            return bad();
        f.clampRegister = static_cast<int>(a);
        f.clampMax = static_cast<int>(b);
    } else if (name == "random-walk") {
        if (!ParseNumber(value, a) || a < 0)
            return bad();
        f.randomWalkPerSecond = a;
    } else {
        // Reached only by a name that stands in kValueOptions but has no branch above.
        return bad();
    }
    return true;
}

// Options are applied from left to right, so a repeated one takes its last value, and fields that
// are not named keep what o held on entry. Parsing stops at the first error, when o may already
// hold the options before it.
bool ParseTcsimOptions(const std::vector<std::string> &args, TcsimOptions &o, std::string *error) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &arg = args[i];
        if (arg.rfind("--", 0) != 0) {
            if (error)
                *error = "unexpected argument '" + arg + "'";
            return false;
        }
        // A copy rather than a view of the argument, because it is shortened below when it carries
        // a value.
        std::string name = arg.substr(2);
        std::string value;
        bool hasValue = false;
        // The first '=' splits, so "--mix=flip=0.1" gives the name mix and the value "flip=0.1".
        // The value is taken before the name is cut, since both come from the same string.
        if (const auto eq = name.find('='); eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.resize(eq);
            hasValue = true;
        } else if (!IsSwitch(name) && i + 1 < args.size()) {
            // The next argument is taken whatever it looks like, which lets "--clamp -1:5" work,
            // and the increment keeps the loop from reading it again as an option. For the last
            // argument there is nothing to take: value stays empty and the checks below refuse it.
            value = args[++i];
            hasValue = true;
        }
        auto bad = [&] {
            if (error)
                *error = "bad value for --" + name + ": '" + value + "'";
            return false;
        };
        long n = 0;
        double x = 0;
        if (name == "help") {
            o.help = true;
        } else if (name == "link") {
            if (value.empty())
                return bad();
            o.linkPath = value;
        } else if (name == "device") {
            if (value.empty())
                return bad();
            o.device = value;
        } else if (name == "baud") {
            if (!ParseInt(value, n) || n <= 0)
                return bad();
            o.baud = static_cast<uint32_t>(n);
        } else if (name == "format") {
            // These are the three names OpenDevice knows how to set, so a format added here needs
            // a case there as well.
            if (value != "8_N_2" && value != "8_E_1" && value != "8_O_1")
                return bad();
            o.format = value;
        } else if (name == "station") {
            if (!ParseInt(value, n) || n < 1 || n > 247)
                return bad();
            o.station = static_cast<uint8_t>(n);
        } else if (name == "more-stations") {
            if (!ParseStationList(value, o.moreStations))
                return bad();
        } else if (name == "line-model") {
            if (!ParseSwitch(value, hasValue, o.lineModel))
                return bad();
        } else if (name == "other-format") {
            if (!ParseSwitch(value, hasValue, o.otherFormat))
                return bad();
        } else if (name == "real-timing") {
            if (!ParseSwitch(value, hasValue, o.realTiming))
                return bad();
        } else if (name == "turnaround") {
            if (!ParseInt(value, n) || n < 0 || n > 10000)
                return bad();
            o.turnaroundMs = static_cast<int>(n);
        } else if (name == "seed") {
            if (!ParseInt(value, n) || n < 0)
                return bad();
            o.seed = static_cast<uint32_t>(n);
        } else if (name == "time-scale") {
            if (!ParseNumber(value, x) || x <= 0)
                return bad();
            // Zero is refused together with negative numbers, so the scale is above zero when it
            // reaches the server.
            o.timeScale = x;
        } else if (name == "program-end") {
            if (!ParseInt(value, n) || n < 0 || n > 8)
                return bad();
            o.programEnd = static_cast<int>(n);
        } else if (name == "noise") {
            if (!ParseNumber(value, x) || x < 0)
                return bad();
            // Zero is a valid choice and still counts as given: main applies the noise whenever it
            // is not negative.
            o.noise = x;
        } else if (name == "tick-ms") {
            if (!ParseInt(value, n) || n < 1 || n > 10000)
                return bad();
            o.tickMs = static_cast<int>(n);
        } else if (name == "wire-log") {
            if (value.empty())
                return bad();
            o.wireLogPath = value;
        } else if (name == "history-log") {
            if (value.empty())
                return bad();
            o.historyLogPath = value;
        } else if (!ApplyFaultOption(name, value, hasValue, o.faults, error)) {
            // The message has already been written by ApplyFaultOption, for an unknown name as
            // well as for a bad value.
            return false;
        }
    }
    // Checked after the loop because the two options may come in either order, and --station may
    // not be given at all, in which case its default must not be repeated in the list either.
    if (std::find(o.moreStations.begin(), o.moreStations.end(), o.station) !=
        o.moreStations.end()) {
        if (error)
            *error = "--more-stations names --station " + std::to_string(o.station);
        return false;
    }
    return true;
}

// Takes one line without its newline, in the form "late 600-1500", "late=600-1500" or "--late
// 600-1500". Only fault options are accepted; a name such as baud is reported as unknown.
bool ApplyControlLine(const std::string &line, FaultSettings &faults, std::string *error) {
    std::string text = line;
    // A carriage return is stripped as well as spaces, so lines that end in CR LF are understood.
    while (!text.empty() && (text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    const auto start = text.find_first_not_of(' ');
    if (start == std::string::npos)
        return true; // an empty line changes nothing
    text = text.substr(start);
    if (text.rfind("--", 0) == 0)
        text = text.substr(2);
    // The first space or '=' ends the name, and later ones belong to the value: "mix flip=0.1"
    // gives the name mix and the value "flip=0.1".
    const auto cut = text.find_first_of(" =");
    if (cut == std::string::npos)
        return ApplyFaultOption(text, "", false, faults, error);
    // Skips a whole run of separators, so "silent = off" also yields "off".
    const auto valueStart = text.find_first_not_of(" =", cut);
    const std::string value = valueStart == std::string::npos ? "" : text.substr(valueStart);
    // Here, unlike on the command line, a switch can take its value after a space: "silent off"
    // turns it off, and "silent" alone turns it on.
    return ApplyFaultOption(text.substr(0, cut), value, !value.empty(), faults, error);
}

// The names, ranges and defaults in this text are typed in, not taken from the tables or the
// checks above, so a change to an option has to be repeated here by hand.
std::string TcsimUsage() {
    // A raw string, printed exactly as it stands. The text starts right after the opening
    // parenthesis so that no blank line comes first, and a closing parenthesis followed directly
    // by a double quote would end it early.
    return R"(Usage: tcsim [options]
Simulates the temperature controller as a Modbus RTU slave. By default it creates a
pseudo-terminal, links its slave side at the --link path, prints that path on one line and
serves until SIGINT or SIGTERM, then removes the link.

Line:
  --link PATH            pseudo-terminal link path (default /tmp/tcsim/ttyTC0)
  --device PATH          serve this serial device instead of a pseudo-terminal
  --baud N               baud rate (default 9600; sets the device and the frame silence)
  --format F             8_N_2, 8_E_1 or 8_O_1 (default 8_N_2; a device only)
  --station N            station address 1..247 (default 1)
  --more-stations LIST   more controllers on the same line, each with registers and a
                         program of its own: station addresses separated by commas
                         ("2,3,5"), none of them --station's
  --line-model[=on|off]  answer as a real line would when the baud rate or stop bits the
                         master set on the pseudo-terminal differ from --baud/--format:
                         nothing at another baud rate; at another format the reply with
                         each byte that has a parity or framing error read as 0
  --other-format[=on|off]
                         take the master's format as other than --format (a
                         pseudo-terminal carries no parity): 8_E_1 and 8_O_1 swap,
                         8_N_2 meets 8_E_1; with --line-model
  --real-timing[=on|off]
                         answer at the line's pace: each reply goes out when its last
                         byte would have arrived at --baud (11 bits a character) after
                         the request's own wire time and the turnaround
  --turnaround MS        the controller's turnaround with --real-timing (default 5)

Process:
  --seed N               seed of the noise, the faults and the random walk (default 1)
  --time-scale X         program time runs X times real time (default 10)
  --program-end N        the program ends after segment N (1..8) instead of running again
  --noise SIGMA          PV noise, standard deviation in register units (default 0.6)
  --tick-ms N            process step interval (default 100)

Logs:
  --wire-log FILE        every received frame and every reply written, timestamped
  --history-log FILE     every value each register took, timestamped

Faults (also accepted on standard input while running, one per line without the
dashes, e.g. "late 600-1500", "silent off", "clear"):
  --silent[=on|off]      answer nothing
  --corrupt-next N       flip one bit in each of the next N replies
  --corrupt-fraction F   flip one bit in this fraction (0..1) of the replies
  --split N:GAP          send each reply in N pieces, GAP ms apart
  --late MS|MIN-MAX      answer MS late, or at a random delay in MIN..MAX ms
  --garbage WHERE[:N]    N random bytes (default 8) instead|before|after the reply, or off
  --oversized N          pad each reply with random bytes to N bytes
  --no-echo[=on|off]     apply writes without answering them
  --error-bits MASK      raise these bits in StatusWord (e.g. 0x21: RAMF and INIE)
  --wrong-station[=on|off]     reply as the next station
  --wrong-function[=on|off]    reply with the next function code
  --wrong-byte-count[=on|off]  reply with a byte count 2 too high
  --truncate[=on|off]    send only the first half of each reply
  --duplicate[=on|off]   send each reply twice
  --duplicate-gap MS     silence between a reply and its duplicate (default 0)
  --exception CODE       answer every read with exception CODE (e.g. 2), 0 for none
  --busy-writes N        answer the next N writes with exception 06 (busy), storing nothing
  --clamp REG:MAX        store writes to register REG at most MAX, echoing what was sent
  --echo-request[=on|off]
                         every request comes back ahead of the reply, as a 2-wire
                         adapter that echoes what it sends
  --mix soak|off|K=P,...
                         random faults per reply, K one of flip, truncate, silence,
                         late, duplicate, station and P its probability (0..1);
                         soak = flip=0.05,truncate=0.02,silence=0.02,late=0.01,
                         duplicate=0.01,station=0.01
  --mix-late MIN-MAX     delay of the mix's late replies (default 600-1500 ms)
  --outage S:M           silent for S seconds at the end of every M minutes
  --random-walk RATE     RATE random register changes a second, within their ranges
  --unplug S:M           the device pulled: the pseudo-terminal closed for S seconds at the
                         end of every M minutes, then a new one at the same link path
  --clear                no faults
  --help                 this text
)";
}

} // namespace sim
