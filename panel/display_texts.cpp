#include "panel/display_texts.h"

#include "controller/status_word.h"
#include "modbus/number_text.h"

#include <iterator>
#include <string_view>

namespace tc {

namespace {

// The window's lamp for each status lamp of the status word, in the same order.
struct StatusLampControl {
    std::string_view caption;
    LampId lamp;
};
constexpr StatusLampControl kStatusLampControls[] = {
    {"AT",  LampId::At },
    {"AL1", LampId::Al1},
    {"AL2", LampId::Al2},
    {"AL3", LampId::Al3},
    {"MAN", LampId::Man},
    {"PRO", LampId::Pro},
};
static_assert(std::size(kStatusLampControls) == std::size(kStatusLamps));
constexpr bool SameCaptions() {
    for (size_t i = 0; i < std::size(kStatusLamps); ++i)
        if (kStatusLampControls[i].caption != kStatusLamps[i].caption)
            return false;
    return true;
}
static_assert(SameCaptions(), "a status lamp would light the wrong lamp of the window");

// A segment's time and output arrive with the block that holds their registers:
// segment 2's O is register 19 (block 0), segment 3's T is register 21 (block 1).
constexpr int SegmentBlock(int n) { return SegmentRegisterT(n) / kBlockRegisters; }
static_assert(SegmentBlock(2) == 0 && SegmentRegisterO(2) / kBlockRegisters == 0);
static_assert(SegmentBlock(3) == 1 && SegmentRegisterO(8) / kBlockRegisters == 1);

void ShowTimesAndOutputs(int block, const TRegisterImage &image, const QLocale &locale,
                         std::vector<TextUpdate> &texts) {
    for (int n = 1; n <= 8; ++n) {
        if (SegmentBlock(n) != block)
            continue;
        const SegmentFields &f = kSegments[n - 1];
        texts.push_back({SegmentId<DisplayId>(n, 1), TwoDecimalsText(image.*f.T / 100.0, locale)});
        texts.push_back({SegmentId<DisplayId>(n, 2), OneDecimalText(image.*f.O / 10.0, locale)});
    }
}

// The Displays that show decimal-point copies (PV, SV, S1..S8), written with the decimal
// point the copies were computed with, so that text and copy agree.
void ShowDecimalPointValues(const TRegisterImage &image, const QLocale &locale,
                            std::vector<TextUpdate> &texts) {
    const uint8_t dp = image.ScaledDecimalPoint;
    texts.push_back({DisplayId::Pv, DecimalPointText(image.PVScaled, dp, locale)});
    texts.push_back({DisplayId::Sv, DecimalPointText(image.SVScaled, dp, locale)});
    for (int n = 1; n <= 8; ++n)
        texts.push_back({SegmentId<DisplayId>(n, 0),
                         DecimalPointText(image.*kSegments[n - 1].SScaled, dp, locale)});
}

void ShowStatus(const TRegisterImage &image, const QLocale &locale, DisplayUpdate &shown) {
    shown.texts.push_back({DisplayId::RunGroup, WholeNumberText(image.RunGroup, locale)});
    shown.texts.push_back({DisplayId::RunSegment, WholeNumberText(image.RunSegment, locale)});

    const uint16_t status = image.StatusWord;
    const std::string_view error = StatusErrorText(status);
    // No error bit set: the PV display keeps the process value it shows.
    if (!error.empty())
        shown.texts.push_back({DisplayId::Pv, Latin1Text(error)});

    shown.lamps.reserve(std::size(kStatusLamps));
    for (size_t i = 0; i < std::size(kStatusLamps); ++i)
        shown.lamps.push_back({kStatusLamps[i].caption, kStatusLampControls[i].lamp,
                               (status & kStatusLamps[i].mask) != 0});
}

void ShowBlock(const DecodeOutcome &out, const TRegisterImage &image, const QLocale &locale,
               DisplayUpdate &shown) {
    switch (out.block) {
    case 0:
        shown.texts.push_back(
            {DisplayId::RawSv, WholeNumberText(static_cast<uint16_t>(image.SV), locale)});
        ShowTimesAndOutputs(0, image, locale, shown.texts);
        break;
    case 1:
        ShowTimesAndOutputs(1, image, locale, shown.texts);
        // While the decimal point is in doubt a Display keeps the text it has rather than
        // show a value scaled with a decimal point that may not be the controller's.
        if (!out.decimalPointHeld)
            ShowDecimalPointValues(image, locale, shown.texts);
        break;
    case 2:
        ShowStatus(image, locale, shown);
        break;
    default:
        break;
    }
}

} // namespace

DisplayUpdate DisplayTexts(const DecodeOutcome &out, const TRegisterImage &image,
                           const QLocale &locale) {
    DisplayUpdate shown;
    shown.texts.reserve(23);
    if (out.lastReply)
        shown.texts.push_back({DisplayId::LastReply, WholeNumberText(*out.lastReply, locale)});
    if (out.verdict != ChunkVerdict::Decoded)
        return shown;
    if (out.decimalPointRefreshed)
        ShowDecimalPointValues(image, locale, shown.texts);
    ShowBlock(out, image, locale, shown);
    return shown;
}

} // namespace tc
