#pragma once
#include "controller/register_fields.h"

#include <cstdint>
#include <iterator>
#include <optional>
#include <string_view>

namespace tc {

// The one description of every item the panel knows. The read map, the scaled copies, the
// menus, the write targets, the record row, the trend sample and the parameter sets are all
// derived from kRegisterTable; an item's read position and its write register are separate
// columns, because the controller does not always write an item where it reads it.

inline constexpr int kBlockCount = 3;
inline constexpr int kBlockRegisters = 20;
inline constexpr uint8_t kBlockFirstRegister[kBlockCount] = {0, 20, 40};
inline constexpr int kNoRegister = -1;

// How a register lands in its field.
enum class FieldKind {
    Raw,     // int16_t, two's complement
    Status,  // uint16_t StatusWord
    LowByte, // uint8_t, low byte of the register (DecimalPoint)
};

// How an item's raw word becomes the number shown: as it is, / 10, / 100, or / 10 only while
// DecimalPoint is 1.
enum class Scale { None, Ten, Hundred, DecimalPoint };

// The fixed list of texts a value picks from, if any.
enum class Choice { None, YesNo, InputType, CtType, Unit, OutKind };

enum class Menu { First, Second, Third, Fourth };
inline constexpr int kMenuCount = 4;

// Where an item stands when a parameter set is written back: the configuration first (the
// decimal point, input, unit, range limits), then the set values, alarms and control
// parameters, then the program; Never for what is only shown or is a command.
enum class RestoreGroup { Configuration, Values, Program, Never };

struct RegisterItem {
    std::string_view name; // as the panel shows it ("" is an empty selector line)
    std::optional<Menu> menu;
    int8_t block = -1; // read position: block 0..2 and index in it; -1: not read
    uint8_t index = 0;
    FieldKind kind = FieldKind::Raw;
    int writeRegister = kNoRegister;
    Scale scale = Scale::None;
    bool isSigned = true;
    Choice choice = Choice::None;
    RestoreGroup group = RestoreGroup::Never;
    int16_t TRegisterImage::*raw = nullptr;
    uint8_t TRegisterImage::*byte = nullptr;
    uint16_t TRegisterImage::*status = nullptr;
    double TRegisterImage::*scaledCopy = nullptr; // raw scaled, refreshed at scaledAtBlock
    int8_t scaledAtBlock = -1;

    constexpr bool readable() const { return block >= 0; }
    constexpr int readRegister() const {
        return block >= 0 ? kBlockFirstRegister[block] + index : kNoRegister;
    }

    constexpr RegisterItem readAt(int b, int i) const {
        RegisterItem c = *this;
        c.block = static_cast<int8_t>(b);
        c.index = static_cast<uint8_t>(i);
        return c;
    }
    constexpr RegisterItem writes(int reg) const {
        RegisterItem c = *this;
        c.writeRegister = reg;
        return c;
    }
    constexpr RegisterItem scaled(Scale s, double TRegisterImage::*copy = nullptr,
                                  int atBlock = -1) const {
        RegisterItem c = *this;
        c.scale = s;
        c.scaledCopy = copy;
        c.scaledAtBlock = static_cast<int8_t>(atBlock);
        return c;
    }
    constexpr RegisterItem choices(Choice list) const {
        RegisterItem c = *this;
        c.choice = list;
        return c;
    }
    constexpr RegisterItem in(Menu m) const {
        RegisterItem c = *this;
        c.menu = m;
        return c;
    }
    constexpr RegisterItem restored(RestoreGroup g) const {
        RegisterItem c = *this;
        c.group = g;
        return c;
    }
};

namespace table {
using R = TRegisterImage;
// A signed 16-bit word.
constexpr RegisterItem Word(std::string_view name, int16_t R::*f) {
    RegisterItem i;
    i.name = name;
    i.raw = f;
    return i;
}
// The low byte of a register, unsigned.
constexpr RegisterItem LowByte(std::string_view name, uint8_t R::*f) {
    RegisterItem i;
    i.name = name;
    i.byte = f;
    i.kind = FieldKind::LowByte;
    i.isSigned = false;
    return i;
}
constexpr RegisterItem Bits(std::string_view name, uint16_t R::*f) {
    RegisterItem i;
    i.name = name;
    i.status = f;
    i.kind = FieldKind::Status;
    i.isSigned = false;
    return i;
}
// A selector line with nothing behind it, or a register the panel writes but never reads.
constexpr RegisterItem Named(std::string_view name) {
    RegisterItem i;
    i.name = name;
    return i;
}
constexpr RegisterItem Segment(std::string_view name, int16_t R::*f, int reg, Scale s,
                               double R::*copy = nullptr) {
    return Word(name, f)
        .readAt(reg / kBlockRegisters, reg % kBlockRegisters)
        .writes(reg)
        .scaled(s, copy, copy ? 1 : -1)
        .restored(RestoreGroup::Program);
}

constexpr Menu M1 = Menu::First, M2 = Menu::Second, M3 = Menu::Third, M4 = Menu::Fourth;
constexpr Scale Ten = Scale::Ten, Hundred = Scale::Hundred, Dp = Scale::DecimalPoint;
constexpr RestoreGroup Cfg = RestoreGroup::Configuration, Val = RestoreGroup::Values;
// Menu items stand in their selector's list order.
inline constexpr RegisterItem kRegisterTable[] = {
    // Shown in the panel's own displays, or only read.
    Word("PV", &R::PV).readAt(0, 0).scaled(Dp, &R::PVScaled, 1),
    Word("SV", &R::SV).readAt(0, 1).writes(1).scaled(Dp, &R::SVScaled, 1).restored(Val),
    Bits("StatusWord", &R::StatusWord).readAt(2, 7),
    Word("RunGroup", &R::RunGroup).readAt(2, 10),
    Word("RunSegment", &R::RunSegment).readAt(2, 11),
    Named("PROGRAM").writes(48),
    // The first menu.
    Word("OUTL", &R::OUTL).readAt(0, 2).scaled(Ten, &R::OUTLScaled, 0).in(M1),
    Word("AT", &R::AT).readAt(0, 3).choices(Choice::YesNo).in(M1),
    Word("AL1", &R::AL1).readAt(0, 4).writes(4).scaled(Dp, &R::AL1Scaled, 1).in(M1).restored(Val),
    Word("CURR", &R::CURR)
        .readAt(0, 5)
        .writes(5)
        .scaled(Ten, &R::CURRScaled, 0)
        .in(M1)
        .restored(Val),
    Word("AL2", &R::AL2).readAt(0, 6).writes(6).scaled(Dp, &R::AL2Scaled, 1).in(M1).restored(Val),
    Word("AL3", &R::AL3).readAt(0, 7).writes(7).scaled(Dp, &R::AL3Scaled, 1).in(M1).restored(Val),
    // The second menu.
    Word("P1", &R::P1).readAt(0, 8).writes(8).in(M2).restored(Val),
    Word("I1", &R::I1).readAt(0, 9).writes(9).in(M2).restored(Val),
    Word("D1", &R::D1).readAt(0, 10).writes(10).in(M2).restored(Val),
    Word("ATVL", &R::ATVL)
        .readAt(0, 11)
        .writes(11)
        .scaled(Dp, &R::ATVLScaled, 1)
        .in(M2)
        .restored(Val),
    Word("CYT1", &R::CYT1).readAt(0, 12).writes(12).in(M2).restored(Val),
    Word("HYS1", &R::HYS1)
        .readAt(0, 13)
        .writes(13)
        .scaled(Dp, &R::HYS1Scaled, 1)
        .in(M2)
        .restored(Val),
    Word("P2", &R::P2).writes(14).in(M2).restored(Val),
    Word("I2", &R::I2).writes(15).in(M2).restored(Val),
    Word("D2", &R::D2).writes(16).in(M2).restored(Val),
    Word("CYT2", &R::CYT2).writes(17).in(M2).restored(Val),
    Word("HYS2", &R::HYS2).writes(18).scaled(Dp, &R::HYS2Scaled, 1).in(M2).restored(Val),
    Word("P3", &R::P3).writes(19).in(M2).restored(Val),
    Word("I3", &R::I3).writes(20).in(M2).restored(Val),
    Word("D3", &R::D3).writes(21).in(M2).restored(Val),
    Word("CYT3", &R::CYT3).writes(22).in(M2).restored(Val),
    Word("HYS3", &R::HYS3).writes(23).scaled(Dp, &R::HYS3Scaled, 1).in(M2).restored(Val),
    Word("PID", &R::PID).writes(24).in(M2).restored(Val),
    Named("LOCK").in(M2),
    Named("").in(M2),
    // The third menu.
    LowByte("INP1", &R::INP1).choices(Choice::InputType).in(M3).restored(Cfg),
    LowByte("DP", &R::DecimalPoint).readAt(2, 14).writes(26).in(M3).restored(Cfg),
    LowByte("CT", &R::CT).writes(27).in(M3).restored(Cfg),
    LowByte("CT.TY", &R::CT_TY).writes(28).choices(Choice::CtType).in(M3).restored(Cfg),
    LowByte("UNIT", &R::UNIT).writes(29).choices(Choice::Unit).in(M3).restored(Cfg),
    Named("L.LIN").writes(30).in(M3).restored(Cfg),
    Named("H.LIN").writes(31).in(M3).restored(Cfg),
    Word("OUT", &R::OUT).writes(32).choices(Choice::OutKind).in(M3).restored(Cfg),
    Word("FILT", &R::FILT).writes(33).in(M3).restored(Cfg),
    Named("OUT.A").in(M3),
    Named("").in(M3),
    // The fourth menu.
    Word("SOFT", &R::SOFT).writes(34).scaled(Ten, &R::SOFTScaled, 1).in(M4).restored(Val),
    Word("L.OUT", &R::L_OUT).writes(35).scaled(Ten, &R::L_OUTScaled, 1).in(M4).restored(Val),
    Word("H.OUT", &R::H_OUT).writes(36).scaled(Ten, &R::H_OUTScaled, 1).in(M4).restored(Val),
    Word("ALD1", &R::ALD1).readAt(1, 18).writes(37).in(M4).restored(Val),
    Word("ALT1", &R::ALT1)
        .readAt(1, 19)
        .writes(38)
        .scaled(Hundred, &R::ALT1Scaled, 1)
        .in(M4)
        .restored(Val),
    Word("ALD2", &R::ALD2).readAt(2, 0).writes(39).in(M4).restored(Val),
    Word("ALT2", &R::ALT2)
        .readAt(2, 1)
        .writes(40)
        .scaled(Hundred, &R::ALT2Scaled, 2)
        .in(M4)
        .restored(Val),
    Word("ALD3", &R::ALD3).readAt(2, 2).writes(41).in(M4).restored(Val),
    Word("ALT3", &R::ALT3)
        .readAt(2, 3)
        .writes(42)
        .scaled(Hundred, &R::ALT3Scaled, 2)
        .in(M4)
        .restored(Val),
    Word("RU.CY", &R::RU_CY).writes(43).in(M4).restored(Val),
    Word("PVOF", &R::PVOF)
        .readAt(2, 4)
        .writes(44)
        .scaled(Dp, &R::PVOFScaled, 1)
        .in(M4)
        .restored(Cfg),
    Word("L.PVR", &R::L_PVR)
        .readAt(2, 5)
        .writes(45)
        .scaled(Ten, &R::L_PVRScaled, 2)
        .in(M4)
        .restored(Cfg),
    Word("H.PVR", &R::H_PVR)
        .readAt(2, 6)
        .writes(46)
        .scaled(Ten, &R::H_PVRScaled, 2)
        .in(M4)
        .restored(Cfg),
    // The program: segment n's set value, time (two decimals) and output limit (one decimal).
    Segment("S1", &R::S1, 14, Dp, &R::S1Scaled),
    Segment("T1", &R::T1, 15, Hundred),
    Segment("O1", &R::O1, 16, Ten),
    Segment("S2", &R::S2, 17, Dp, &R::S2Scaled),
    Segment("T2", &R::T2, 18, Hundred),
    Segment("O2", &R::O2, 19, Ten),
    Segment("S3", &R::S3, 20, Dp, &R::S3Scaled),
    Segment("T3", &R::T3, 21, Hundred),
    Segment("O3", &R::O3, 22, Ten),
    Segment("S4", &R::S4, 23, Dp, &R::S4Scaled),
    Segment("T4", &R::T4, 24, Hundred),
    Segment("O4", &R::O4, 25, Ten),
    Segment("S5", &R::S5, 26, Dp, &R::S5Scaled),
    Segment("T5", &R::T5, 27, Hundred),
    Segment("O5", &R::O5, 28, Ten),
    Segment("S6", &R::S6, 29, Dp, &R::S6Scaled),
    Segment("T6", &R::T6, 30, Hundred),
    Segment("O6", &R::O6, 31, Ten),
    Segment("S7", &R::S7, 32, Dp, &R::S7Scaled),
    Segment("T7", &R::T7, 33, Hundred),
    Segment("O7", &R::O7, 34, Ten),
    Segment("S8", &R::S8, 35, Dp, &R::S8Scaled),
    Segment("T8", &R::T8, 36, Hundred),
    Segment("O8", &R::O8, 37, Ten),
};
} // namespace table
using table::kRegisterTable;

inline constexpr int kRegisterItemCount = static_cast<int>(std::size(kRegisterTable));

// The index of the named item in kRegisterTable, or -1 ("" names no item).
constexpr int RegisterItemIndex(std::string_view name) {
    if (name.empty())
        return -1;
    for (int i = 0; i < kRegisterItemCount; ++i)
        if (kRegisterTable[i].name == name)
            return i;
    return -1;
}
constexpr const RegisterItem &RegisterItemNamed(std::string_view name) {
    return kRegisterTable[RegisterItemIndex(name)];
}

// Segment n's item (1..8) of field 0 (S), 1 (T) or 2 (O): rows stand S, T, O from S1 on.
constexpr const RegisterItem &SegmentItem(int n, int field) {
    return kRegisterTable[RegisterItemIndex("S1") + 3 * (n - 1) + field];
}

// 10 when the decimal point is 1, and 1 for every other value (0 and 2 included).
constexpr int DecimalPointDivisor(uint8_t decimalPoint) { return decimalPoint == 1 ? 10 : 1; }

// The divisor of a scale at the given decimal point.
constexpr int ScaleDivisor(Scale scale, uint8_t decimalPoint) {
    switch (scale) {
    case Scale::Ten:
        return 10;
    case Scale::Hundred:
        return 100;
    case Scale::DecimalPoint:
        return DecimalPointDivisor(decimalPoint);
    case Scale::None:
        break;
    }
    return 1;
}

// The item's value in the image as a number, raw / its scale's divisor at the image's decimal
// point (PV 253 at decimal point 1 is 25.3); 0 for an item without a field.
double ItemValue(const TRegisterImage &image, const RegisterItem &item);

} // namespace tc
