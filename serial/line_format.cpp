/*
 * Finds a frame format by comparing the text with each entry of kLineFormats in turn.
 */
#include "serial/line_format.h"

namespace tc {

std::optional<LineFormat> LineFormatFromText(const QString &text) {
    for (const LineFormat &f : kLineFormats)
        if (text == QLatin1String(f.text.data(), static_cast<qsizetype>(f.text.size())))
            return f;
    return std::nullopt;
}

} // namespace tc
