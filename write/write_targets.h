#pragma once
#include "monitor/register_image.h"
#include "monitor/shared_state.h"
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
    std::string_view button;
    std::string_view display; // shows the current value; the Editor starts from its text
    std::string_view editor;
    TargetKind kind;
    int segment;       // 1..8 for S, T and O; 0 otherwise
    int fixedRegister; // kNoRegister for menu targets
    Menu menu;         // for TargetKind::Menu: the menu whose selected item names the register
};

constexpr WriteTarget Fixed(std::string_view button, std::string_view display,
                            std::string_view editor, TargetKind kind, int segment, int reg) {
    return {button, display, editor, kind, segment, reg, Menu::First};
}
constexpr WriteTarget MenuTarget(std::string_view button, Menu menu) {
    const MenuControls &c = kMenuControls[static_cast<int>(menu)];
    return {button, c.display, c.editor, TargetKind::Menu, 0, kNoRegister, menu};
}

inline constexpr WriteTarget kWriteTargets[] = {
    Fixed("BitBtn5", "Memo7", "Memo1", TargetKind::SetValue, 0, 1),
    Fixed("BitBtn6", "Memo14", "Memo15", TargetKind::S, 1, 14),
    Fixed("BitBtn8", "Memo16", "Memo17", TargetKind::T, 1, 15),
    Fixed("BitBtn9", "Memo19", "Memo18", TargetKind::O, 1, 16),
    Fixed("BitBtn10", "Memo20", "Memo21", TargetKind::S, 2, 17),
    Fixed("BitBtn11", "Memo22", "Memo23", TargetKind::T, 2, 18),
    Fixed("BitBtn12", "Memo25", "Memo24", TargetKind::O, 2, 19),
    Fixed("BitBtn13", "Memo26", "Memo27", TargetKind::S, 3, 20),
    Fixed("BitBtn14", "Memo28", "Memo29", TargetKind::T, 3, 21),
    Fixed("BitBtn15", "Memo31", "Memo30", TargetKind::O, 3, 22),
    Fixed("BitBtn16", "Memo32", "Memo33", TargetKind::S, 4, 23),
    Fixed("BitBtn17", "Memo34", "Memo36", TargetKind::T, 4, 24),
    Fixed("BitBtn18", "Memo35", "Memo37", TargetKind::O, 4, 25),
    Fixed("BitBtn19", "Memo38", "Memo39", TargetKind::S, 5, 26),
    Fixed("BitBtn20", "Memo40", "Memo42", TargetKind::T, 5, 27),
    Fixed("BitBtn21", "Memo41", "Memo43", TargetKind::O, 5, 28),
    Fixed("BitBtn22", "Memo44", "Memo45", TargetKind::S, 6, 29),
    Fixed("BitBtn23", "Memo46", "Memo48", TargetKind::T, 6, 30),
    Fixed("BitBtn24", "Memo47", "Memo49", TargetKind::O, 6, 31),
    Fixed("BitBtn25", "Memo50", "Memo51", TargetKind::S, 7, 32),
    Fixed("BitBtn26", "Memo52", "Memo54", TargetKind::T, 7, 33),
    Fixed("BitBtn27", "Memo53", "Memo55", TargetKind::O, 7, 34),
    Fixed("BitBtn28", "Memo56", "Memo57", TargetKind::S, 8, 35),
    Fixed("BitBtn29", "Memo58", "Memo60", TargetKind::T, 8, 36),
    Fixed("BitBtn30", "Memo59", "Memo61", TargetKind::O, 8, 37),
    MenuTarget("BitBtn1", Menu::First),
    MenuTarget("BitBtn2", Menu::Second),
    MenuTarget("BitBtn3", Menu::Third),
    MenuTarget("BitBtn4", Menu::Fourth),
};
inline constexpr int kWriteTargetCount = static_cast<int>(std::size(kWriteTargets));
static_assert(kWriteTargetCount == kSetButtonCount);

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
inline constexpr int kProgramRegister = 48;

struct ProgramCommand {
    std::string_view button;
    std::string_view caption;
    uint16_t value;
};
inline constexpr ProgramCommand kProgramCommands[] = {
    {"Button1", "RUN",  1 },
    {"Button2", "UP",   2 },
    {"Button3", "DOWN", 4 },
    {"Button4", "STOP", 8 },
    {"Button5", "TURN", 16},
};

const WriteTarget *FindWriteTarget(std::string_view button);
const ProgramCommand *FindProgramCommand(std::string_view button);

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
