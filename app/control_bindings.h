#pragma once
#include "app/tform1.h"
#include "panel/control_ids.h"
#include "panel/menu_items.h"

#include <string_view>
#include <variant>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// The one place where the rules' control ids meet the window's controls: each id is bound to
// the TForm1 member that holds its control (whose objectName the layout gives it). Every row
// stands at its id's index, which the static_asserts below check, so a lookup is an index and
// a control missing from a table does not compile.

using DisplayMember = std::variant<QLineEdit * TForm1::*, QComboBox * TForm1::*>;

struct DisplayBinding {
    tc::DisplayId id;
    DisplayMember member;
};
inline constexpr DisplayBinding kDisplayBindings[] = {
    {tc::DisplayId::Pv,              &TForm1::Memo3     },
    {tc::DisplayId::Sv,              &TForm1::Memo7     },
    {tc::DisplayId::RawSv,           &TForm1::Memo12    },
    {tc::DisplayId::LastReply,       &TForm1::Memo13    },
    {tc::DisplayId::RunGroup,        &TForm1::Memo62    },
    {tc::DisplayId::RunSegment,      &TForm1::Memo63    },
    {tc::DisplayId::S1,              &TForm1::Memo14    },
    {tc::DisplayId::T1,              &TForm1::Memo16    },
    {tc::DisplayId::O1,              &TForm1::Memo19    },
    {tc::DisplayId::S2,              &TForm1::Memo20    },
    {tc::DisplayId::T2,              &TForm1::Memo22    },
    {tc::DisplayId::O2,              &TForm1::Memo25    },
    {tc::DisplayId::S3,              &TForm1::Memo26    },
    {tc::DisplayId::T3,              &TForm1::Memo28    },
    {tc::DisplayId::O3,              &TForm1::Memo31    },
    {tc::DisplayId::S4,              &TForm1::Memo32    },
    {tc::DisplayId::T4,              &TForm1::Memo34    },
    {tc::DisplayId::O4,              &TForm1::Memo35    },
    {tc::DisplayId::S5,              &TForm1::Memo38    },
    {tc::DisplayId::T5,              &TForm1::Memo40    },
    {tc::DisplayId::O5,              &TForm1::Memo41    },
    {tc::DisplayId::S6,              &TForm1::Memo44    },
    {tc::DisplayId::T6,              &TForm1::Memo46    },
    {tc::DisplayId::O6,              &TForm1::Memo47    },
    {tc::DisplayId::S7,              &TForm1::Memo50    },
    {tc::DisplayId::T7,              &TForm1::Memo52    },
    {tc::DisplayId::O7,              &TForm1::Memo53    },
    {tc::DisplayId::S8,              &TForm1::Memo56    },
    {tc::DisplayId::T8,              &TForm1::Memo58    },
    {tc::DisplayId::O8,              &TForm1::Memo59    },
    {tc::DisplayId::FirstMenu,       &TForm1::Memo2     },
    {tc::DisplayId::SecondMenu,      &TForm1::Memo6     },
    {tc::DisplayId::ThirdMenu,       &TForm1::Memo9     },
    {tc::DisplayId::FourthMenu,      &TForm1::Memo11    },
    {tc::DisplayId::AtChoice,        &TForm1::ComboBox9 },
    {tc::DisplayId::InputTypeChoice, &TForm1::ComboBox10},
    {tc::DisplayId::CtTypeChoice,    &TForm1::ComboBox11},
    {tc::DisplayId::UnitChoice,      &TForm1::ComboBox12},
    {tc::DisplayId::OutKindChoice,   &TForm1::ComboBox16},
};

struct EditorBinding {
    tc::EditorId id;
    QLineEdit *TForm1::*member;
};
inline constexpr EditorBinding kEditorBindings[] = {
    {tc::EditorId::Sv,         &TForm1::Memo1 },
    {tc::EditorId::S1,         &TForm1::Memo15},
    {tc::EditorId::T1,         &TForm1::Memo17},
    {tc::EditorId::O1,         &TForm1::Memo18},
    {tc::EditorId::S2,         &TForm1::Memo21},
    {tc::EditorId::T2,         &TForm1::Memo23},
    {tc::EditorId::O2,         &TForm1::Memo24},
    {tc::EditorId::S3,         &TForm1::Memo27},
    {tc::EditorId::T3,         &TForm1::Memo29},
    {tc::EditorId::O3,         &TForm1::Memo30},
    {tc::EditorId::S4,         &TForm1::Memo33},
    {tc::EditorId::T4,         &TForm1::Memo36},
    {tc::EditorId::O4,         &TForm1::Memo37},
    {tc::EditorId::S5,         &TForm1::Memo39},
    {tc::EditorId::T5,         &TForm1::Memo42},
    {tc::EditorId::O5,         &TForm1::Memo43},
    {tc::EditorId::S6,         &TForm1::Memo45},
    {tc::EditorId::T6,         &TForm1::Memo48},
    {tc::EditorId::O6,         &TForm1::Memo49},
    {tc::EditorId::S7,         &TForm1::Memo51},
    {tc::EditorId::T7,         &TForm1::Memo54},
    {tc::EditorId::O7,         &TForm1::Memo55},
    {tc::EditorId::S8,         &TForm1::Memo57},
    {tc::EditorId::T8,         &TForm1::Memo60},
    {tc::EditorId::O8,         &TForm1::Memo61},
    {tc::EditorId::FirstMenu,  &TForm1::Memo4 },
    {tc::EditorId::SecondMenu, &TForm1::Memo5 },
    {tc::EditorId::ThirdMenu,  &TForm1::Memo8 },
    {tc::EditorId::FourthMenu, &TForm1::Memo10},
};

struct SetButtonBinding {
    tc::SetTarget id;
    QPushButton *TForm1::*member;
};
inline constexpr SetButtonBinding kSetButtonBindings[] = {
    {tc::SetTarget::Sv,         &TForm1::BitBtn5 },
    {tc::SetTarget::S1,         &TForm1::BitBtn6 },
    {tc::SetTarget::T1,         &TForm1::BitBtn8 },
    {tc::SetTarget::O1,         &TForm1::BitBtn9 },
    {tc::SetTarget::S2,         &TForm1::BitBtn10},
    {tc::SetTarget::T2,         &TForm1::BitBtn11},
    {tc::SetTarget::O2,         &TForm1::BitBtn12},
    {tc::SetTarget::S3,         &TForm1::BitBtn13},
    {tc::SetTarget::T3,         &TForm1::BitBtn14},
    {tc::SetTarget::O3,         &TForm1::BitBtn15},
    {tc::SetTarget::S4,         &TForm1::BitBtn16},
    {tc::SetTarget::T4,         &TForm1::BitBtn17},
    {tc::SetTarget::O4,         &TForm1::BitBtn18},
    {tc::SetTarget::S5,         &TForm1::BitBtn19},
    {tc::SetTarget::T5,         &TForm1::BitBtn20},
    {tc::SetTarget::O5,         &TForm1::BitBtn21},
    {tc::SetTarget::S6,         &TForm1::BitBtn22},
    {tc::SetTarget::T6,         &TForm1::BitBtn23},
    {tc::SetTarget::O6,         &TForm1::BitBtn24},
    {tc::SetTarget::S7,         &TForm1::BitBtn25},
    {tc::SetTarget::T7,         &TForm1::BitBtn26},
    {tc::SetTarget::O7,         &TForm1::BitBtn27},
    {tc::SetTarget::S8,         &TForm1::BitBtn28},
    {tc::SetTarget::T8,         &TForm1::BitBtn29},
    {tc::SetTarget::O8,         &TForm1::BitBtn30},
    {tc::SetTarget::FirstMenu,  &TForm1::BitBtn1 },
    {tc::SetTarget::SecondMenu, &TForm1::BitBtn2 },
    {tc::SetTarget::ThirdMenu,  &TForm1::BitBtn3 },
    {tc::SetTarget::FourthMenu, &TForm1::BitBtn4 },
};

struct ProgramButtonBinding {
    tc::ProgramCommandId id;
    QPushButton *TForm1::*member;
};
inline constexpr ProgramButtonBinding kProgramButtonBindings[] = {
    {tc::ProgramCommandId::Run,  &TForm1::Button1},
    {tc::ProgramCommandId::Up,   &TForm1::Button2},
    {tc::ProgramCommandId::Down, &TForm1::Button3},
    {tc::ProgramCommandId::Stop, &TForm1::Button4},
    {tc::ProgramCommandId::Turn, &TForm1::Button5},
};

// A lamp's two pictures; name is the lamp's own ("AT"), its frame is named "Lamp" + name.
struct LampPair {
    tc::LampId id;
    std::string_view name;
    QLabel *TForm1::*lit;
    QLabel *TForm1::*dark;
};
inline constexpr LampPair kLampPairs[] = {
    {tc::LampId::Port,     "Port",     &TForm1::Image20, &TForm1::Image9 },
    {tc::LampId::Link,     "Link",     &TForm1::Image14, &TForm1::Image7 },
    {tc::LampId::Out1,     "OUT1",     &TForm1::Image33, &TForm1::Image1 },
    {tc::LampId::Out2,     "OUT2",     &TForm1::Image2,  &TForm1::Image3 },
    {tc::LampId::At,       "AT",       &TForm1::Image13, &TForm1::Image4 },
    {tc::LampId::Al1,      "AL1",      &TForm1::Image15, &TForm1::Image5 },
    {tc::LampId::Al2,      "AL2",      &TForm1::Image27, &TForm1::Image6 },
    {tc::LampId::Al3,      "AL3",      &TForm1::Image29, &TForm1::Image8 },
    {tc::LampId::Man,      "MAN",      &TForm1::Image30, &TForm1::Image10},
    {tc::LampId::Pro,      "PRO",      &TForm1::Image31, &TForm1::Image11},
    {tc::LampId::Second1,  "Second1",  &TForm1::Image16, &TForm1::Image12},
    {tc::LampId::Second2,  "Second2",  &TForm1::Image28, &TForm1::Image18},
    {tc::LampId::Second3,  "Second3",  &TForm1::Image35, &TForm1::Image19},
    {tc::LampId::Second4,  "Second4",  &TForm1::Image36, &TForm1::Image21},
    {tc::LampId::Second5,  "Second5",  &TForm1::Image37, &TForm1::Image22},
    {tc::LampId::Second6,  "Second6",  &TForm1::Image38, &TForm1::Image23},
    {tc::LampId::Second7,  "Second7",  &TForm1::Image39, &TForm1::Image25},
    {tc::LampId::Second8,  "Second8",  &TForm1::Image40, &TForm1::Image24},
    {tc::LampId::Second9,  "Second9",  &TForm1::Image41, &TForm1::Image26},
    {tc::LampId::Second10, "Second10", &TForm1::Image42, &TForm1::Image17},
    {tc::LampId::Program1, "Program1", &TForm1::Image76, &TForm1::Image50},
    {tc::LampId::Program2, "Program2", &TForm1::Image67, &TForm1::Image60},
    {tc::LampId::Program3, "Program3", &TForm1::Image68, &TForm1::Image61},
    {tc::LampId::Program4, "Program4", &TForm1::Image69, &TForm1::Image62},
    {tc::LampId::Program5, "Program5", &TForm1::Image70, &TForm1::Image63},
};

// The selector of each menu, in Menu order.
inline constexpr QComboBox *TForm1::*kMenuSelectors[tc::kMenuCount] = {
    &TForm1::ComboBox2, &TForm1::ComboBox3, &TForm1::ComboBox7, &TForm1::ComboBox8};

template <class Table> constexpr bool RowsAtTheirIds(const Table &table) {
    int i = 0;
    for (const auto &row : table)
        if (static_cast<int>(row.id) != i++)
            return false;
    return true;
}
static_assert(std::size(kDisplayBindings) == tc::kDisplayCount && RowsAtTheirIds(kDisplayBindings));
static_assert(std::size(kEditorBindings) == tc::kEditorCount && RowsAtTheirIds(kEditorBindings));
static_assert(std::size(kSetButtonBindings) == tc::kSetTargetCount &&
              RowsAtTheirIds(kSetButtonBindings));
static_assert(std::size(kProgramButtonBindings) == tc::kProgramCommandCount &&
              RowsAtTheirIds(kProgramButtonBindings));
static_assert(std::size(kLampPairs) == tc::kLampCount && RowsAtTheirIds(kLampPairs));

// The control bound to an id.
QWidget *DisplayOf(const TForm1 &f, tc::DisplayId id);
QLineEdit *EditorOf(const TForm1 &f, tc::EditorId id);
QPushButton *SetButtonOf(const TForm1 &f, tc::SetTarget id);
QPushButton *ProgramButtonOf(const TForm1 &f, tc::ProgramCommandId id);
QComboBox *SelectorOf(const TForm1 &f, tc::Menu menu);
QWidget *ControlOf(const TForm1 &f, const tc::ControlId &id);
const LampPair &LampOf(tc::LampId id);

// The lamp with that name, or null.
const LampPair *FindLamp(std::string_view name);
