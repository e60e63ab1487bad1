#pragma once
#include <variant>

// The controls the panel's rules read and write, named by what they show or do. The window
// binds each id to one of its controls in a single table (app/control_bindings.h), so a
// control is named once and a misspelt one does not compile.
namespace tc {

// Displays: the fields and choice lists that show values (a choice list shows its item).
enum class DisplayId {
    Pv,        // process value, or the error text
    Sv,        // set value
    RawSv,     // register 1 as an unsigned number
    LastReply, // byte 0 x 256 + byte 1 of the last chunk
    RunGroup,
    RunSegment,
    S1,
    T1,
    O1,
    S2,
    T2,
    O2,
    S3,
    T3,
    O3,
    S4,
    T4,
    O4,
    S5,
    T5,
    O5,
    S6,
    T6,
    O6,
    S7,
    T7,
    O7,
    S8,
    T8,
    O8,
    FirstMenu,
    SecondMenu,
    ThirdMenu,
    FourthMenu,
    AtChoice,        // "NO" / "YES"
    InputTypeChoice, // "K1" .. "AN5"
    CtTypeChoice,    // "5-5" .. "5-500"
    UnitChoice,      // "C", "F", "N"
    OutKindChoice,   // "HERT", "COOL"
};
inline constexpr int kDisplayCount = static_cast<int>(DisplayId::OutKindChoice) + 1;

// Editors: where a number is typed between the two presses of a SET button.
enum class EditorId {
    Sv,
    S1,
    T1,
    O1,
    S2,
    T2,
    O2,
    S3,
    T3,
    O3,
    S4,
    T4,
    O4,
    S5,
    T5,
    O5,
    S6,
    T6,
    O6,
    S7,
    T7,
    O7,
    S8,
    T8,
    O8,
    FirstMenu,
    SecondMenu,
    ThirdMenu,
    FourthMenu,
};
inline constexpr int kEditorCount = static_cast<int>(EditorId::FourthMenu) + 1;

// SET buttons, in the order of the write targets' table.
enum class SetTarget {
    Sv,
    S1,
    T1,
    O1,
    S2,
    T2,
    O2,
    S3,
    T3,
    O3,
    S4,
    T4,
    O4,
    S5,
    T5,
    O5,
    S6,
    T6,
    O6,
    S7,
    T7,
    O7,
    S8,
    T8,
    O8,
    FirstMenu,
    SecondMenu,
    ThirdMenu,
    FourthMenu,
};
inline constexpr int kSetTargetCount = static_cast<int>(SetTarget::FourthMenu) + 1;

// Program control buttons, one bit of register 48 each.
enum class ProgramCommandId { Run, Up, Down, Stop, Turn };
inline constexpr int kProgramCommandCount = static_cast<int>(ProgramCommandId::Turn) + 1;

// Lamps: two pictures at one place, a lit and a dark one.
enum class LampId {
    Port,
    Link,
    Out1,
    Out2,
    At,
    Al1,
    Al2,
    Al3,
    Man,
    Pro,
    Second1,
    Second2,
    Second3,
    Second4,
    Second5,
    Second6,
    Second7,
    Second8,
    Second9,
    Second10,
    Program1,
    Program2,
    Program3,
    Program4,
    Program5,
};
inline constexpr int kLampCount = static_cast<int>(LampId::Program5) + 1;

// Field 0 (S), 1 (T) or 2 (O) of program segment n (1..8) in the display, editor and SET
// target ids, where S1, T1, O1, S2 ... follow each other: SegmentId<DisplayId>(2, 2) is O2.
template <class Id> constexpr Id SegmentId(int n, int field) {
    return static_cast<Id>(static_cast<int>(Id::S1) + 3 * (n - 1) + field);
}
static_assert(SegmentId<DisplayId>(8, 2) == DisplayId::O8);
static_assert(SegmentId<EditorId>(8, 2) == EditorId::O8);
static_assert(SegmentId<SetTarget>(8, 2) == SetTarget::O8);

// Any control whose visibility or key filter the rules decide.
using ControlId = std::variant<DisplayId, EditorId, SetTarget>;

} // namespace tc
