// The texts and lamps a received chunk shows, made beside the window from what the decoder
// stored: each chunk goes through the real decoder first (as a poll read's outcome, or as a
// chunk no request took), so the order and the texts are exactly what the window applies.
#include "controller/response_decoder.h"
#include "panel/display_texts.h"
#include "support/qt_print.h"
#include "tests/controller/reply_frames.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <utility>
#include <vector>

namespace tc {
// GoogleTest finds PrintTo by argument-dependent lookup, so it stands in DisplayId's own
// namespace; a failed comparison then prints the display's number.
inline void PrintTo(DisplayId id, std::ostream *os) { *os << "Display#" << static_cast<int>(id); }
} // namespace tc

using namespace monitor_test;

namespace {

using D = tc::DisplayId;
using L = tc::LampId;
using Texts = std::vector<std::pair<D, QString>>;

struct Lamp {
    const char *caption;
    L lamp;
    bool lit;
};

// Block 2 starts at register 40, so r[14] is register 54, the decimal point, and r[7] is register
// 47, the status word. The other registers stay 0, which is why RunGroup and RunSegment show "0"
// unless a test sets them.
Registers Block2(uint16_t decimalPoint, uint16_t status = 0) {
    Registers r{};
    r[7] = status;
    r[14] = decimalPoint;
    return r;
}

// The panel's poll read of block, as the panel core hands it to the line master.
tc::LineRequest PollRead(int block) {
    // CheckAnswer judges the chunk against this request, so the station and count here decide what
    // is accepted: a reply from station 2 is refused.
    tc::LineRequest r;
    r.kind = tc::RequestKind::Read;
    r.purpose = tc::RequestPurpose::Poll;
    r.source = tc::RequestSource::Panel;
    r.station = 1;
    r.first = tc::kBlockFirstRegister[block];
    r.count = 20;
    return r;
}

// Carries one decoder state through a test: Serve picks a block and builds its reply, Feed runs it
// through the line master's check and the decoder, and Show turns the outcome into texts and
// lamps. Values stored by one call are there for the next, so the order of the calls matters.
class DisplayTextsTest : public ::testing::Test {
  protected:
    // Hands a chunk to the decoder as the outcome of the poll read of PollWindow's block (the
    // line master's check, the reply kept) and returns what the window is to show.
    tc::DisplayUpdate Feed(const Bytes &chunk) {
        // Read once, before the decoder gets m_s, so that the request and the decoding are about
        // the same block.
        const int block = m_s.PollWindow;
        tc::LineOutcome o = tc::CheckAnswer(PollRead(block), chunk.data(), chunk.size());
        o.reply = QByteArray(reinterpret_cast<const char *>(chunk.data()),
                             static_cast<qsizetype>(chunk.size()));
        return Show(tc::TakePollReply(m_s, block, o));
    }
    // Reads the register image as it is now, so the chunk must already have been decoded; the out
    // argument sees to that in the calls here.
    tc::DisplayUpdate Show(const tc::DecodeOutcome &out) {
        return tc::DisplayTexts(out, m_s.RegisterImage, m_locale);
    }
    // Sets the poll position by hand, so a test can serve the blocks in whatever order it needs
    // and the same block twice running.
    tc::DisplayUpdate Serve(int block, const Registers &regs) {
        m_s.PollWindow = static_cast<uint8_t>(block);
        m_s.WindowServed = 0;
        return Feed(ReadReply(regs));
    }
    // Keeps the order and any repeated display, since a later text for the same display replaces
    // the earlier one in the window.
    static Texts TextsOf(const tc::DisplayUpdate &shown) {
        Texts texts;
        for (const tc::TextUpdate &t : shown.texts)
            texts.emplace_back(t.control, t.text);
        return texts;
    }
    static void ExpectLamps(const tc::DisplayUpdate &shown, const std::vector<Lamp> &lamps) {
        // Stops here when the counts differ, as the loop indexes both lists by the expected one's
        // length.
        ASSERT_EQ(shown.lamps.size(), lamps.size());
        for (size_t i = 0; i < lamps.size(); ++i) {
            EXPECT_EQ(shown.lamps[i].caption, lamps[i].caption) << i;
            EXPECT_EQ(shown.lamps[i].lamp, lamps[i].lamp) << lamps[i].caption;
            EXPECT_EQ(shown.lamps[i].lit, lamps[i].lit) << lamps[i].caption;
        }
    }

    tc::SharedState m_s{};
    QLocale m_locale{QLocale::C};
};

// The segment displays of block 1 with Sn = 10n, Tn = 101n, On = -n.
Registers Segments3To8() {
    Registers b1{};
    // Three registers a segment, from 0 on: n = 3 fills b1[0..2] with 30, 303 and -3, n = 8 fills
    // b1[15..17] with 80, 808 and -8. The last two registers stay 0.
    for (int n = 3; n <= 8; ++n) {
        const int k = 3 * (n - 3);
        b1[k] = static_cast<uint16_t>(n * 10);
        b1[k + 1] = static_cast<uint16_t>(n * 101);
        b1[k + 2] = static_cast<uint16_t>(-n);
    }
    return b1;
}
// T is in hundredths and O in signed tenths whatever the decimal point says: 303 shows "3.03", -3
// shows "-0.3". Hence the same list serves with the decimal point in doubt.
const Texts kTimesAndOutputs3To8 = {
    {D::T3, "3.03"},
    {D::O3, "-0.3"},
    {D::T4, "4.04"},
    {D::O4, "-0.4"},
    {D::T5, "5.05"},
    {D::O5, "-0.5"},
    {D::T6, "6.06"},
    {D::O6, "-0.6"},
    {D::T7, "7.07"},
    {D::O7, "-0.7"},
    {D::T8, "8.08"},
    {D::O8, "-0.8"},
};

Texts Join(std::initializer_list<Texts> parts) {
    Texts all;
    for (const Texts &p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

TEST_F(DisplayTextsTest, EachBlockShowsItsDisplaysInTheWindowsOrder) {
    // LastReply is the chunk's first two bytes as one number: station 1 and function 3 give 1 *
    // 256 + 3 = 259.
    Registers b0{};
    b0[0] = 253;     // PV
    b0[1] = 0xFFFF;  // SV, and RawSv unsigned
    b0[14] = 100;    // S1
    b0[15] = 150;    // T1
    b0[16] = 0xFFFB; // O1 = -5
    b0[18] = 0;      // T2
    b0[19] = 7;      // O2
    EXPECT_EQ(TextsOf(Serve(0, b0)), (Texts{
                                         {D::LastReply, "259"  },
                                         {D::RawSv,     "65535"},
                                         {D::T1,        "1.50" },
                                         {D::O1,        "-0.5" },
                                         {D::T2,        "0.00" },
                                         {D::O2,        "0.7"  },
    }))
        << "Pv, Sv and block 1's displays stay as they are";

    // Pv, Sv, S1 and S2 come from the block 0 stored above, so block 0 has to be served first. The
    // 0xFFFF that RawSv showed as 65535 is signed in Sv: -1.
    const tc::DisplayUpdate block1 = Serve(1, Segments3To8());
    EXPECT_EQ(TextsOf(block1), Join({
                                   {{D::LastReply, "259"}},
                                   kTimesAndOutputs3To8,
                                   {{D::Pv, "253"},
                                    {D::Sv, "-1"},
                                    {D::S1, "100"},
                                    {D::S2, "0"},
                                    {D::S3, "30"},
                                    {D::S4, "40"},
                                    {D::S5, "50"},
                                    {D::S6, "60"},
                                    {D::S7, "70"},
                                    {D::S8, "80"}},
    }));
    EXPECT_TRUE(block1.lamps.empty());

    Registers b2 = Block2(0, 0x8421); // AT, PRO, RAM fault and the input error
    b2[10] = 0xFFFF;                  // RunGroup is signed
    b2[11] = 3;
    const tc::DisplayUpdate block2 = Serve(2, b2);
    EXPECT_EQ(TextsOf(block2), (Texts{
                                   {D::LastReply,  "259" },
                                   {D::RunGroup,   "-1"  },
                                   {D::RunSegment, "3"   },
                                   {D::Pv,         "RAMF"},
    }));
    // Unlit lamps are listed too, so that a lamp that went out is switched off in the window.
    ExpectLamps(block2, {
                            {"AT",  L::At,  true },
                            {"AL1", L::Al1, false},
                            {"AL2", L::Al2, false},
                            {"AL3", L::Al3, false},
                            {"MAN", L::Man, false},
                            {"PRO", L::Pro, true },
    });
}

// One text is shown however many error bits are set. 0x0003 holds the bits of INIE and CJCE and
// shows CJCE; 0x000C holds those of UUUL and nnnl and shows nnnl; 0x003F has all six and shows
// RAMF. 0xFFC0 has none of these six bits, so Pv is not touched.
TEST_F(DisplayTextsTest, StatusWordErrorTextsTakeTheirPrecedenceInPv) {
    struct Case {
        uint16_t status;
        const char *pv; // nullptr: Pv keeps its text
    };
    const Case cases[] = {
        {0x0003, "CJCE" },
        {0x0021, "RAMF" },
        {0x0018, "AdcF" },
        {0x0001, "INIE" },
        {0x0004, "UUUL" },
        {0x0008, "nnnl" },
        {0x003F, "RAMF" },
        {0x000C, "nnnl" },
        {0x0000, nullptr},
        {0xFFC0, nullptr},
    };
    for (const Case &c : cases) {
        Texts expected = {
            {D::LastReply,  "259"},
            {D::RunGroup,   "0"  },
            {D::RunSegment, "0"  },
        };
        if (c.pv)
            expected.emplace_back(D::Pv, c.pv);
        const tc::DisplayUpdate shown = Serve(2, Block2(0, c.status));
        EXPECT_EQ(TextsOf(shown), expected) << std::hex << c.status;
        EXPECT_EQ(shown.lamps.size(), 6u);
    }
}

// While the decimal point is in doubt block 1 leaves Pv, Sv and S1..S8 as they are; the block
// 2 that ends the doubt shows them at once, before its own texts, so that an error text it
// carries is what Pv keeps.
TEST_F(DisplayTextsTest, TheDecimalPointInDoubtHoldsPvSvAndSUntilBlock2ShowsThemFirst) {
    Registers b0{};
    b0[0] = 255; // PV
    b0[1] = 100; // SV
    b0[14] = 50; // S1
    Serve(0, b0);
    Serve(1, Segments3To8());
    // Set after both blocks are stored, so the held displays have values waiting: PV 255, SV 100,
    // S1 50.
    m_s.DecimalPointInDoubt = 1;

    EXPECT_EQ(TextsOf(Serve(1, Segments3To8())),
              Join({{{D::LastReply, "259"}}, kTimesAndOutputs3To8}));
    EXPECT_EQ(TextsOf(Serve(0, b0)), (Texts{
                                         {D::LastReply, "259" },
                                         {D::RawSv,     "100" },
                                         {D::T1,        "0.00"},
                                         {D::O1,        "0.0" },
                                         {D::T2,        "0.00"},
                                         {D::O2,        "0.0" },
    }));

    const Texts dpValues = {
        {D::Pv, "25.5"},
        {D::Sv, "10.0"},
        {D::S1, "5.0" },
        {D::S2, "0.0" },
        {D::S3, "3.0" },
        {D::S4, "4.0" },
        {D::S5, "5.0" },
        {D::S6, "6.0" },
        {D::S7, "7.0" },
        {D::S8, "8.0" },
    };
    const Texts status = {
        {D::RunGroup,   "0"},
        {D::RunSegment, "0"},
    };
    // Pv is in the list twice, first "25.5" (255 at decimal point 1), then "UUUL"; applied in
    // order, the error text stays.
    EXPECT_EQ(TextsOf(Serve(2, Block2(1, 0x0004))),
              Join({{{D::LastReply, "259"}}, dpValues, status, {{D::Pv, "UUUL"}}}));
    EXPECT_EQ(TextsOf(Serve(2, Block2(1))), Join({{{D::LastReply, "259"}}, status}))
        << "known already: block 2 shows only its own";

    // In doubt again, but without an error bit: the same values are shown once more and Pv ends on
    // "25.5".
    m_s.DecimalPointInDoubt = 1;
    EXPECT_EQ(TextsOf(Serve(2, Block2(1))), Join({{{D::LastReply, "259"}}, dpValues, status}));
}

TEST_F(DisplayTextsTest, AChunkThatStoresNothingShowsAtMostTheLastReply) {
    Registers r{};
    r[0] = 999;
    const Bytes reply = ReadReply(r);
    Bytes badCrc = reply;
    // One bit flipped after the CRC was computed, so the check fails; the first two bytes are
    // untouched and LastReply still reads 259.
    badCrc[10] ^= 0x40;
    struct Case {
        const char *what;
        Bytes chunk;
        std::optional<tc::ChunkFate> unclaimed; // none: the outcome of the poll read
        Texts texts;
    };
    // The numbers are again the first two bytes: 0x01 0x83 gives 387, 0x02 0x03 gives 515, and a
    // lone 0x01 counts as 0x0100, 256. Our own request and an empty chunk leave even LastReply
    // alone.
    const Case cases[] = {
        {"a lone byte", {0x01}, std::nullopt, {{D::LastReply, "256"}}},
        {"a damaged reply", badCrc, std::nullopt, {{D::LastReply, "259"}}},
        {"a reply from station 2", ReadReply(r, 2), std::nullopt, {{D::LastReply, "515"}}},
        {"an exception reply",
         WithReferenceCrc({0x01, 0x83, 0x02}),
         std::nullopt,
         {{D::LastReply, "387"}}},
        {"a reply no request took", reply, tc::ChunkFate::Unclaimed, {{D::LastReply, "259"}}},
        {"a reply after its read's timeout", reply, tc::ChunkFate::Late, {{D::LastReply, "259"}}},
        {"a write's echo no request took",
         kWrite250ToReg1, tc::ChunkFate::Unclaimed,
         {{D::LastReply, "262"}}},
        {"our own read request", kReadBlock0, tc::ChunkFate::OwnRequest, {}},
        {"no bytes", {}, tc::ChunkFate::Unclaimed, {}},
    };
    for (const Case &c : cases) {
        // A fresh state for each case, so nothing an earlier chunk left behind can alter the
        // texts.
        m_s = tc::SharedState{};
        // The intact reply goes in as Unclaimed and as Late: its bytes would pass as a poll
        // answer, so it is the fate that keeps its values from being shown.
        const tc::DisplayUpdate shown =
            c.unclaimed ? Show(tc::TakeUnclaimedChunk(m_s, c.chunk.data(), c.chunk.size(),
                                                      uint8_t{1}, *c.unclaimed))
                        : Feed(c.chunk);
        EXPECT_EQ(TextsOf(shown), c.texts) << c.what;
        EXPECT_TRUE(shown.lamps.empty()) << c.what;
    }
    // A read that got no answer shows nothing at all.
    tc::LineOutcome none;
    none.result = tc::RequestResult::NoAnswer;
    const tc::DisplayUpdate unanswered = Show(tc::TakePollReply(m_s, 0, none));
    EXPECT_TRUE(unanswered.texts.empty());
    EXPECT_TRUE(unanswered.lamps.empty());
}

TEST_F(DisplayTextsTest, NumbersTakeTheLocalesDecimalSeparatorAndNoGroupSeparator) {
    struct Case {
        // 0x0101 shows like 1 and 0x0100 like 0, so the high byte has no say; 2 shows no decimals.
        uint16_t register54;
        QLocale::Language language;
        const char *pv, *sv, *s1, *t1, *o1;
    };
    const Case cases[] = {
        {0,      QLocale::C,      "253",  "-1",   "100",  "1.50", "-0.5"},
        {1,      QLocale::C,      "25.3", "-0.1", "10.0", "1.50", "-0.5"},
        {2,      QLocale::C,      "253",  "-1",   "100",  "1.50", "-0.5"},
        {0x0101, QLocale::C,      "25.3", "-0.1", "10.0", "1.50", "-0.5"},
        {0x0100, QLocale::C,      "253",  "-1",   "100",  "1.50", "-0.5"},
        {1,      QLocale::German, "25,3", "-0,1", "10,0", "1,50", "-0,5"},
        {0,      QLocale::German, "253",  "-1",   "100",  "1,50", "-0,5"},
    };
    for (const Case &c : cases) {
        m_locale = QLocale(c.language);
        Registers b0{};
        b0[0] = 253;
        b0[1] = 0xFFFF;
        b0[14] = 100;    // S1
        b0[15] = 150;    // T1
        b0[16] = 0xFFFB; // O1
        const Texts block0 = TextsOf(Serve(0, b0));
        ASSERT_EQ(block0.size(), 6u);
        EXPECT_EQ(block0[1], (std::pair<D, QString>{D::RawSv, "65535"})) << c.language;
        EXPECT_EQ(block0[2], (std::pair<D, QString>{D::T1, c.t1})) << c.language;
        EXPECT_EQ(block0[3], (std::pair<D, QString>{D::O1, c.o1})) << c.language;
        // Has to come between the two other blocks: block 1's reply formats Pv, Sv and S1 with the
        // decimal point stored here.
        Serve(2, Block2(c.register54));
        const Texts block1 = TextsOf(Serve(1, Registers{}));
        // LastReply, twelve T and O texts, Pv, Sv and S1 to S8 make 1 + 12 + 2 + 8 = 23, so Pv, Sv
        // and S1 are at 13 to 15.
        ASSERT_EQ(block1.size(), 23u);
        const Texts expected = {
            {D::Pv, c.pv},
            {D::Sv, c.sv},
            {D::S1, c.s1}
        };
        EXPECT_EQ(Texts(block1.begin() + 13, block1.begin() + 16), expected) << c.register54;
    }
}

} // namespace
