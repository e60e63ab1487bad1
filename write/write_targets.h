#pragma once
#include "controller/register_image.h"
#include "controller/shared_state.h"
#include "panel/control_ids.h"
#include "panel/menu_items.h"

#include <cstdint>
#include <iterator>
#include <optional>
#include <string_view>

namespace tc {

// What a SET button edits: the set value, one field of a program segment, or the item
// selected in one of the four menus.
enum class TargetKind { SetValue, S, T, O, Menu };

struct WriteTarget {
    SetTarget button;
    DisplayId display; // shows the current value; the Editor starts from its text
    EditorId editor;
    TargetKind kind;
    int segment;       // 1..8 for S, T and O; 0 otherwise
    int fixedRegister; // kNoRegister for menu targets
    Menu menu;         // for TargetKind::Menu: the menu whose selected item names the register
};

// A segment row: field 0 (S), 1 (T) or 2 (O) of segment n writes the register of that field.
constexpr WriteTarget Segment(int n, int field) {
    constexpr TargetKind kKinds[3] = {TargetKind::S, TargetKind::T, TargetKind::O};
    const int reg = SegmentItem(n, field).writeRegister;
    return {SegmentId<SetTarget>(n, field),
            SegmentId<DisplayId>(n, field),
            SegmentId<EditorId>(n, field),
            kKinds[field],
            n,
            reg,
            Menu::First};
}
constexpr WriteTarget MenuTarget(Menu menu) {
    const MenuControls &c = kMenuControls[static_cast<int>(menu)];
    return {c.setButton, c.display, c.editor, TargetKind::Menu, 0, kNoRegister, menu};
}

inline constexpr WriteTarget kWriteTargets[] = {
    {SetTarget::Sv, DisplayId::Sv, EditorId::Sv, TargetKind::SetValue, 0,
     RegisterItemNamed("SV").writeRegister, Menu::First},
    Segment(1, 0),
    Segment(1, 1),
    Segment(1, 2),
    Segment(2, 0),
    Segment(2, 1),
    Segment(2, 2),
    Segment(3, 0),
    Segment(3, 1),
    Segment(3, 2),
    Segment(4, 0),
    Segment(4, 1),
    Segment(4, 2),
    Segment(5, 0),
    Segment(5, 1),
    Segment(5, 2),
    Segment(6, 0),
    Segment(6, 1),
    Segment(6, 2),
    Segment(7, 0),
    Segment(7, 1),
    Segment(7, 2),
    Segment(8, 0),
    Segment(8, 1),
    Segment(8, 2),
    MenuTarget(Menu::First),
    MenuTarget(Menu::Second),
    MenuTarget(Menu::Third),
    MenuTarget(Menu::Fourth),
};
inline constexpr int kWriteTargetCount = static_cast<int>(std::size(kWriteTargets));
static_assert(kWriteTargetCount == kSetButtonCount && kWriteTargetCount == kSetTargetCount);

// Each row stands at the index of its SET button's id, so a lookup is an index.
constexpr bool RowsFollowTheirIds() {
    for (int i = 0; i < kWriteTargetCount; ++i)
        if (static_cast<int>(kWriteTargets[i].button) != i)
            return false;
    return true;
}
static_assert(RowsFollowTheirIds());

// Segment n writes S at 11+3n, T at 12+3n and O at 13+3n: S1 14, T1 15, O1 16 ... O8 37.
constexpr bool SegmentRowsFollowTheRegisterRule() {
    int segmentRows = 0;
    for (const WriteTarget &t : kWriteTargets) {
        const int n = t.segment;
        if ((t.kind == TargetKind::S && t.fixedRegister != SegmentRegisterS(n)) ||
            (t.kind == TargetKind::T && t.fixedRegister != SegmentRegisterT(n)) ||
            (t.kind == TargetKind::O && t.fixedRegister != SegmentRegisterO(n)))
            return false;
        if (t.kind == TargetKind::S || t.kind == TargetKind::T || t.kind == TargetKind::O)
            ++segmentRows;
    }
    return segmentRows == 24;
}
static_assert(SegmentRowsFollowTheRegisterRule());

// Program control: one bit of register 48 per command, sent at a single press.
inline constexpr int kProgramRegister = RegisterItemNamed("PROGRAM").writeRegister;

struct ProgramCommand {
    ProgramCommandId button;
    std::string_view caption;
    uint16_t value;
};
inline constexpr ProgramCommand kProgramCommands[] = {
    {ProgramCommandId::Run,  "RUN",  1 },
    {ProgramCommandId::Up,   "UP",   2 },
    {ProgramCommandId::Down, "DOWN", 4 },
    {ProgramCommandId::Stop, "STOP", 8 },
    {ProgramCommandId::Turn, "TURN", 16},
};
static_assert(std::size(kProgramCommands) == kProgramCommandCount);
static_assert(kProgramCommands[4].button == ProgramCommandId::Turn); // rows in id order

const WriteTarget &FindWriteTarget(SetTarget button);
const ProgramCommand &FindProgramCommand(ProgramCommandId button);

// The factor applied to a typed number is the divisor with which the target's Display shows
// the register, so that writing back the shown text writes back the register's own value:
// set value and S fields 10 when DecimalPoint is 1 and 1 otherwise, T 100, O 10.
int FixedTargetFactor(TargetKind kind, uint8_t decimalPoint);

// A menu item's factor follows its text form (plain 1, "0.0" 10, "0.00" 100, decimal-point
// as the set value). An item with a register but no numeric form ("L.LIN", "H.LIN", and the
// choice items whose SET button is hidden) keeps the menu's own factor: 1 when DecimalPoint
// is 0, else 10.
int MenuItemFactor(const MenuItem &item, uint8_t decimalPoint);

struct ResolvedWrite {
    int reg;
    int factor;
};

// Register and factor of a second press. menuText is the menu's selector text at that
// moment (read for menu targets only), matched exactly and with case; none for an item
// without a register ("OUTL", "LOCK", "OUT.A", the empty items) and for text naming no item.
std::optional<ResolvedWrite> ResolveWrite(const WriteTarget &target, std::u16string_view menuText,
                                          uint8_t decimalPoint);

} // namespace tc
