/*
 * Checks how command-line words and control lines turn into settings. The parser fills a
 * TcsimOptions from a list of words, while control lines change a FaultSettings one line at a
 * time, each starting from what the line before left. In both, a value may follow its option as
 * the next word or after an equals sign, and a refusal returns false with a reason in the error
 * string.
 */
#include "sim/tcsim_options.h"

#include <gtest/gtest.h>

namespace {

using sim::TcsimOptions;

// Lets the tests pass braced word lists, and leave out error where the reason is not looked at.
bool Parse(std::vector<std::string> args, TcsimOptions &o, std::string *error = nullptr) {
    return sim::ParseTcsimOptions(args, o, error);
}

TEST(TcsimOptions, DefaultsServeAPseudoTerminalAtStationOne) {
    TcsimOptions o;
    ASSERT_TRUE(Parse({}, o));
    EXPECT_EQ(o.linkPath, "/tmp/tcsim/ttyTC0");
    EXPECT_TRUE(o.device.empty());
    EXPECT_EQ(o.baud, 9600u);
    EXPECT_EQ(o.format, "8_N_2");
    EXPECT_EQ(o.station, 1);
}

TEST(TcsimOptions, LineModelSwitches) {
    TcsimOptions o;
    ASSERT_TRUE(Parse({"--line-model", "--other-format=on", "--station", "17"}, o));
    EXPECT_TRUE(o.lineModel);
    EXPECT_TRUE(o.otherFormat);
    EXPECT_EQ(o.station, 17); // a switch takes no value: the next option is read as one
    // o still holds true from the first parse, so this fails if the off value is read but not
    // stored.
    ASSERT_TRUE(Parse({"--line-model=off"}, o));
    EXPECT_FALSE(o.lineModel);
    std::string error;
    EXPECT_FALSE(Parse({"--line-model=maybe"}, o, &error));
    // The reason has to name the option, so that a user with many options can find the wrong one.
    EXPECT_NE(error.find("line-model"), std::string::npos);
}

TEST(TcsimOptions, RealTimingAndItsTurnaround) {
    TcsimOptions o;
    ASSERT_TRUE(Parse({}, o));
    EXPECT_FALSE(o.realTiming);
    EXPECT_EQ(o.turnaroundMs, 5);
    ASSERT_TRUE(Parse({"--real-timing", "--turnaround", "12"}, o));
    EXPECT_TRUE(o.realTiming);
    EXPECT_EQ(o.turnaroundMs, 12);
    std::string error;
    // Joined with an equals sign, the -1 can only be the value of this option.
    EXPECT_FALSE(Parse({"--turnaround=-1"}, o, &error));
    EXPECT_NE(error.find("turnaround"), std::string::npos);
}

TEST(TcsimOptions, LineProcessAndFaultOptions) {
    TcsimOptions o;
    std::string error;
    ASSERT_TRUE(Parse({"--device",
                       "/dev/ttyUSB0",
                       "--baud=19200",
                       "--format",
                       "8_E_1",
                       "--station",
                       "5",
                       "--more-stations",
                       "2,3,7",
                       "--seed",
                       "42",
                       "--time-scale",
                       "30",
                       "--silent",
                       "--late",
                       "600-1500",
                       "--split=3:20",
                       "--garbage",
                       "before:4",
                       "--error-bits",
                       "0x21",
                       "--mix",
                       "soak",
                       "--outage",
                       "10:5",
                       "--random-walk",
                       "2",
                       "--no-echo=off",
                       "--oversized",
                       "300",
                       "--unplug",
                       "5:4",
                       "--exception",
                       "2",
                       "--echo-request"},
                      o, &error))
        << error;
    EXPECT_EQ(o.device, "/dev/ttyUSB0");
    EXPECT_EQ(o.baud, 19200u);
    EXPECT_EQ(o.format, "8_E_1");
    EXPECT_EQ(o.station, 5);
    EXPECT_EQ(o.moreStations, (std::vector<uint8_t>{2, 3, 7}));
    EXPECT_EQ(o.seed, 42u);
    EXPECT_DOUBLE_EQ(o.timeScale, 30);
    EXPECT_TRUE(o.faults.silent);
    // One argument fills two fields: 600-1500 gives the lower and the upper delay.
    EXPECT_EQ(o.faults.lateMs, 600);
    EXPECT_EQ(o.faults.lateMaxMs, 1500);
    EXPECT_EQ(o.faults.splitPieces, 3);
    EXPECT_EQ(o.faults.splitGapMs, 20);
    EXPECT_EQ(o.faults.garbage, sim::GarbagePlacement::Before);
    EXPECT_EQ(o.faults.garbageBytes, 4);
    // Hexadecimal is accepted here: 0x21 is 33.
    EXPECT_EQ(o.faults.statusErrorBits, 0x21);
    // The name soak stands for a whole set of mix values; one of them is sampled here.
    EXPECT_DOUBLE_EQ(o.faults.mix.flipBit, 0.05);
    EXPECT_DOUBLE_EQ(o.faults.outageSeconds, 10);
    // The first number of an outage is in seconds, the second in minutes: 10:5 means 10 s in every
    // 5 * 60 = 300 s. The unplug option works the same way, so 5:4 gives 5 s in every 240 s.
    EXPECT_DOUBLE_EQ(o.faults.outagePeriodSeconds, 300);
    EXPECT_DOUBLE_EQ(o.faults.randomWalkPerSecond, 2);
    EXPECT_FALSE(o.faults.noWriteEcho);
    EXPECT_EQ(o.faults.oversizedBytes, 300);
    EXPECT_DOUBLE_EQ(o.faults.unplugSeconds, 5);
    EXPECT_DOUBLE_EQ(o.faults.unplugPeriodSeconds, 240);
    EXPECT_EQ(o.faults.exceptionCode, 2);
    EXPECT_TRUE(o.faults.echoRequest);
}

TEST(TcsimOptions, BadArgumentsAreRefusedWithAReason) {
    // Several cases sit just past a limit: stations run from 1 to 247, and an exception code has
    // to fit in a byte, so 256 is refused. Others are malformed as a pair or list: 900-100 runs
    // backwards, 3 lacks its gap, 2,,3 has an empty entry and 2,2 repeats a station. An unplug of
    // 60:1 would stay pulled for the whole minute of its period.
    const std::vector<std::vector<std::string>> cases = {
        {"--format", "7_N_1"},
        {"--station", "0"},
        {"--station", "248"},
        {"--baud", "x"},
        {"--late", "900-100"},
        {"--split", "3"},
        {"--mix", "flip=2"},
        {"--bogus"},
        {"plain"},
        {"--silent=maybe"},
        {"--outage", "10"},
        {"--unplug", "5"},
        {"--unplug", "60:1"},
        {"--exception", "256"},
        {"--more-stations", "2,,3"},
        {"--more-stations", "2,2"},
        {"--more-stations", "248"},
        {"--more-stations", "1"}, // the first controller's station
    };
    for (const auto &args : cases) {
        // New for each case, so that nothing a refused parse has already stored can affect the
        // next one.
        TcsimOptions o;
        std::string error;
        EXPECT_FALSE(Parse(args, o, &error)) << args[0];
        EXPECT_FALSE(error.empty()) << args[0];
    }
}

TEST(TcsimOptions, ControlLinesSwitchFaultsWhileRunning) {
    sim::FaultSettings f;
    ASSERT_TRUE(sim::ApplyControlLine("late 800", f, nullptr));
    EXPECT_EQ(f.lateMs, 800);
    // The leading dashes are optional on a control line.
    ASSERT_TRUE(sim::ApplyControlLine("--silent", f, nullptr));
    EXPECT_TRUE(f.silent);
    // The carriage return of a line ended with CR LF must not become part of the value.
    ASSERT_TRUE(sim::ApplyControlLine("silent off\r", f, nullptr));
    EXPECT_FALSE(f.silent);
    ASSERT_TRUE(sim::ApplyControlLine("corrupt-next=2", f, nullptr));
    EXPECT_EQ(f.corruptNext, 2);
    // Puts back both the delay set by the first line and the count set just above.
    ASSERT_TRUE(sim::ApplyControlLine("clear", f, nullptr));
    EXPECT_EQ(f.lateMs, 0);
    EXPECT_EQ(f.corruptNext, 0);
    std::string error;
    EXPECT_FALSE(sim::ApplyControlLine("warp 9", f, &error));
    // The message shows the name with dashes even when the line was typed without them.
    EXPECT_EQ(error, "unknown option --warp");
    // Unlike the silent switch, this option needs a value; without one the message quotes an empty
    // string.
    EXPECT_FALSE(sim::ApplyControlLine("late", f, &error));
    EXPECT_EQ(error, "bad value for --late: ''");
}

} // namespace
