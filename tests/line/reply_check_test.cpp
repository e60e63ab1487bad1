/*
 * Feeds hand-built byte chunks to the check of a controller's read reply and compares the
 * verdicts. An independent CRC routine builds the frames, so it is first tied to known values;
 * otherwise a mistake in it would spoil every case after it. Damaged chunks are derived from one
 * good reply, and the last test covers the texts shown for the verdicts.
 */
#include "controller/reply_frames.h"
#include "line/reply_check.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace monitor_test;

namespace {

TEST(IndependentCrc, GivesTheModbusCheckValue) {
    const uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    // 0x4B37 is the published CRC-16/MODBUS result for the ASCII digits 1 to 9.
    EXPECT_EQ(ReferenceCrc(digits, sizeof digits), 0x4B37);
    // The read request of the line's own examples ends 45 C5.
    EXPECT_EQ(WithReferenceCrc({0x01, 0x03, 0x00, 0x00, 0x00, 0x14}), kReadBlock0);
}

// Takes its frame by value, so the caller's good reply stays intact for the next case.
Bytes Altered(Bytes b, size_t at, uint8_t value) {
    b[at] = value;
    return b;
}

Bytes Cut(Bytes b, size_t n) {
    b.resize(n);
    return b;
}

struct CheckCase {
    const char *what;
    Bytes chunk;
    tc::ReplyStatus expected;
};

TEST(CheckReadReply, TakesOnlyAComplete45ByteReadReplyFromTheStation) {
    Registers regs{};
    regs[0] = 253;
    regs[1] = 0xFFFF;
    const Bytes good = ReadReply(regs);
    // 3 header bytes and 40 zeros make 43; the CRC brings it to 45, so length and CRC both pass
    // and only the count 38 is wrong.
    Bytes badCount{1, 3, 38};
    badCount.resize(43, 0);
    // Short frames pin the order of checks: the 5-byte exception and 8-byte write echo are named
    // as such, not as TooShort.
    const CheckCase cases[] = {
        {"a reply", good, tc::ReplyStatus::Ok},
        {"a reply followed by other bytes", Concat({good, kReadBlock1}), tc::ReplyStatus::Ok},
        {"no bytes", {}, tc::ReplyStatus::TooShort},
        {"one byte", {1}, tc::ReplyStatus::TooShort},
        {"a 44-byte piece", Cut(good, 44), tc::ReplyStatus::TooShort},
        {"the first half", Cut(good, 20), tc::ReplyStatus::TooShort},
        {"a reply from station 2", ReadReply(regs, 2), tc::ReplyStatus::WrongStation},
        {"an exception reply", WithReferenceCrc({0x01, 0x83, 0x02}), tc::ReplyStatus::Exception},
        {"a write echo", kWrite250ToReg1, tc::ReplyStatus::WrongFunction},
        {"our own read request", kReadBlock0, tc::ReplyStatus::TooShort},
        {"a byte count of 38", WithReferenceCrc(badCount), tc::ReplyStatus::BadByteCount},
        {"one data byte altered", Altered(good, 10, good[10] ^ 0x01), tc::ReplyStatus::BadCrc},
        {"the CRC bytes exchanged", Altered(Altered(good, 43, good[44]), 44, good[43]),
         tc::ReplyStatus::BadCrc},
    };
    for (const CheckCase &c : cases)
        EXPECT_EQ(tc::CheckReadReply(c.chunk.data(), c.chunk.size(), 1), c.expected) << c.what;
}

// One frame gets both verdicts, so the station cannot be fixed at 1.
TEST(CheckReadReply, ComparesWithTheStationAskedFor) {
    const Bytes fromStation120 = ReadReply(Registers{}, 120);
    EXPECT_EQ(tc::CheckReadReply(fromStation120.data(), fromStation120.size(), 120),
              tc::ReplyStatus::Ok);
    EXPECT_EQ(tc::CheckReadReply(fromStation120.data(), fromStation120.size(), 1),
              tc::ReplyStatus::WrongStation);
}

TEST(ReplyStatusText, NamesEveryStatusDifferently) {
    std::set<std::string> texts;
    // The list is kept by hand: a new status goes untested until added here. A repeated text makes
    // insert return false.
    for (tc::ReplyStatus s :
         {tc::ReplyStatus::Ok, tc::ReplyStatus::TooShort, tc::ReplyStatus::WrongStation,
          tc::ReplyStatus::Exception, tc::ReplyStatus::WrongFunction, tc::ReplyStatus::BadByteCount,
          tc::ReplyStatus::BadCrc})
        EXPECT_TRUE(texts.insert(tc::ReplyStatusText(s)).second) << tc::ReplyStatusText(s);
}

} // namespace
