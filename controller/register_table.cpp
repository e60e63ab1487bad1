/*
 * Turns an item's stored word into the number shown.
 */
#include "controller/register_table.h"

namespace tc {

double ItemValue(const TRegisterImage &image, const RegisterItem &item) {
    double raw = 0;
    if (item.raw != nullptr)
        raw = image.*item.raw;
    else if (item.byte != nullptr)
        raw = image.*item.byte;
    else if (item.status != nullptr)
        raw = image.*item.status;
    // raw is a double, so dividing by the int divisor keeps the decimals.
    return raw / ScaleDivisor(item.scale, image.DecimalPoint);
}

} // namespace tc
