/*
 * Decides which controls of a menu are shown for a selector text and what a change of selection
 * does to an open edit. Both answers come from the menu's row in kSelectorRules and are returned
 * as data.
 */
#include "panel/menu_selectors.h"

namespace tc {

std::vector<ControlVisibility> SelectorVisibility(Menu menu, std::u16string_view text) {
    const SelectorRules &rules = kSelectorRules[static_cast<int>(menu)];
    std::vector<ControlVisibility> out;
    if (rules.choiceListCount == 0)
        return out;
    bool choiceShown = false;
    for (int i = 0; i < rules.choiceListCount; ++i) {
        const bool shown = SameText(rules.choiceLists[i].item, text);
        choiceShown = choiceShown || shown;
        out.push_back({rules.choiceLists[i].choiceList, shown});
    }
    const MenuControls &controls = kMenuControls[static_cast<int>(menu)];
    out.push_back({controls.display, !choiceShown});
    out.push_back({controls.setButton, !choiceShown});
    return out;
}

SelectorEditChange DecideSelectorEditChange(Menu menu, const QString &setButtonCaption) {
    if (!kSelectorRules[static_cast<int>(menu)].changeAbandonsEdit)
        return {false, std::nullopt};
    // The caption alone marks an open edit; with any other caption the Editor is still hidden.
    if (setButtonCaption == u"ENTER")
        return {true, QStringLiteral("SET")};
    return {true, std::nullopt};
}

} // namespace tc
