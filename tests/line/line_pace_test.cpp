// The line's pace: wire times at 11 bits a character, the answer's length from its request,
// and a station's response allowance from its answers.
#include "line/line_pace.h"

#include <gtest/gtest.h>

namespace {

tc::LineRequest Read(uint16_t count) {
    tc::LineRequest r;
    r.count = count;
    return r;
}

TEST(LinePace, WireTimesAndAnswerLengthsFollowTheRequest) {
    tc::LineRequest write;
    write.kind = tc::RequestKind::Write;
    struct Row {
        tc::LineRequest request;
        int answerBytes;
        uint32_t baud;
        int64_t answerWireUs;
    } rows[] = {
        {Read(20), 45, 9600,  51'562},
        {Read(1),  7,  9600,  8'020 },
        {write,    8,  9600,  9'166 },
        {Read(20), 45, 19200, 25'781},
        {Read(20), 45, 0,     0     },
    };
    for (const Row &r : rows) {
        EXPECT_EQ(tc::AnswerBytes(r.request), r.answerBytes);
        EXPECT_EQ(tc::WireTimeUs(r.answerBytes, r.baud), r.answerWireUs);
    }
    EXPECT_EQ(tc::InterFrameSilenceUs(9600), 4'010);
    EXPECT_EQ(tc::InterFrameSilenceUs(38400), 1'750);
}

// Twice the longest of the last eight turnarounds, within 50 ms and 1 s; a station never heard
// has the floor, and one slow answer is forgotten after eight quick ones.
TEST(LinePace, TheAllowanceFollowsTheStationsOwnAnswers) {
    tc::TurnaroundBook book;
    EXPECT_EQ(book.allowanceUs(3), tc::kAllowanceFloorUs);
    book.observe(3, 2'000);
    EXPECT_EQ(book.allowanceUs(3), tc::kAllowanceFloorUs);
    book.observe(3, 120'000);
    EXPECT_EQ(book.allowanceUs(3), 240'000);
    EXPECT_EQ(book.allowanceUs(4), tc::kAllowanceFloorUs) << "each station its own";
    book.observe(3, 900'000);
    EXPECT_EQ(book.allowanceUs(3), tc::kAllowanceCeilingUs);
    for (int i = 0; i < tc::TurnaroundBook::kKept; ++i)
        book.observe(3, 30'000);
    EXPECT_EQ(book.allowanceUs(3), 60'000);
}

// What a silent station costs a job at 9600 baud: its read of 20 registers waits 9.2 ms out,
// 50 ms, 51.6 ms back, then the silence and the hand-over: about a tenth of a second.
TEST(LinePace, ASilentStationCostsAboutATenthOfASecond) {
    const tc::JobWait w = tc::JobWaitFor(Read(20), 9600, tc::kAllowanceFloorUs);
    EXPECT_EQ(w.timeoutUs, 9'166 + 50'000 + 51'562);
    EXPECT_EQ(w.worstUs(), 9'166 + 50'000 + 51'562 + 4'010 + tc::kHandOverMarginUs);
}

} // namespace
