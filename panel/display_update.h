#pragma once
#include "panel/control_ids.h"

#include <QString>
#include <string_view>
#include <vector>

namespace tc {

// One display's new text.
struct TextUpdate {
    DisplayId control;
    QString text;
};

// One status lamp, with its caption.
struct LampUpdate {
    std::string_view caption;
    LampId lamp;
    bool lit;
};

// What a received chunk asks the window to show, in the order it is to be applied.
struct DisplayUpdate {
    std::vector<TextUpdate> texts;
    std::vector<LampUpdate> lamps;
};

} // namespace tc
