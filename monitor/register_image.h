#pragma once
#include <array>
#include <cstdint>

// The panel's copy of the controller's values, filled only by decoding read replies.
// Raw fields hold a register's 16 bits as signed two's complement (0xFFFF is -1); a dot in a
// mnemonic becomes an underscore (CT.TY -> CT_TY); a scaled copy is raw / divisor, named with
// the suffix Scaled and refreshed only when the block named in kScaledCopies is decoded.
struct TRegisterImage {
    int16_t PV, SV, AT, AL1, CURR, AL2, AL3, P1, I1, D1, ATVL, CYT1, HYS1;
    int16_t P2, I2, D2, CYT2, HYS2, P3, I3, D3, CYT3, HYS3, PID;
    uint8_t INP1;
    uint8_t DecimalPoint; // low byte of register 54; 1 = one decimal place for temperatures
    uint8_t CT, CT_TY, UNIT;
    int16_t OUT, FILT, SOFT, L_OUT, H_OUT;
    int16_t ALD1, ALT1, ALD2, ALT2, ALD3, ALT3, RU_CY, PVOF, L_PVR, H_PVR;
    uint16_t StatusWord;
    double PVScaled, SVScaled, OUTLScaled, AL1Scaled, CURRScaled, AL2Scaled, AL3Scaled, ATVLScaled,
        HYS1Scaled, HYS2Scaled, HYS3Scaled, SOFTScaled, L_OUTScaled, H_OUTScaled, ALT1Scaled,
        ALT2Scaled, ALT3Scaled, PVOFScaled, L_PVRScaled, H_PVRScaled;
    int16_t S1, T1, O1, S2, T2, O2, S3, T3, O3, S4, T4, O4;
    int16_t S5, T5, O5, S6, T6, O6, S7, T7, O7, S8, T8, O8;
    int16_t RunGroup, RunSegment;
    double S1Scaled, S2Scaled, S3Scaled, S4Scaled, S5Scaled, S6Scaled, S7Scaled, S8Scaled;
    // Register 2, the controller's output level: kept so that the first menu's "OUTL" shows
    // it (OUTLScaled = OUTL / 10, refreshed with block 0) instead of a constant 0.0.
    int16_t OUTL;
    // The DecimalPoint the decimal-point copies were last computed with (at block 1). The
    // displays that show those copies are written with it, so it is also the decimal point of
    // their texts until the next block 1: a block 2 that changes DecimalPoint leaves it alone.
    uint8_t ScaledDecimalPoint;
};

namespace tc {

inline constexpr int kBlockCount = 3;
inline constexpr int kBlockRegisters = 20;
inline constexpr uint8_t kBlockFirstRegister[kBlockCount] = {0, 20, 40};

// How a register lands in its field.
enum class FieldKind {
    Raw,     // int16_t, two's complement
    Status,  // uint16_t StatusWord
    LowByte, // uint8_t, low byte of the register (DecimalPoint)
};

struct ReadMapEntry {
    uint8_t block;
    uint8_t index;
    FieldKind kind;
    int16_t TRegisterImage::*raw;     // for Raw
    uint16_t TRegisterImage::*status; // for Status
    uint8_t TRegisterImage::*byte;    // for LowByte
};

constexpr ReadMapEntry Raw(uint8_t block, uint8_t index, int16_t TRegisterImage::*f) {
    return {block, index, FieldKind::Raw, f, nullptr, nullptr};
}

// Register = kBlockFirstRegister[block] + index.
inline constexpr ReadMapEntry kReadMap[] = {
    Raw(0, 0, &TRegisterImage::PV),
    Raw(0, 1, &TRegisterImage::SV),
    Raw(0, 2, &TRegisterImage::OUTL),
    Raw(0, 3, &TRegisterImage::AT),
    Raw(0, 4, &TRegisterImage::AL1),
    Raw(0, 5, &TRegisterImage::CURR),
    Raw(0, 6, &TRegisterImage::AL2),
    Raw(0, 7, &TRegisterImage::AL3),
    Raw(0, 8, &TRegisterImage::P1),
    Raw(0, 9, &TRegisterImage::I1),
    Raw(0, 10, &TRegisterImage::D1),
    Raw(0, 11, &TRegisterImage::ATVL),
    Raw(0, 12, &TRegisterImage::CYT1),
    Raw(0, 13, &TRegisterImage::HYS1),
    Raw(0, 14, &TRegisterImage::S1),
    Raw(0, 15, &TRegisterImage::T1),
    Raw(0, 16, &TRegisterImage::O1),
    Raw(0, 17, &TRegisterImage::S2),
    Raw(0, 18, &TRegisterImage::T2),
    Raw(0, 19, &TRegisterImage::O2),
    Raw(1, 0, &TRegisterImage::S3),
    Raw(1, 1, &TRegisterImage::T3),
    Raw(1, 2, &TRegisterImage::O3),
    Raw(1, 3, &TRegisterImage::S4),
    Raw(1, 4, &TRegisterImage::T4),
    Raw(1, 5, &TRegisterImage::O4),
    Raw(1, 6, &TRegisterImage::S5),
    Raw(1, 7, &TRegisterImage::T5),
    Raw(1, 8, &TRegisterImage::O5),
    Raw(1, 9, &TRegisterImage::S6),
    Raw(1, 10, &TRegisterImage::T6),
    Raw(1, 11, &TRegisterImage::O6),
    Raw(1, 12, &TRegisterImage::S7),
    Raw(1, 13, &TRegisterImage::T7),
    Raw(1, 14, &TRegisterImage::O7),
    Raw(1, 15, &TRegisterImage::S8),
    Raw(1, 16, &TRegisterImage::T8),
    Raw(1, 17, &TRegisterImage::O8),
    Raw(1, 18, &TRegisterImage::ALD1),
    Raw(1, 19, &TRegisterImage::ALT1),
    Raw(2, 0, &TRegisterImage::ALD2),
    Raw(2, 1, &TRegisterImage::ALT2),
    Raw(2, 2, &TRegisterImage::ALD3),
    Raw(2, 3, &TRegisterImage::ALT3),
    Raw(2, 4, &TRegisterImage::PVOF),
    Raw(2, 5, &TRegisterImage::L_PVR),
    Raw(2, 6, &TRegisterImage::H_PVR),
    {2, 7,  FieldKind::Status,  nullptr, &TRegisterImage::StatusWord, nullptr                      },
    Raw(2, 10, &TRegisterImage::RunGroup),
    Raw(2, 11, &TRegisterImage::RunSegment),
    {2, 14, FieldKind::LowByte, nullptr, nullptr,                     &TRegisterImage::DecimalPoint},
};

// The three fields of program segment n (1..8), at registers 11+3n, 12+3n and 13+3n.
struct SegmentFields {
    int16_t TRegisterImage::*S;
    int16_t TRegisterImage::*T;
    int16_t TRegisterImage::*O;
    double TRegisterImage::*SScaled;
};
inline constexpr SegmentFields kSegments[8] = {
    {&TRegisterImage::S1, &TRegisterImage::T1, &TRegisterImage::O1, &TRegisterImage::S1Scaled},
    {&TRegisterImage::S2, &TRegisterImage::T2, &TRegisterImage::O2, &TRegisterImage::S2Scaled},
    {&TRegisterImage::S3, &TRegisterImage::T3, &TRegisterImage::O3, &TRegisterImage::S3Scaled},
    {&TRegisterImage::S4, &TRegisterImage::T4, &TRegisterImage::O4, &TRegisterImage::S4Scaled},
    {&TRegisterImage::S5, &TRegisterImage::T5, &TRegisterImage::O5, &TRegisterImage::S5Scaled},
    {&TRegisterImage::S6, &TRegisterImage::T6, &TRegisterImage::O6, &TRegisterImage::S6Scaled},
    {&TRegisterImage::S7, &TRegisterImage::T7, &TRegisterImage::O7, &TRegisterImage::S7Scaled},
    {&TRegisterImage::S8, &TRegisterImage::T8, &TRegisterImage::O8, &TRegisterImage::S8Scaled},
};
constexpr int SegmentRegisterS(int n) { return 11 + 3 * n; }
constexpr int SegmentRegisterT(int n) { return 12 + 3 * n; }
constexpr int SegmentRegisterO(int n) { return 13 + 3 * n; }

// Divisor of a scaled copy: fixed, or 10 when DecimalPoint is 1 and 1 for any other value.
enum class Divisor { Ten, Hundred, DecimalPoint };

struct ScaledCopy {
    double TRegisterImage::*scaled;
    int16_t TRegisterImage::*raw;
    Divisor divisor;
    uint8_t refreshedAtBlock;
};

inline constexpr ScaledCopy kScaledCopies[] = {
    {&TRegisterImage::OUTLScaled,  &TRegisterImage::OUTL,  Divisor::Ten,          0},
    {&TRegisterImage::CURRScaled,  &TRegisterImage::CURR,  Divisor::Ten,          0},
    {&TRegisterImage::PVScaled,    &TRegisterImage::PV,    Divisor::DecimalPoint, 1},
    {&TRegisterImage::SVScaled,    &TRegisterImage::SV,    Divisor::DecimalPoint, 1},
    {&TRegisterImage::AL1Scaled,   &TRegisterImage::AL1,   Divisor::DecimalPoint, 1},
    {&TRegisterImage::AL2Scaled,   &TRegisterImage::AL2,   Divisor::DecimalPoint, 1},
    {&TRegisterImage::AL3Scaled,   &TRegisterImage::AL3,   Divisor::DecimalPoint, 1},
    {&TRegisterImage::ATVLScaled,  &TRegisterImage::ATVL,  Divisor::DecimalPoint, 1},
    {&TRegisterImage::HYS1Scaled,  &TRegisterImage::HYS1,  Divisor::DecimalPoint, 1},
    {&TRegisterImage::HYS2Scaled,  &TRegisterImage::HYS2,  Divisor::DecimalPoint, 1},
    {&TRegisterImage::PVOFScaled,  &TRegisterImage::PVOF,  Divisor::DecimalPoint, 1},
    {&TRegisterImage::HYS3Scaled,  &TRegisterImage::HYS3,  Divisor::DecimalPoint, 1},
    {&TRegisterImage::S1Scaled,    &TRegisterImage::S1,    Divisor::DecimalPoint, 1},
    {&TRegisterImage::S2Scaled,    &TRegisterImage::S2,    Divisor::DecimalPoint, 1},
    {&TRegisterImage::S3Scaled,    &TRegisterImage::S3,    Divisor::DecimalPoint, 1},
    {&TRegisterImage::S4Scaled,    &TRegisterImage::S4,    Divisor::DecimalPoint, 1},
    {&TRegisterImage::S5Scaled,    &TRegisterImage::S5,    Divisor::DecimalPoint, 1},
    {&TRegisterImage::S6Scaled,    &TRegisterImage::S6,    Divisor::DecimalPoint, 1},
    {&TRegisterImage::S7Scaled,    &TRegisterImage::S7,    Divisor::DecimalPoint, 1},
    {&TRegisterImage::S8Scaled,    &TRegisterImage::S8,    Divisor::DecimalPoint, 1},
    {&TRegisterImage::SOFTScaled,  &TRegisterImage::SOFT,  Divisor::Ten,          1},
    {&TRegisterImage::L_OUTScaled, &TRegisterImage::L_OUT, Divisor::Ten,          1},
    {&TRegisterImage::H_OUTScaled, &TRegisterImage::H_OUT, Divisor::Ten,          1},
    {&TRegisterImage::ALT1Scaled,  &TRegisterImage::ALT1,  Divisor::Hundred,      1},
    {&TRegisterImage::ALT2Scaled,  &TRegisterImage::ALT2,  Divisor::Hundred,      2},
    {&TRegisterImage::ALT3Scaled,  &TRegisterImage::ALT3,  Divisor::Hundred,      2},
    {&TRegisterImage::L_PVRScaled, &TRegisterImage::L_PVR, Divisor::Ten,          2},
    {&TRegisterImage::H_PVRScaled, &TRegisterImage::H_PVR, Divisor::Ten,          2},
};

// 10 when the decimal point is 1, and 1 for every other value (0 and 2 included).
constexpr int DecimalPointDivisor(uint8_t decimalPoint) { return decimalPoint == 1 ? 10 : 1; }

// Register k of a reply: (byte 3 + 2k) * 256 + (byte 4 + 2k).
constexpr uint16_t ReplyRegister(const uint8_t *reply, int k) {
    return static_cast<uint16_t>(reply[3 + 2 * k] << 8 | reply[4 + 2 * k]);
}

// Stores the fields of one block from a complete 45-byte read reply (block 0..2; any other
// block stores nothing), then refreshes the scaled copies tied to that block with the
// decimal point in force at this moment.
void StoreBlock(TRegisterImage &image, int block, const uint8_t *reply);
void RefreshScaledCopies(TRegisterImage &image, int block);

} // namespace tc
