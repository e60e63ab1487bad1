/*
 * Checks how read replies become the register image, and when the scaled copies of the raw values
 * are brought up to date. Reply builds a frame, StoreBlock puts its registers into the image, and
 * the tests look at the raw and scaled members after each step. Order matters throughout: the
 * decimal point arrives with block 2, but the copies that depend on it are recomputed only when
 * block 1 is stored, so they lag behind it.
 */
#include "controller/register_image.h"
#include "modbus/crc.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <iterator>
#include <set>
#include <string>

namespace {

// A 45-byte read reply from station 1 holding the given 20 registers.
std::array<uint8_t, 45> Reply(const std::array<uint16_t, 20> &regs) {
    std::array<uint8_t, 45> r{};
    r[0] = 1;
    r[1] = 3;
    // The byte count: 20 registers of two bytes each.
    r[2] = 40;
    // Registers go high byte first from byte 3 on. Register 0 fills bytes 3 and 4 and register 19
    // fills bytes 41 and 42, which leaves 43 and 44 for the CRC.
    for (int k = 0; k < 20; ++k) {
        r[3 + 2 * k] = static_cast<uint8_t>(regs[k] >> 8);
        r[4 + 2 * k] = static_cast<uint8_t>(regs[k] & 0xFF);
    }
    // The CRC covers the 43 bytes before it, so it has to be computed after the registers are
    // filled in.
    const uint16_t crc = ModbusCrc16(r.data(), 43);
    r[43] = static_cast<uint8_t>(crc >> 8);
    r[44] = static_cast<uint8_t>(crc & 0xFF);
    return r;
}

// A register's number is its block's first register plus its index, so block 2 index 14 is
// register 54. The set refuses a number it already holds, which is how a register named twice
// shows up.
TEST(ReadMap, NamesEachRegisterAtMostOnceAndStaysInsideItsBlock) {
    std::set<int> registers;
    for (const auto &e : tc::kReadMap) {
        EXPECT_LT(e.block, tc::kBlockCount);
        EXPECT_LT(e.index, tc::kBlockRegisters);
        EXPECT_TRUE(registers.insert(tc::kBlockFirstRegister[e.block] + e.index).second);
    }
    // Segment n sits at 11+3n, 12+3n, 13+3n.
    for (int n = 1; n <= 8; ++n) {
        // Rows are recognised by the image member they fill, then their number is compared.
        // Segment 1 takes 14 to 16 and segment 8 takes 35 to 37, so the segments run across the
        // border between blocks 0 and 1, with segment 3 starting at register 20.
        for (const auto &e : tc::kReadMap) {
            const int reg = tc::kBlockFirstRegister[e.block] + e.index;
            if (e.raw == tc::kSegments[n - 1].S) {
                EXPECT_EQ(reg, tc::SegmentRegisterS(n));
            }
            if (e.raw == tc::kSegments[n - 1].T) {
                EXPECT_EQ(reg, tc::SegmentRegisterT(n));
            }
            if (e.raw == tc::kSegments[n - 1].O) {
                EXPECT_EQ(reg, tc::SegmentRegisterO(n));
            }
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
    // With only the high byte set the stored decimal point must fall back to 0, which proves that
    // byte is ignored.
    b2[14] = 0x0100;
    tc::StoreBlock(image, 2, Reply(b2).data());
    EXPECT_EQ(image.DecimalPoint, 0);
    // A decimal point of 2 is kept as received, yet its divisor is 1, the same as for 0. Only 1
    // divides by ten.
    b2[14] = 0x0002;
    tc::StoreBlock(image, 2, Reply(b2).data());
    EXPECT_EQ(image.DecimalPoint, 2);
    EXPECT_EQ(tc::DecimalPointDivisor(2), 1);
}

TEST(RegisterImage, ABlockOutsideTheCycleStoresNothing) {
    TRegisterImage image{};
    std::array<uint16_t, 20> r{};
    // Non-zero, so that a register stored by mistake would differ from the zeroed image.
    r.fill(9);
    unsigned char before[sizeof image];
    std::memcpy(before, &image, sizeof image);
    // The numbers just below and just above the valid blocks 0 to 2.
    for (int block : {-1, 3})
        tc::StoreBlock(image, block, Reply(r).data());
    EXPECT_EQ(std::memcmp(&image, before, sizeof image), 0);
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
    // OUTL and CURR have a fixed divisor of ten and are refreshed with block 0 itself, so 456
    // gives 45.6 without waiting for a decimal point.
    tc::StoreBlock(image, 0, Reply(b0).data());
    EXPECT_EQ(image.SV, -1);
    EXPECT_DOUBLE_EQ(image.CURRScaled, 12.3);
    EXPECT_DOUBLE_EQ(image.OUTLScaled, 45.6);
    EXPECT_DOUBLE_EQ(image.PVScaled, 0.0); // not yet: refreshed at block 1
    // b1 is all zero, but PV, SV and PVOF come from the other two blocks, so storing it leaves
    // their raw values alone and only triggers the rescaling.
    tc::StoreBlock(image, 1, Reply(b1).data());
    EXPECT_DOUBLE_EQ(image.PVScaled, 253.0); // decimal point still 0
    tc::StoreBlock(image, 2, Reply(b2).data());
    EXPECT_EQ(image.PVOF, 15);
    EXPECT_DOUBLE_EQ(image.PVOFScaled, 0.0); // lags until the next block 1
    EXPECT_DOUBLE_EQ(image.PVScaled, 253.0);
    // The decimal point of 1 now takes effect: 253 becomes 25.3, -1 becomes -0.1 and 15 becomes
    // 1.5.
    tc::StoreBlock(image, 1, Reply(b1).data());
    EXPECT_DOUBLE_EQ(image.PVScaled, 25.3);
    EXPECT_DOUBLE_EQ(image.SVScaled, -0.1);
    EXPECT_DOUBLE_EQ(image.PVOFScaled, 1.5);
}

// Each scaled copy with its divisor and the block whose decoding refreshes it, written out
// here from the register map rather than taken from the code's table.
TEST(ScaledCopies, EachIsRefreshedAtItsOwnBlockOnly) {
    using R = TRegisterImage;
    // Ten and Hundred are used directly as divisors. Dp is a marker, never divided by: the divisor
    // then follows from the decimal point.
    enum Div { Ten = 10, Hundred = 100, Dp = 0 };
    const struct Row {
        const char *name;
        // Pointers to members let one loop set and read any pair of raw value and scaled copy.
        double R::*scaled;
        int16_t R::*raw;
        Div divisor;
        int block;
    } rows[] = {
        {"OUTL",  &R::OUTLScaled,  &R::OUTL,  Ten,     0},
        {"CURR",  &R::CURRScaled,  &R::CURR,  Ten,     0},
        {"PV",    &R::PVScaled,    &R::PV,    Dp,      1},
        {"SV",    &R::SVScaled,    &R::SV,    Dp,      1},
        {"AL1",   &R::AL1Scaled,   &R::AL1,   Dp,      1},
        {"AL2",   &R::AL2Scaled,   &R::AL2,   Dp,      1},
        {"AL3",   &R::AL3Scaled,   &R::AL3,   Dp,      1},
        {"ATVL",  &R::ATVLScaled,  &R::ATVL,  Dp,      1},
        {"HYS1",  &R::HYS1Scaled,  &R::HYS1,  Dp,      1},
        {"HYS2",  &R::HYS2Scaled,  &R::HYS2,  Dp,      1},
        {"HYS3",  &R::HYS3Scaled,  &R::HYS3,  Dp,      1},
        {"PVOF",  &R::PVOFScaled,  &R::PVOF,  Dp,      1},
        {"S1",    &R::S1Scaled,    &R::S1,    Dp,      1},
        {"S2",    &R::S2Scaled,    &R::S2,    Dp,      1},
        {"S3",    &R::S3Scaled,    &R::S3,    Dp,      1},
        {"S4",    &R::S4Scaled,    &R::S4,    Dp,      1},
        {"S5",    &R::S5Scaled,    &R::S5,    Dp,      1},
        {"S6",    &R::S6Scaled,    &R::S6,    Dp,      1},
        {"S7",    &R::S7Scaled,    &R::S7,    Dp,      1},
        {"S8",    &R::S8Scaled,    &R::S8,    Dp,      1},
        {"SOFT",  &R::SOFTScaled,  &R::SOFT,  Ten,     1},
        {"L.OUT", &R::L_OUTScaled, &R::L_OUT, Ten,     1},
        {"H.OUT", &R::H_OUTScaled, &R::H_OUT, Ten,     1},
        {"ALT1",  &R::ALT1Scaled,  &R::ALT1,  Hundred, 1},
        {"ALT2",  &R::ALT2Scaled,  &R::ALT2,  Hundred, 2},
        {"ALT3",  &R::ALT3Scaled,  &R::ALT3,  Hundred, 2},
        {"L.PVR", &R::L_PVRScaled, &R::L_PVR, Ten,     2},
        {"H.PVR", &R::H_PVRScaled, &R::H_PVR, Ten,     2},
    };
    // Every copy the image keeps is one of these rows.
    ASSERT_EQ(std::size(rows), std::size(tc::kScaledCopies));

    for (const Row &row : rows) {
        for (uint8_t dp : {0, 1, 2}) {
            for (int block = 0; block < tc::kBlockCount; ++block) {
                SCOPED_TRACE(std::string(row.name) + " decimal point " + std::to_string(dp) +
                             " block " + std::to_string(block));
                // A fresh image for each combination, so that a copy refreshed in one pass cannot
                // hide a missing refresh in the next.
                TRegisterImage image{};
                image.DecimalPoint = dp;
                image.*row.scaled = -7.0; // a value no refresh of 1234 gives
                image.*row.raw = 1234;
                tc::RefreshScaledCopies(image, block);
                const double divisor =
                    row.divisor == Dp ? (dp == 1 ? 10.0 : 1.0) : static_cast<double>(row.divisor);
                // At the row's own block 1234 becomes 123.4 for Ten, 12.34 for Hundred, and for Dp
                // 123.4 with decimal point 1 or 1234 with 0 and 2. At the other blocks -7 must
                // survive.
                EXPECT_DOUBLE_EQ(image.*row.scaled, block == row.block ? 1234 / divisor : -7.0);
            }
        }
    }
}

// Displays of the decimal-point copies are written with the decimal point the copies carry,
// which moves only with them, at block 1.
TEST(ScaledCopies, CarryTheDecimalPointTheyWereComputedWith) {
    TRegisterImage image{};
    std::array<uint16_t, 20> b1{}, b2{};
    b2[14] = 1;
    tc::StoreBlock(image, 2, Reply(b2).data());
    EXPECT_EQ(image.DecimalPoint, 1);
    EXPECT_EQ(image.ScaledDecimalPoint, 0);
    // Block 0 comes between the two, to show that storing just any block does not move the carried
    // decimal point.
    tc::StoreBlock(image, 0, Reply(b1).data());
    EXPECT_EQ(image.ScaledDecimalPoint, 0);
    tc::StoreBlock(image, 1, Reply(b1).data());
    EXPECT_EQ(image.ScaledDecimalPoint, 1);
    // A second change, from 1 to 2, shows that the lag applies to later updates too and not only
    // to the first one after zero.
    b2[14] = 2;
    tc::StoreBlock(image, 2, Reply(b2).data());
    EXPECT_EQ(image.ScaledDecimalPoint, 1);
    tc::StoreBlock(image, 1, Reply(b1).data());
    EXPECT_EQ(image.ScaledDecimalPoint, 2);
}

} // namespace
