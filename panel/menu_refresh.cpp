/*
 * Turns the item chosen in a menu into the text its control shows. The selector's text finds the
 * table row, the row's field gives a number from the register image, and the row's form decides
 * how that number is written. A step that finds nothing ends the call without a result. No state
 * is kept between calls.
 */
#include "panel/menu_refresh.h"

#include "modbus/number_text.h"

namespace tc {

namespace {

// The first pointer set wins. HasField has to be true beforehand, because the last branch uses the
// scaled pointer without testing it.
double FieldValue(const FieldRef &f, const TRegisterImage &image) {
    if (f.raw)
        return image.*f.raw;
    if (f.byte)
        return image.*f.byte;
    return image.*f.scaled;
}

bool HasField(const FieldRef &f) { return f.raw || f.byte || f.scaled; }

} // namespace

std::optional<MenuText> RefreshMenu(Menu menu, const QString &selectorText,
                                    const TRegisterImage &image, const QLocale &locale) {
    // The view borrows the string's UTF-16 buffer without a copy, so it must not outlive
    // selectorText.
    const std::u16string_view text(reinterpret_cast<const char16_t *>(selectorText.utf16()),
                                   static_cast<size_t>(selectorText.size()));
    const MenuItem *item = FindMenuItem(menu, text);
    if (!item || !HasField(item->field) || !item->target)
        return std::nullopt;

    const double value = FieldValue(item->field, image);
    QString shown;
    switch (item->form) {
    case TextForm::Plain:
        shown = PlainText(value, locale);
        break;
    case TextForm::OneDecimal:
        shown = OneDecimalText(value, locale);
        break;
    case TextForm::TwoDecimals:
        shown = TwoDecimalsText(value, locale);
        break;
    case TextForm::DecimalPoint:
        shown = DecimalPointText(value, image.ScaledDecimalPoint, locale);
        break;
    case TextForm::None:
        return std::nullopt;
    default: {
        // The choice forms read whole fields (AT, OUT signed 16; INP1, CT_TY, UNIT bytes).
        const std::optional<std::string_view> choice =
            ChoiceText(item->form, static_cast<int>(value));
        if (!choice)
            return std::nullopt;
        shown = QString::fromLatin1(choice->data(), static_cast<qsizetype>(choice->size()));
        break;
    }
    }
    return MenuText{*item->target, shown};
}

} // namespace tc
