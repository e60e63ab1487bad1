#pragma once
#include "controller/register_fields.h"
#include "controller/register_table.h"

#include <array>
#include <cstdint>

// The panel's copy of the controller's values (TRegisterImage, in register_fields.h) and how
// read replies fill it. The read map and the scaled copies are derived from kRegisterTable.
namespace tc {

struct ReadMapEntry {
    uint8_t block;
    uint8_t index;
    FieldKind kind;
    int16_t TRegisterImage::*raw;     // for Raw
    uint16_t TRegisterImage::*status; // for Status
    uint8_t TRegisterImage::*byte;    // for LowByte
};

namespace derive {
constexpr int CountReadable() {
    int n = 0;
    for (const RegisterItem &i : kRegisterTable)
        n += i.readable() ? 1 : 0;
    return n;
}
constexpr int CountScaledCopies() {
    int n = 0;
    for (const RegisterItem &i : kRegisterTable)
        n += i.scaledCopy != nullptr ? 1 : 0;
    return n;
}
// Every readable item, in register order.
constexpr std::array<ReadMapEntry, CountReadable()> ReadMap() {
    std::array<ReadMapEntry, CountReadable()> out{};
    size_t n = 0;
    for (const RegisterItem &i : kRegisterTable) {
        if (!i.readable())
            continue;
        ReadMapEntry e{static_cast<uint8_t>(i.block), i.index, i.kind, i.raw, i.status, i.byte};
        size_t at = n++;
        for (; at > 0 && out[at - 1].block * kBlockRegisters + out[at - 1].index >
                             e.block * kBlockRegisters + e.index;
             --at)
            out[at] = out[at - 1];
        out[at] = e;
    }
    return out;
}
} // namespace derive

// Register = kBlockFirstRegister[block] + index.
inline constexpr auto kReadMap = derive::ReadMap();

// The three fields of program segment n (1..8), at registers 11+3n, 12+3n and 13+3n.
struct SegmentFields {
    int16_t TRegisterImage::*S;
    int16_t TRegisterImage::*T;
    int16_t TRegisterImage::*O;
    double TRegisterImage::*SScaled;
};
namespace derive {
constexpr std::array<SegmentFields, 8> Segments() {
    std::array<SegmentFields, 8> out{};
    for (int n = 1; n <= 8; ++n)
        out[static_cast<size_t>(n - 1)] = {SegmentItem(n, 0).raw, SegmentItem(n, 1).raw,
                                           SegmentItem(n, 2).raw, SegmentItem(n, 0).scaledCopy};
    return out;
}
} // namespace derive
inline constexpr auto kSegments = derive::Segments();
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

namespace derive {
constexpr Divisor DivisorOf(Scale s) {
    return s == Scale::Hundred ? Divisor::Hundred
                               : (s == Scale::DecimalPoint ? Divisor::DecimalPoint : Divisor::Ten);
}
constexpr std::array<ScaledCopy, CountScaledCopies()> ScaledCopies() {
    std::array<ScaledCopy, CountScaledCopies()> out{};
    size_t n = 0;
    for (const RegisterItem &i : kRegisterTable)
        if (i.scaledCopy != nullptr)
            out[n++] = {i.scaledCopy, i.raw, DivisorOf(i.scale),
                        static_cast<uint8_t>(i.scaledAtBlock)};
    return out;
}
} // namespace derive
inline constexpr auto kScaledCopies = derive::ScaledCopies();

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
