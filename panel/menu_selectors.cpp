#include "panel/menu_selectors.h"

namespace tc {

namespace {
bool SameText(std::string_view ascii, std::u16string_view text) {
    if (ascii.size() != text.size())
        return false;
    for (size_t i = 0; i < ascii.size(); ++i)
        if (static_cast<char16_t>(static_cast<unsigned char>(ascii[i])) != text[i])
            return false;
    return true;
}
} // namespace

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
    if (setButtonCaption == u"ENTER")
        return {true, QStringLiteral("SET")};
    return {true, std::nullopt};
}

} // namespace tc
