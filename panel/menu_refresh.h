#pragma once
#include "controller/register_image.h"
#include "panel/menu_items.h"

#include <QLocale>
#include <QString>
#include <optional>
#include <string_view>

namespace tc {

// The text one menu's target control is to show.
struct MenuText {
    DisplayId target;
    QString text;
};

// One menu's part of a Timer2 tick: the item whose text equals the selector's text exactly,
// its value from the image in the item's form. None, so that the target keeps its text, when
// the text names no item, the item has no value ("LOCK", "L.LIN", the empty item) or the
// value lies outside its choice table ("INP1" 29, "CT.TY" 8, "UNIT" 3, "OUT" 2).
// Raw fields are read signed, the byte fields (DecimalPoint, INP1, CT, CT_TY, UNIT) unsigned;
// the decimal-point form shows a copy with the decimal point it was computed with
// (ScaledDecimalPoint): right after a block 2 changes DecimalPoint from 0 to 1, a copy that
// still holds 255 shows "255", not "255.0", until the next block 1 rescales it to 25.5.
std::optional<MenuText> RefreshMenu(Menu menu, const QString &selectorText,
                                    const TRegisterImage &image, const QLocale &locale);

} // namespace tc
