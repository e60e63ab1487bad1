// Text routines on arbitrary input: never crash, and keep their documented bounds.
#include "modbus/text_routines.h"

#include <QString>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data),
                                           static_cast<qsizetype>(size));
    (void)TextToInt(text);

    const QByteArray bytes = HexTextToBytes(text);
    // At most one byte per hex digit, and never more than the text has characters.
    if (bytes.size() > text.size())
        std::abort();

    const QString cut = FirstChars(text, static_cast<int32_t>(size % 11) - 1);
    if (cut.size() > 9 || !text.startsWith(cut))
        std::abort();
    return 0;
}
