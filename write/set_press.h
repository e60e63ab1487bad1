#pragma once
#include "monitor/shared_state.h"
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
};

// First press (caption "SET"): caption "ENTER", Editor shown and loaded from the Display.
// Second press (any other caption): caption "SET"; then
//  - an item without a register: nothing written or sent, WritePending untouched, Editor hidden;
//  - a text that is not a number: WritePending set, the message, Editor kept open with the
//    rejected text, WriteCommand unchanged, nothing sent;
//  - otherwise: WritePending set, WriteCommand filled, sent when communication is ticked,
//    Editor hidden.
SetPressOutcome DecideSetPress(const WriteTarget &target, const SetPressInput &input,
                               const QLocale &locale);

// A program control press: WritePending set, register 48 with the command's bit, sent when
// communication is ticked.
WriteDecision DecideProgramPress(const ProgramCommand &command, bool communicationTicked);

// Stores a decision's WritePending (with the time it was set, nowUs from LineClockUs(), for
// the poll cycle's release of an unanswered write) and WriteCommand into the shared state.
void ApplyWrite(const WriteDecision &decision, SharedState &state, int64_t nowUs);

} // namespace tc
