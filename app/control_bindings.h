/*
 * Ties control ids to pointers to members of TForm1 in six constant tables, one each for displays,
 * editors, set buttons, program buttons, lamps and menu selectors. The tables hold no controls
 * themselves; a lookup applies the member pointer to the form it is given, so the result is
 * whatever that form's member holds at the time of the call. Lamps differ: their lookups return
 * the row, and the caller picks the lit or the dark picture from it. The checks after the tables
 * run at compile time, so the lookups need no search, except for a lamp by name.
 */
#pragma once
#include "app/tform1.h"
#include "panel/control_ids.h"
#include "panel/menu_items.h"

#include <string_view>
#include <variant>

// Declarations are enough for tables of member pointers. Turning a QLineEdit or QComboBox pointer
// into a QWidget pointer needs the full classes, which the .cpp includes.
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// The one place where the rules' control ids meet the window's controls: each id is bound to
// the TForm1 member that holds its control (whose objectName the layout gives it). Every row
// stands at its id's index, which the static_asserts below check, so a lookup is an index and
// a control missing from a table does not compile.

// A member and its name, spelt once; the layout creates the control under that name.
#define BOUND(m) &TForm1::m, #m
// Fills the last four fields of a LampPair in their order, the lit picture first:
// PICTURES(Image20, Image9) gives &TForm1::Image20, &TForm1::Image9, "Image20", "Image9". Swapping
// the arguments still compiles, as both are labels, but would show the lamp the wrong way round.
#define PICTURES(lit, dark) &TForm1::lit, &TForm1::dark, #lit, #dark

using DisplayMember = std::variant<QLineEdit * TForm1::*, QComboBox * TForm1::*>;

// The only binding with a variant for its member, because a display can be one of two control
// types; the other tables each hold a single type.
struct DisplayBinding {
    // Each binding calls this field id, since RowsAtTheirIds reads it under that name.
    tc::DisplayId id;
    DisplayMember member;
    const char *name; // the member's name, which is also its control's objectName
};
// The rows follow the order of DisplayId, so a new id needs its row at the same position. The Memo
// numbers follow no fixed step and cannot be computed: T1 and O1 are Memo16 and Memo19, but T4 and
// O4 are Memo34 and Memo35.
inline constexpr DisplayBinding kDisplayBindings[] = {
    {tc::DisplayId::Pv,              BOUND(Memo3)     },
    {tc::DisplayId::Sv,              BOUND(Memo7)     },
    {tc::DisplayId::RawSv,           BOUND(Memo12)    },
    {tc::DisplayId::LastReply,       BOUND(Memo13)    },
    {tc::DisplayId::RunGroup,        BOUND(Memo62)    },
    {tc::DisplayId::RunSegment,      BOUND(Memo63)    },
    {tc::DisplayId::S1,              BOUND(Memo14)    },
    {tc::DisplayId::T1,              BOUND(Memo16)    },
    {tc::DisplayId::O1,              BOUND(Memo19)    },
    {tc::DisplayId::S2,              BOUND(Memo20)    },
    {tc::DisplayId::T2,              BOUND(Memo22)    },
    {tc::DisplayId::O2,              BOUND(Memo25)    },
    {tc::DisplayId::S3,              BOUND(Memo26)    },
    {tc::DisplayId::T3,              BOUND(Memo28)    },
    {tc::DisplayId::O3,              BOUND(Memo31)    },
    {tc::DisplayId::S4,              BOUND(Memo32)    },
    {tc::DisplayId::T4,              BOUND(Memo34)    },
    {tc::DisplayId::O4,              BOUND(Memo35)    },
    {tc::DisplayId::S5,              BOUND(Memo38)    },
    {tc::DisplayId::T5,              BOUND(Memo40)    },
    {tc::DisplayId::O5,              BOUND(Memo41)    },
    {tc::DisplayId::S6,              BOUND(Memo44)    },
    {tc::DisplayId::T6,              BOUND(Memo46)    },
    {tc::DisplayId::O6,              BOUND(Memo47)    },
    {tc::DisplayId::S7,              BOUND(Memo50)    },
    {tc::DisplayId::T7,              BOUND(Memo52)    },
    {tc::DisplayId::O7,              BOUND(Memo53)    },
    {tc::DisplayId::S8,              BOUND(Memo56)    },
    {tc::DisplayId::T8,              BOUND(Memo58)    },
    {tc::DisplayId::O8,              BOUND(Memo59)    },
    {tc::DisplayId::FirstMenu,       BOUND(Memo2)     },
    {tc::DisplayId::SecondMenu,      BOUND(Memo6)     },
    {tc::DisplayId::ThirdMenu,       BOUND(Memo9)     },
    {tc::DisplayId::FourthMenu,      BOUND(Memo11)    },
    {tc::DisplayId::AtChoice,        BOUND(ComboBox9) },
    {tc::DisplayId::InputTypeChoice, BOUND(ComboBox10)},
    {tc::DisplayId::CtTypeChoice,    BOUND(ComboBox11)},
    {tc::DisplayId::UnitChoice,      BOUND(ComboBox12)},
    {tc::DisplayId::OutKindChoice,   BOUND(ComboBox16)},
};

// Pairs an editor id with its line edit; name is the member's name as BOUND spells it.
struct EditorBinding {
    tc::EditorId id;
    QLineEdit *TForm1::*member;
    const char *name;
};
// DisplayId and EditorId share names but lead to different controls: S1 is shown in Memo14 and
// edited in Memo15. Displays such as Pv and LastReply have no row here.
inline constexpr EditorBinding kEditorBindings[] = {
    {tc::EditorId::Sv,         BOUND(Memo1) },
    {tc::EditorId::S1,         BOUND(Memo15)},
    {tc::EditorId::T1,         BOUND(Memo17)},
    {tc::EditorId::O1,         BOUND(Memo18)},
    {tc::EditorId::S2,         BOUND(Memo21)},
    {tc::EditorId::T2,         BOUND(Memo23)},
    {tc::EditorId::O2,         BOUND(Memo24)},
    {tc::EditorId::S3,         BOUND(Memo27)},
    {tc::EditorId::T3,         BOUND(Memo29)},
    {tc::EditorId::O3,         BOUND(Memo30)},
    {tc::EditorId::S4,         BOUND(Memo33)},
    {tc::EditorId::T4,         BOUND(Memo36)},
    {tc::EditorId::O4,         BOUND(Memo37)},
    {tc::EditorId::S5,         BOUND(Memo39)},
    {tc::EditorId::T5,         BOUND(Memo42)},
    {tc::EditorId::O5,         BOUND(Memo43)},
    {tc::EditorId::S6,         BOUND(Memo45)},
    {tc::EditorId::T6,         BOUND(Memo48)},
    {tc::EditorId::O6,         BOUND(Memo49)},
    {tc::EditorId::S7,         BOUND(Memo51)},
    {tc::EditorId::T7,         BOUND(Memo54)},
    {tc::EditorId::O7,         BOUND(Memo55)},
    {tc::EditorId::S8,         BOUND(Memo57)},
    {tc::EditorId::T8,         BOUND(Memo60)},
    {tc::EditorId::O8,         BOUND(Memo61)},
    {tc::EditorId::FirstMenu,  BOUND(Memo4) },
    {tc::EditorId::SecondMenu, BOUND(Memo5) },
    {tc::EditorId::ThirdMenu,  BOUND(Memo8) },
    {tc::EditorId::FourthMenu, BOUND(Memo10)},
};

// Same layout as EditorBinding, but with push buttons.
struct SetButtonBinding {
    tc::SetTarget id;
    QPushButton *TForm1::*member;
    const char *name;
};
// Names the same items in the same order as the editors, from Sv through the eight segments' S, T
// and O to the four menus. The button numbers skip BitBtn7 (S1 has BitBtn6, T1 has BitBtn8), so
// they have to be looked up, not counted.
inline constexpr SetButtonBinding kSetButtonBindings[] = {
    {tc::SetTarget::Sv,         BOUND(BitBtn5) },
    {tc::SetTarget::S1,         BOUND(BitBtn6) },
    {tc::SetTarget::T1,         BOUND(BitBtn8) },
    {tc::SetTarget::O1,         BOUND(BitBtn9) },
    {tc::SetTarget::S2,         BOUND(BitBtn10)},
    {tc::SetTarget::T2,         BOUND(BitBtn11)},
    {tc::SetTarget::O2,         BOUND(BitBtn12)},
    {tc::SetTarget::S3,         BOUND(BitBtn13)},
    {tc::SetTarget::T3,         BOUND(BitBtn14)},
    {tc::SetTarget::O3,         BOUND(BitBtn15)},
    {tc::SetTarget::S4,         BOUND(BitBtn16)},
    {tc::SetTarget::T4,         BOUND(BitBtn17)},
    {tc::SetTarget::O4,         BOUND(BitBtn18)},
    {tc::SetTarget::S5,         BOUND(BitBtn19)},
    {tc::SetTarget::T5,         BOUND(BitBtn20)},
    {tc::SetTarget::O5,         BOUND(BitBtn21)},
    {tc::SetTarget::S6,         BOUND(BitBtn22)},
    {tc::SetTarget::T6,         BOUND(BitBtn23)},
    {tc::SetTarget::O6,         BOUND(BitBtn24)},
    {tc::SetTarget::S7,         BOUND(BitBtn25)},
    {tc::SetTarget::T7,         BOUND(BitBtn26)},
    {tc::SetTarget::O7,         BOUND(BitBtn27)},
    {tc::SetTarget::S8,         BOUND(BitBtn28)},
    {tc::SetTarget::T8,         BOUND(BitBtn29)},
    {tc::SetTarget::O8,         BOUND(BitBtn30)},
    {tc::SetTarget::FirstMenu,  BOUND(BitBtn1) },
    {tc::SetTarget::SecondMenu, BOUND(BitBtn2) },
    {tc::SetTarget::ThirdMenu,  BOUND(BitBtn3) },
    {tc::SetTarget::FourthMenu, BOUND(BitBtn4) },
};

// These ids are a type of their own and are not part of ControlId, so ControlOf does not reach
// these buttons; ProgramButtonOf does.
struct ProgramButtonBinding {
    tc::ProgramCommandId id;
    QPushButton *TForm1::*member;
    const char *name;
};
inline constexpr ProgramButtonBinding kProgramButtonBindings[] = {
    {tc::ProgramCommandId::Run,  BOUND(Button1)},
    {tc::ProgramCommandId::Up,   BOUND(Button2)},
    {tc::ProgramCommandId::Down, BOUND(Button3)},
    {tc::ProgramCommandId::Stop, BOUND(Button4)},
    {tc::ProgramCommandId::Turn, BOUND(Button5)},
};

// A lamp's two pictures; name is the lamp's own ("AT"), its frame is named "Lamp" + name.
struct LampPair {
    tc::LampId id;
    // Views a string literal, so it stays valid for the whole run. It need not be spelt like the
    // id: LampId::Out1 has the name "OUT1", and FindLamp looks for the latter.
    std::string_view name;
    // Two separate labels for one lamp; At, for example, has Image13 lit and Image4 dark.
    QLabel *TForm1::*lit;
    QLabel *TForm1::*dark;
    const char *litName;
    const char *darkName;
};
// The picture numbers have no pattern between lit and dark, so each pair is written out.
inline constexpr LampPair kLampPairs[] = {
    {tc::LampId::Port,     "Port",     PICTURES(Image20, Image9) },
    {tc::LampId::Link,     "Link",     PICTURES(Image14, Image7) },
    {tc::LampId::Out1,     "OUT1",     PICTURES(Image33, Image1) },
    {tc::LampId::Out2,     "OUT2",     PICTURES(Image2,  Image3) },
    {tc::LampId::At,       "AT",       PICTURES(Image13, Image4) },
    {tc::LampId::Al1,      "AL1",      PICTURES(Image15, Image5) },
    {tc::LampId::Al2,      "AL2",      PICTURES(Image27, Image6) },
    {tc::LampId::Al3,      "AL3",      PICTURES(Image29, Image8) },
    {tc::LampId::Man,      "MAN",      PICTURES(Image30, Image10)},
    {tc::LampId::Pro,      "PRO",      PICTURES(Image31, Image11)},
    {tc::LampId::Second1,  "Second1",  PICTURES(Image16, Image12)},
    {tc::LampId::Second2,  "Second2",  PICTURES(Image28, Image18)},
    {tc::LampId::Second3,  "Second3",  PICTURES(Image35, Image19)},
    {tc::LampId::Second4,  "Second4",  PICTURES(Image36, Image21)},
    {tc::LampId::Second5,  "Second5",  PICTURES(Image37, Image22)},
    {tc::LampId::Second6,  "Second6",  PICTURES(Image38, Image23)},
    {tc::LampId::Second7,  "Second7",  PICTURES(Image39, Image25)},
    {tc::LampId::Second8,  "Second8",  PICTURES(Image40, Image24)},
    {tc::LampId::Second9,  "Second9",  PICTURES(Image41, Image26)},
    {tc::LampId::Second10, "Second10", PICTURES(Image42, Image17)},
    {tc::LampId::Program1, "Program1", PICTURES(Image76, Image50)},
    {tc::LampId::Program2, "Program2", PICTURES(Image67, Image60)},
    {tc::LampId::Program3, "Program3", PICTURES(Image68, Image61)},
    {tc::LampId::Program4, "Program4", PICTURES(Image69, Image62)},
    {tc::LampId::Program5, "Program5", PICTURES(Image70, Image63)},
};

// The selector of each menu.
struct SelectorBinding {
    // Called id, although it holds a menu, so that RowsAtTheirIds can check this table like the
    // others.
    tc::Menu id;
    QComboBox *TForm1::*member;
    const char *name;
};
inline constexpr SelectorBinding kSelectorBindings[] = {
    {tc::Menu::First,  BOUND(ComboBox2)},
    {tc::Menu::Second, BOUND(ComboBox3)},
    {tc::Menu::Third,  BOUND(ComboBox7)},
    {tc::Menu::Fourth, BOUND(ComboBox8)},
};

#undef BOUND
#undef PICTURES

// Compares each row's id with its position, counting from 0. If the first two rows were swapped,
// the first would carry 1 at position 0 and the check would fail at once.
template <class Table> constexpr bool RowsAtTheirIds(const Table &table) {
    int i = 0;
    for (const auto &row : table)
        if (static_cast<int>(row.id) != i++)
            return false;
    return true;
}
// Both halves are needed. A table without its last row still has every remaining row in place, and
// only the size shows it; two swapped rows keep the size, and only the order shows it. The array
// sizes come from the rows themselves, so a forgotten row does make the table shorter.
static_assert(std::size(kDisplayBindings) == tc::kDisplayCount && RowsAtTheirIds(kDisplayBindings));
static_assert(std::size(kEditorBindings) == tc::kEditorCount && RowsAtTheirIds(kEditorBindings));
static_assert(std::size(kSetButtonBindings) == tc::kSetTargetCount &&
              RowsAtTheirIds(kSetButtonBindings));
static_assert(std::size(kProgramButtonBindings) == tc::kProgramCommandCount &&
              RowsAtTheirIds(kProgramButtonBindings));
static_assert(std::size(kLampPairs) == tc::kLampCount && RowsAtTheirIds(kLampPairs));
static_assert(std::size(kSelectorBindings) == tc::kMenuCount && RowsAtTheirIds(kSelectorBindings));

// The control bound to an id.
QWidget *DisplayOf(const TForm1 &f, tc::DisplayId id);
// Like the other lookups by id, it does not check the range: the id has to be one of the
// enumerators, not a count or a number cast from outside.
QLineEdit *EditorOf(const TForm1 &f, tc::EditorId id);
QPushButton *SetButtonOf(const TForm1 &f, tc::SetTarget id);
QPushButton *ProgramButtonOf(const TForm1 &f, tc::ProgramCommandId id);
QComboBox *SelectorOf(const TForm1 &f, tc::Menu menu);
// Takes a display, an editor or a set button and passes it to the matching lookup above.
QWidget *ControlOf(const TForm1 &f, const tc::ControlId &id);
// Refers to a row of the constant table, so it stays valid for the whole run and belongs to no
// form; apply lit or dark to a form to get the label.
const LampPair &LampOf(tc::LampId id);

// The lamp with that name, or null.
const LampPair *FindLamp(std::string_view name);
