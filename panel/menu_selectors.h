#pragma once
#include "panel/menu_items.h"

#include <QString>

#include <iterator>
#include <optional>
#include <string_view>
#include <vector>

namespace tc {

// An item whose value is a choice among named settings: while it is selected, its choice
// list stands in place of the Display and the SET button is hidden.
struct ChoiceListRule {
    std::string_view item; // selector text, compared exactly and with case
    DisplayId choiceList;
};

inline constexpr ChoiceListRule kFirstMenuChoiceLists[] = {
    {"AT", DisplayId::AtChoice},
};
inline constexpr ChoiceListRule kThirdMenuChoiceLists[] = {
    {"OUT",   DisplayId::OutKindChoice  },
    {"INP1",  DisplayId::InputTypeChoice},
    {"CT.TY", DisplayId::CtTypeChoice   },
    {"UNIT",  DisplayId::UnitChoice     },
};

struct SelectorRules {
    const ChoiceListRule *choiceLists; // none for the second and fourth menus
    int choiceListCount;
    // A change of selection hides the Editor and turns "ENTER" back to "SET", dropping the
    // typed text. The second and fourth menus leave an open edit alone: its second press
    // writes to the item selected at that moment.
    bool changeAbandonsEdit;
};

inline constexpr SelectorRules kSelectorRules[kMenuCount] = {
    {kFirstMenuChoiceLists, static_cast<int>(std::size(kFirstMenuChoiceLists)), true },
    {nullptr,               0,                                                  false},
    {kThirdMenuChoiceLists, static_cast<int>(std::size(kThirdMenuChoiceLists)), true },
    {nullptr,               0,                                                  false},
};

struct ControlVisibility {
    ControlId control;
    bool shown;
};

// The visibility of the menu's choice lists, Display and SET button for a selector text;
// empty for the menus whose controls never change. For the first menu, "AT" gives the AT
// choice list shown, the Display and SET button hidden; "at", "AT " or "AL1" give the reverse.
std::vector<ControlVisibility> SelectorVisibility(Menu menu, std::u16string_view text);

// What a change of the selector's text does to the menu's edit in progress.
struct SelectorEditChange {
    bool hideEditor;
    std::optional<QString> caption; // new SET button caption, or none to leave it
};
SelectorEditChange DecideSelectorEditChange(Menu menu, const QString &setButtonCaption);

} // namespace tc
