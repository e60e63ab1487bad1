/*
 * Decodes a read reply into the image through the member pointers of kReadMap, then recomputes the
 * scaled copies tied to the same block. The raw fields have to be stored first, since the copies
 * are divided from them.
 */
#include "controller/register_image.h"

namespace tc {

void StoreBlock(TRegisterImage &image, int block, const uint8_t *reply) {
    for (const ReadMapEntry &e : kReadMap) {
        if (e.block != block)
            continue;
        const uint16_t word = ReplyRegister(reply, e.index);
        switch (e.kind) {
        case FieldKind::Raw:
            image.*e.raw = static_cast<int16_t>(word);
            break;
        case FieldKind::Status:
            image.*e.status = word;
            break;
        case FieldKind::LowByte:
            // The high byte is dropped: 0x0301 is stored as 1.
            image.*e.byte = static_cast<uint8_t>(word & 0xFF);
            break;
        }
    }
    RefreshScaledCopies(image, block);
}

void RefreshScaledCopies(TRegisterImage &image, int block) {
    bool decimalPointCopies = false;
    for (const ScaledCopy &c : kScaledCopies) {
        if (c.refreshedAtBlock != block)
            continue;
        double divisor = 10.0;
        if (c.divisor == Divisor::Hundred)
            divisor = 100.0;
        else if (c.divisor == Divisor::DecimalPoint) {
            // Uses the image's current DecimalPoint, whichever block stored it: raw 1234 becomes
            // 123.4 when it is 1, otherwise 1234.
            divisor = DecimalPointDivisor(image.DecimalPoint);
            decimalPointCopies = true;
        }
        image.*c.scaled = image.*c.raw / divisor;
    }
    if (decimalPointCopies)
        image.ScaledDecimalPoint = image.DecimalPoint;
}

} // namespace tc
