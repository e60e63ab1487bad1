#pragma once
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
