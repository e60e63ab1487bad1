#pragma once
#include <QString>
#include <string_view>
#include <vector>

namespace tc {

// What the link lamp (Image14 lit over Image7 dark) should do after an event.
enum class LinkLamp { Unchanged, Lit, Dark };

// One display's new text; the control is named by its objectName ("Memo3").
struct TextUpdate {
    std::string_view control;
    QString text;
};

// One status lamp: its caption and the two pictures stacked at its place.
struct LampUpdate {
    std::string_view caption;
    std::string_view litImage;
    std::string_view darkImage;
    bool lit;
};

// What a decoded block asks the window to show, in the order it is to be applied.
struct DisplayUpdate {
    std::vector<TextUpdate> texts;
    std::vector<LampUpdate> lamps;
};

} // namespace tc
