#include "monitor/block_decoder.h"

#include "modbus/number_text.h"

#include <string_view>

namespace tc {

namespace {

// The S, T and O displays of program segments 1 to 8.
struct SegmentDisplays {
    std::string_view S, T, O;
};
constexpr SegmentDisplays kSegmentDisplays[8] = {
    {"Memo14", "Memo16", "Memo19"},
    {"Memo20", "Memo22", "Memo25"},
    {"Memo26", "Memo28", "Memo31"},
    {"Memo32", "Memo34", "Memo35"},
    {"Memo38", "Memo40", "Memo41"},
    {"Memo44", "Memo46", "Memo47"},
    {"Memo50", "Memo52", "Memo53"},
    {"Memo56", "Memo58", "Memo59"},
};

// A segment's time and output arrive with the block that holds their registers:
// segment 2's O is register 19 (block 0), segment 3's T is register 21 (block 1).
constexpr int SegmentBlock(int n) { return SegmentRegisterT(n) / kBlockRegisters; }
static_assert(SegmentBlock(2) == 0 && SegmentRegisterO(2) / kBlockRegisters == 0);
static_assert(SegmentBlock(3) == 1 && SegmentRegisterO(8) / kBlockRegisters == 1);

constexpr std::string_view kPvDisplay = "Memo3";
constexpr std::string_view kSvDisplay = "Memo7";
constexpr std::string_view kRawSvDisplay = "Memo12";
constexpr std::string_view kRunGroupDisplay = "Memo62";
constexpr std::string_view kRunSegmentDisplay = "Memo63";

QString Latin1(std::string_view s) {
    return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}

void ShowTimesAndOutputs(int block, const TRegisterImage &image, const QLocale &locale,
                         DisplayUpdate &out) {
    for (int n = 1; n <= 8; ++n) {
        if (SegmentBlock(n) != block)
            continue;
        const SegmentFields &f = kSegments[n - 1];
        out.texts.push_back(
            {kSegmentDisplays[n - 1].T, TwoDecimalsText(image.*f.T / 100.0, locale)});
        out.texts.push_back({kSegmentDisplays[n - 1].O, OneDecimalText(image.*f.O / 10.0, locale)});
    }
}

void ShowBlock1Values(const TRegisterImage &image, const QLocale &locale, DisplayUpdate &out) {
    // The decimal point the copies were just computed with, so text and copy agree.
    const uint8_t dp = image.ScaledDecimalPoint;
    out.texts.push_back({kPvDisplay, DecimalPointText(image.PVScaled, dp, locale)});
    out.texts.push_back({kSvDisplay, DecimalPointText(image.SVScaled, dp, locale)});
    for (int n = 1; n <= 8; ++n)
        out.texts.push_back({kSegmentDisplays[n - 1].S,
                             DecimalPointText(image.*kSegments[n - 1].SScaled, dp, locale)});
}

void ShowStatus(const TRegisterImage &image, const QLocale &locale, DisplayUpdate &out) {
    out.texts.push_back({kRunGroupDisplay, WholeNumberText(image.RunGroup, locale)});
    out.texts.push_back({kRunSegmentDisplay, WholeNumberText(image.RunSegment, locale)});

    const uint16_t status = image.StatusWord;
    const std::string_view error = StatusErrorText(status);
    // No error bit set: Memo3 keeps the process value it shows.
    if (!error.empty())
        out.texts.push_back({kPvDisplay, Latin1(error)});

    for (const StatusLamp &l : kStatusLamps)
        out.lamps.push_back({l.caption, l.lit, l.dark, (status & l.mask) != 0});
}

} // namespace

std::string_view StatusErrorText(uint16_t status) {
    if (status & kRamFault.mask)
        return kRamFault.text;
    std::string_view error;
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
        out.texts.push_back({kRawSvDisplay, WholeNumberText(ReplyRegister(reply, 1), locale)});
        ShowTimesAndOutputs(0, image, locale, out);
        break;
    case 1:
        out.texts.reserve(22);
        ShowTimesAndOutputs(1, image, locale, out);
        ShowBlock1Values(image, locale, out);
        break;
    default:
        out.texts.reserve(3);
        out.lamps.reserve(std::size(kStatusLamps));
        ShowStatus(image, locale, out);
        break;
    }
    return out;
}

} // namespace tc
