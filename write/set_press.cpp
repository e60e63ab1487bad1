/*
 * Works out what a SET or program control press does, as plain values that the window then
 * applies. DecideSetPress and DecideProgramPress touch neither widgets nor shared state;
 * ApplyWrite stores their WriteDecision, and sending is left to the caller.
 */
#include "write/set_press.h"

#include "line/poll_cycle.h"

#include "write/encode_set_value.h"

#include <string_view>

namespace tc {

namespace {

// Splits the value into high and low byte: 255 gives 0x00 and 0xFF, -1999 (0xF831) gives 0xF8 and
// 0x31.
WriteCommandRecord Command(int reg, uint16_t value) {
    return {static_cast<uint8_t>(reg), static_cast<uint8_t>(value >> 8),
            static_cast<uint8_t>(value & 0xFF)};
}

// Borrows the string's buffer without copying, so text must outlive the view.
std::u16string_view View(const QString &text) {
    return {reinterpret_cast<const char16_t *>(text.utf16()), static_cast<size_t>(text.size())};
}

} // namespace

SetPressOutcome DecideSetPress(const WriteTarget &target, const SetPressInput &input,
                               const QLocale &locale) {
    SetPressOutcome out;
    const bool unrefreshedItem =
        target.kind == TargetKind::Menu && NoReplyRefreshes(target.menu, View(input.menuText));
    if (input.caption == kCaptionSet) {
        out.caption = kCaptionEnter.toString();
        out.editorVisible = true;
        out.editorText = unrefreshedItem ? QString() : input.displayText;
        out.editorDecimalPoint = input.decimalPoint;
        return out;
    }

    out.caption = kCaptionSet.toString();
    out.editorText = input.editorText;
    const std::optional<ResolvedWrite> resolved =
        ResolveWrite(target, View(input.menuText), input.decimalPoint);
    // Returns before the pending flag is set, so out.write keeps its defaults and ApplyWrite does
    // nothing with it.
    if (!resolved || (unrefreshedItem && input.editorText.isEmpty())) {
        out.editorVisible = false;
        return out;
    }

    // Set ahead of the parsing so that a rejected text carries it too, though without a command.
    out.write.setWritePending = true;
    const std::optional<uint16_t> value =
        EncodeSetValue(input.editorText, resolved->factor, locale);
    if (!value) {
        out.editorVisible = true;
        out.message = InvalidNumberMessage(input.editorText);
        return out;
    }
    out.write.writeCommand = Command(resolved->reg, *value);
    out.factor = resolved->factor;
    out.write.send = input.communicationTicked;
    out.editorVisible = false;
    return out;
}

WriteDecision DecideProgramPress(const ProgramCommand &command, bool communicationTicked) {
    WriteDecision d;
    d.setWritePending = true;
    d.writeCommand = Command(kProgramRegister, command.value);
    d.send = communicationTicked;
    return d;
}

void ApplyWrite(const WriteDecision &decision, SharedState &state, int64_t nowUs) {
    if (decision.setWritePending)
        MarkWritePending(state, nowUs);
    // Without a command the previous one stays in place.
    if (decision.writeCommand)
        state.WriteCommand = *decision.writeCommand;
}

} // namespace tc
