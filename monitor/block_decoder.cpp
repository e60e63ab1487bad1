/*
 * Stores a block of controller registers in the image and lists the texts and lamps the panel then
 * shows. DecodeBlock stores first, because its helpers format from the image and not from the
 * reply; RawSv alone is read straight from the reply. The Pv display has two sources: block 1
 * gives the process value, and block 2 puts an error text there when the status word has an error
 * bit.
 */
#include "monitor/block_decoder.h"

#include "modbus/number_text.h"

#include <string_view>

namespace tc {

namespace {

// A segment's time and output arrive with the block that holds their registers:
// segment 2's O is register 19 (block 0), segment 3's T is register 21 (block 1).
constexpr int SegmentBlock(int n) { return SegmentRegisterT(n) / kBlockRegisters; }
// ShowTimesAndOutputs picks a segment by the block of its T register alone, so its O must lie in
// the same block, or it would be shown without its own block having been stored.
static_assert(SegmentBlock(2) == 0 && SegmentRegisterO(2) / kBlockRegisters == 0);
static_assert(SegmentBlock(3) == 1 && SegmentRegisterO(8) / kBlockRegisters == 1);

QString Latin1(std::string_view s) {
    return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}

void ShowTimesAndOutputs(int block, const TRegisterImage &image, const QLocale &locale,
                         DisplayUpdate &out) {
    for (int n = 1; n <= 8; ++n) {
        if (SegmentBlock(n) != block)
            continue;
        const SegmentFields &f = kSegments[n - 1];
        // The registers hold hundredths for T and tenths for O: 150 shows as 1.50, and 255 as
        // 25.5.
        out.texts.push_back(
            {SegmentId<DisplayId>(n, 1), TwoDecimalsText(image.*f.T / 100.0, locale)});
        out.texts.push_back(
            {SegmentId<DisplayId>(n, 2), OneDecimalText(image.*f.O / 10.0, locale)});
    }
}

void ShowStatus(const TRegisterImage &image, const QLocale &locale, DisplayUpdate &out) {
    out.texts.push_back({DisplayId::RunGroup, WholeNumberText(image.RunGroup, locale)});
    out.texts.push_back({DisplayId::RunSegment, WholeNumberText(image.RunSegment, locale)});

    const uint16_t status = image.StatusWord;
    const std::string_view error = StatusErrorText(status);
    // No error bit set: the PV display keeps the process value it shows.
    if (!error.empty())
        out.texts.push_back({DisplayId::Pv, Latin1(error)});

    for (const StatusLamp &l : kStatusLamps)
        out.lamps.push_back({l.caption, l.lamp, (status & l.mask) != 0});
}

} // namespace

void ShowDecimalPointValues(const TRegisterImage &image, const QLocale &locale,
                            std::vector<TextUpdate> &texts) {
    // The decimal point the copies were just computed with, so text and copy agree.
    const uint8_t dp = image.ScaledDecimalPoint;
    texts.push_back({DisplayId::Pv, DecimalPointText(image.PVScaled, dp, locale)});
    texts.push_back({DisplayId::Sv, DecimalPointText(image.SVScaled, dp, locale)});
    for (int n = 1; n <= 8; ++n)
        texts.push_back({SegmentId<DisplayId>(n, 0),
                         DecimalPointText(image.*kSegments[n - 1].SScaled, dp, locale)});
}

// Must name the same displays as ShowDecimalPointValues; a display added there belongs here too.
bool ShowsDecimalPointValue(DisplayId display) {
    if (display == DisplayId::Pv || display == DisplayId::Sv)
        return true;
    for (int n = 1; n <= 8; ++n)
        if (display == SegmentId<DisplayId>(n, 0))
            return true;
    return false;
}

std::string_view StatusErrorText(uint16_t status) {
    if (status & kRamFault.mask)
        return kRamFault.text;
    std::string_view error;
    // No break: a later match overwrites an earlier one, so 0x0011 gives AdcF, not INIE.
    for (const ErrorText &e : kErrorTexts)
        if (status & e.mask)
            error = e.text;
    return error;
}

DisplayUpdate DecodeBlock(int block, const uint8_t *reply, TRegisterImage &image,
                          const QLocale &locale) {
    DisplayUpdate out;
    if (block < 0 || block >= kBlockCount)
        return out;
    StoreBlock(image, block, reply);
    switch (block) {
    case 0:
        out.texts.reserve(5);
        out.texts.push_back({DisplayId::RawSv, WholeNumberText(ReplyRegister(reply, 1), locale)});
        ShowTimesAndOutputs(0, image, locale, out);
        break;
    case 1:
        // Six segments with T and O make 12 texts; Pv, Sv and eight S values bring them to 22.
        out.texts.reserve(22);
        ShowTimesAndOutputs(1, image, locale, out);
        ShowDecimalPointValues(image, locale, out.texts);
        break;
    // Only block 2 gets here, as the range check has turned away the rest.
    default:
        out.texts.reserve(3);
        out.lamps.reserve(std::size(kStatusLamps));
        ShowStatus(image, locale, out);
        break;
    }
    return out;
}

} // namespace tc
