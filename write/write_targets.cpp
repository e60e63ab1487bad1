/*
 * Turns a SET press into the register to write and the factor for the typed number. Fixed targets
 * take their register from the table row, while menu targets look it up from the selected text on
 * each call, so the result holds only for that selection.
 */
#include "write/write_targets.h"

namespace tc {

const WriteTarget &FindWriteTarget(SetTarget button) {
    // The index is unchecked, so the id must lie within 0 to kWriteTargetCount - 1.
    return kWriteTargets[static_cast<int>(button)];
}

const ProgramCommand &FindProgramCommand(ProgramCommandId button) {
    return kProgramCommands[static_cast<int>(button)];
}

// The scale of the item the target writes: the set value's, or segment 1's field of that kind
// (every segment scales its fields alike).
int FixedTargetFactor(TargetKind kind, uint8_t decimalPoint) {
    switch (kind) {
    case TargetKind::T:
        return ScaleDivisor(SegmentItem(1, 1).scale, decimalPoint);
    case TargetKind::O:
        return ScaleDivisor(SegmentItem(1, 2).scale, decimalPoint);
    // ResolveWrite sends menu targets to MenuItemFactor, so Menu gets the set value's scale only
    // on a direct call.
    case TargetKind::SetValue:
    case TargetKind::Menu:
        break;
    case TargetKind::S:
        return ScaleDivisor(SegmentItem(1, 0).scale, decimalPoint);
    }
    return ScaleDivisor(RegisterItemNamed("SV").scale, decimalPoint);
}

int MenuItemFactor(const MenuItem &item, uint8_t decimalPoint) {
    if (const std::optional<int> divisor = FormDivisor(item.form, decimalPoint))
        return *divisor;
    return decimalPoint == 0 ? 1 : 10;
}

std::optional<ResolvedWrite> ResolveWrite(const WriteTarget &target, std::u16string_view menuText,
                                          uint8_t decimalPoint) {
    if (target.kind != TargetKind::Menu)
        return ResolvedWrite{target.fixedRegister, FixedTargetFactor(target.kind, decimalPoint)};
    const MenuItem *item = FindMenuItem(target.menu, menuText);
    // Stops kNoRegister from being returned as a register number.
    if (item == nullptr || item->writeRegister == kNoRegister)
        return std::nullopt;
    return ResolvedWrite{item->writeRegister, MenuItemFactor(*item, decimalPoint)};
}

} // namespace tc
