#pragma once
#include "controller/shared_state.h"
#include "write/write_targets.h"

#include <QLocale>
#include <QString>
#include <QStringView>

#include <optional>

namespace tc {

// A SET button's caption is its editing state.
inline constexpr QStringView kCaptionSet = u"SET";
inline constexpr QStringView kCaptionEnter = u"ENTER";

// What a press does to the shared write state. The window sends (SendWriteRequest) when
// send is set, after applying the rest with ApplyWrite.
struct WriteDecision {
    std::optional<WriteCommandRecord> writeCommand; // none: WriteCommand stays as it is
    bool send = false;
    bool setWritePending = false;
};

// What the window reads back from its controls at a SET press.
struct SetPressInput {
    QString caption;     // the button's caption before the press
    QString displayText; // the target's Display
    QString editorText;  // the target's Editor
    QString menuText;    // the menu's selector text (menu targets only)
    // The decimal point of the text the Editor starts from: at the first press the one the
    // Display was written with, at the second the one remembered from the first press
    // (SetPressOutcome::editorDecimalPoint). A set value shown as "255" before a block 2 turned
    // the decimal point to 1 is written back as 255, not 2550.
    uint8_t decimalPoint = 0;
    bool communicationTicked = false; // "通讯"
};

// What the window applies after a SET press.
struct SetPressOutcome {
    QString caption;
    bool editorVisible = false;
    QString editorText;             // the Editor's whole text afterwards
    std::optional<QString> message; // error message box, shown after the rest is applied
    WriteDecision write;
    // First press: the decimal point to remember for this Editor until its second press.
    uint8_t editorDecimalPoint = 0;
    // Second press with a write: the factor the typed number was multiplied by.
    int factor = 0;
};

// First press (caption "SET"): caption "ENTER", Editor shown and loaded from the Display; for
// a menu item that no reply refreshes ("L.LIN", "H.LIN") the Display shows another item's
// value, so the Editor starts empty.
// Second press (any other caption): caption "SET"; then
//  - an item without a register, or an item that no reply refreshes with an empty Editor:
//    nothing written or sent, WritePending untouched, Editor hidden;
//  - a text that is not a number: WritePending set, the message, Editor kept open with the
//    rejected text, WriteCommand unchanged, nothing sent;
//  - otherwise: WritePending set, WriteCommand filled, sent when communication is ticked,
//    Editor hidden.
// The factor follows input.decimalPoint, not the controller's decimal point at this moment.
SetPressOutcome DecideSetPress(const WriteTarget &target, const SetPressInput &input,
                               const QLocale &locale);

// A program control press: WritePending set, register 48 with the command's bit, sent when
// communication is ticked.
WriteDecision DecideProgramPress(const ProgramCommand &command, bool communicationTicked);

// Stores a decision's WritePending (with the time it was set, nowUs from LineClockUs(), for
// the poll cycle's release of an unanswered write) and WriteCommand into the shared state.
void ApplyWrite(const WriteDecision &decision, SharedState &state, int64_t nowUs);

} // namespace tc
