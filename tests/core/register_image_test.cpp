/*
 * Checks how a read reply's registers land in a TRegisterImage and that the read map names
 * sensible positions. Reply turns 20 register values into a whole frame, StoreBlock files that
 * frame under a block number, and the tests then look at the raw and scaled fields. The image
 * carries state from one StoreBlock call to the next, so the order in which blocks are stored
 * decides which decimal point a scaled value gets.
 */
#include "modbus/crc.h"
#include "monitor/register_image.h"

#include <gtest/gtest.h>

#include <array>
#include <set>

namespace {

// A 45-byte read reply from station 1 holding the given 20 registers.
std::array<uint8_t, 45> Reply(const std::array<uint16_t, 20> &regs) {
    std::array<uint8_t, 45> r{};
    r[0] = 1;
    r[1] = 3;
    r[2] = 40;
    for (int k = 0; k < 20; ++k) {
        // Registers go high byte first; k = 19 fills bytes 41 and 42, so the CRC starts at 43.
        r[3 + 2 * k] = static_cast<uint8_t>(regs[k] >> 8);
        r[4 + 2 * k] = static_cast<uint8_t>(regs[k] & 0xFF);
    }
    const uint16_t crc = ModbusCrc16(r.data(), 43);
    r[43] = static_cast<uint8_t>(crc >> 8);
    r[44] = static_cast<uint8_t>(crc & 0xFF);
    return r;
}

TEST(ReadMap, NamesEachRegisterAtMostOnceAndStaysInsideItsBlock) {
    std::set<int> registers;
    for (const auto &e : tc::kReadMap) {
        EXPECT_LT(e.block, tc::kBlockCount);
        EXPECT_LT(e.index, tc::kBlockRegisters);
        // The key is the absolute register number, so a duplicate is caught even when its two
        // entries sit in different blocks.
        EXPECT_TRUE(registers.insert(tc::kBlockFirstRegister[e.block] + e.index).second);
    }
    // Segment n sits at 11+3n, 12+3n, 13+3n.
    for (int n = 1; n <= 8; ++n) {
        // Entries are matched by the field they fill; segment 1 must give registers 14, 15, 16 and
        // segment 8 gives 35, 36, 37.
        for (const auto &e : tc::kReadMap) {
            const int reg = tc::kBlockFirstRegister[e.block] + e.index;
            if (e.raw == tc::kSegments[n - 1].S) { EXPECT_EQ(reg, tc::SegmentRegisterS(n)); }
            if (e.raw == tc::kSegments[n - 1].T) { EXPECT_EQ(reg, tc::SegmentRegisterT(n)); }
            if (e.raw == tc::kSegments[n - 1].O) { EXPECT_EQ(reg, tc::SegmentRegisterO(n)); }
        }
    }
}

TEST(RegisterImage, StartsAllZero) {
    TRegisterImage image{};
    EXPECT_EQ(image.PV, 0);
    EXPECT_EQ(image.DecimalPoint, 0);
    EXPECT_EQ(tc::DecimalPointDivisor(image.DecimalPoint), 1);
}

TEST(RegisterImage, StoresSignedWordsAndTheDecimalPointLowByte) {
    TRegisterImage image{};
    std::array<uint16_t, 20> b2{};
    b2[7] = 0x8420;  // StatusWord stays unsigned
    b2[10] = 0xFFFF; // RunGroup is signed
    b2[14] = 0x0101; // DecimalPoint is the low byte of register 54
    tc::StoreBlock(image, 2, Reply(b2).data());
    EXPECT_EQ(image.StatusWord, 0x8420);
    EXPECT_EQ(image.RunGroup, -1);
    EXPECT_EQ(image.DecimalPoint, 1);
    // With only the high byte set, reading the whole word would give 256 instead of 0.
    b2[14] = 0x0100;
    tc::StoreBlock(image, 2, Reply(b2).data());
    EXPECT_EQ(image.DecimalPoint, 0);
    b2[14] = 0x0002;
    tc::StoreBlock(image, 2, Reply(b2).data());
    EXPECT_EQ(image.DecimalPoint, 2);
    EXPECT_EQ(tc::DecimalPointDivisor(2), 1);
}

TEST(RegisterImage, RescalesTemperaturesOnlyAtBlockOneWithTheDecimalPointThen) {
    TRegisterImage image{};
    std::array<uint16_t, 20> b0{}, b1{}, b2{};
    b0[0] = 253;    // PV
    b0[1] = 0xFFFF; // SV = -1
    b0[2] = 456;    // OUTL
    b0[5] = 123;    // CURR
    b2[4] = 15;     // PVOF
    b2[14] = 1;     // decimal point 1
    // OUTL and CURR are divided by ten right at block 0, although the decimal point is still 0.
    tc::StoreBlock(image, 0, Reply(b0).data());
    EXPECT_EQ(image.SV, -1);
    EXPECT_DOUBLE_EQ(image.CURRScaled, 12.3);
    EXPECT_DOUBLE_EQ(image.OUTLScaled, 45.6);
    EXPECT_DOUBLE_EQ(image.PVScaled, 0.0); // not yet: refreshed at block 1
    tc::StoreBlock(image, 1, Reply(b1).data());
    EXPECT_DOUBLE_EQ(image.PVScaled, 253.0); // decimal point still 0
    tc::StoreBlock(image, 2, Reply(b2).data());
    EXPECT_EQ(image.PVOF, 15);
    EXPECT_DOUBLE_EQ(image.PVOFScaled, 0.0); // lags until the next block 1
    EXPECT_DOUBLE_EQ(image.PVScaled, 253.0);
    // The same block 1 again, now with decimal point 1, turns 253 into 25.3.
    tc::StoreBlock(image, 1, Reply(b1).data());
    EXPECT_DOUBLE_EQ(image.PVScaled, 25.3);
    EXPECT_DOUBLE_EQ(image.SVScaled, -0.1);
    EXPECT_DOUBLE_EQ(image.PVOFScaled, 1.5);
}

} // namespace
