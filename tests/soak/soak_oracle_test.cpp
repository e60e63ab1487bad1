// The soak's judges on their own: the Display oracle against a written controller history,
// the descriptor check against sample sequences and against this process's real
// descriptors, and the write check against a written wire log.
#include "descriptor_check.h"
#include "display_oracle.h"
#include "support/pty_fixture.h"
#include "write_check.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <unistd.h>

namespace {

constexpr int kSv = 1, kT1 = 15, kOutputLimit = 16, kRunGroup = 50;

// The controller: set value 1000 (100.0 with decimal point 1) from 0 on; the decimal point 1
// until 10 s, then 0; segment time 1234 (12.34 min); output limit 455 (45.5 %); run group -3.
class DisplayOracleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        const std::string path = m_dir.filePath(QStringLiteral("history.log")).toStdString();
        std::ofstream(path) << "# us register value\n"
                            << "0 54 1\n0 1 1000\n0 15 1234\n0 16 455\n0 50 65533\n"
                            << "10000000 54 256\n"; // high byte set: only the low byte counts
        ASSERT_TRUE(m_timeline.load(path, nullptr));
    }
    QTemporaryDir m_dir;
    RegisterTimeline m_timeline;
};

TEST_F(DisplayOracleTest, JudgesEachTextWithTheFormAndTheDecimalPointOfItsMoment) {
    const DisplayOracle oracle(m_timeline);
    constexpr int64_t s = 1'000'000;
    struct Case {
        int reg;
        Shown shown;
        const char *text;
        int64_t fromUs, toUs, decimalPointFromUs;
        bool right;
    } cases[] = {
  // Decimal point 1 held: only the one-decimal form is right.
        {kSv,          Shown::FollowsDecimalPoint, "100.0",  1 * s,  2 * s,  1 * s,  true },
        {kSv,          Shown::FollowsDecimalPoint, "1000",   1 * s,  2 * s,  1 * s,  false},
        {kSv,          Shown::FollowsDecimalPoint, "100.00", 1 * s,  2 * s,  1 * s,  false},
        {kSv,          Shown::FollowsDecimalPoint, "99.9",   1 * s,  2 * s,  1 * s,  false},
 // Decimal point 0 held: whole numbers only.
        {kSv,          Shown::FollowsDecimalPoint, "1000",   11 * s, 12 * s, 11 * s, true },
        {kSv,          Shown::FollowsDecimalPoint, "100.0",  11 * s, 12 * s, 11 * s, false},
 // A window over the change: the panel may show either until it reads block 2 again.
        {kSv,          Shown::FollowsDecimalPoint, "100.0",  11 * s, 12 * s, 9 * s,  true },
        {kSv,          Shown::FollowsDecimalPoint, "1000",   9 * s,  12 * s, 9 * s,  true },
 // The raw set value Display and the fixed forms.
        {kSv,          Shown::Unsigned,            "1000",   1 * s,  2 * s,  1 * s,  true },
        {kSv,          Shown::Unsigned,            "100.0",  1 * s,  2 * s,  1 * s,  false},
        {kT1,          Shown::Hundredths,          "12.34",  1 * s,  2 * s,  1 * s,  true },
        {kT1,          Shown::Hundredths,          "123.4",  1 * s,  2 * s,  1 * s,  false},
        {kOutputLimit, Shown::Tenths,              "45.5",   1 * s,  2 * s,  1 * s,  true },
        {kOutputLimit, Shown::Tenths,              "455",    1 * s,  2 * s,  1 * s,  false},
        {kRunGroup,    Shown::Signed,              "-3",     1 * s,  2 * s,  1 * s,  true },
        {kRunGroup,    Shown::Signed,              "65533",  1 * s,  2 * s,  1 * s,  false},
 // A value the register never held, and a text that is no number (not judged).
        {kSv,          Shown::FollowsDecimalPoint, "100.1",  1 * s,  2 * s,  1 * s,  false},
        {0,            Shown::FollowsDecimalPoint, "HHHH",   1 * s,  2 * s,  1 * s,  true },
    };
    for (const Case &c : cases)
        EXPECT_EQ(oracle.heldWithin(c.reg, c.shown, QString::fromUtf8(c.text), c.fromUs, c.toUs,
                                    c.decimalPointFromUs),
                  c.right)
            << "register " << c.reg << " text '" << c.text << "' from " << c.fromUs;
}

TEST(ReadShownNumber, ReadsOnlyThePanelsNumberForm) {
    struct Case {
        const char *text;
        bool number;
        long long digits;
        int decimals;
    } cases[] = {
        {"100.0",       true,  1000,  1},
        {"-0.5",        true,  -5,    1},
        {"12.34",       true,  1234,  2},
        {"-1999",       true,  -1999, 0},
        {"",            false, 0,     0},
        {"-",           false, 0,     0},
        {"1.",          false, 0,     0},
        {".5",          false, 0,     0},
        {"1.2.3",       false, 0,     0},
        {"1,5",         false, 0,     0},
        {"HHHH",        false, 0,     0},
        {"99999999999", false, 0,     0},
    };
    for (const Case &c : cases) {
        const auto n = ReadShownNumber(QString::fromUtf8(c.text));
        ASSERT_EQ(n.has_value(), c.number) << c.text;
        if (n) {
            EXPECT_EQ(n->digits, c.digits) << c.text;
            EXPECT_EQ(n->decimals, c.decimals) << c.text;
        }
    }
}

// Sample sequences of a run with a 60 s warm-up, one sample a second.
struct Step {
    int fromS, toS; // samples at these seconds, inclusive
    bool portOpen;
    DescriptorCount count;
};

std::vector<std::string> Judge(std::initializer_list<Step> steps) {
    DescriptorCheck check(60'000'000);
    for (const Step &step : steps)
        for (int t = step.fromS; t <= step.toS; ++t)
            check.add(int64_t{t} * 1'000'000, step.portOpen, step.count);
    return check.violations();
}

TEST(DescriptorCheck, PassesASteadyRunAndFailsEveryKindOfLeak) {
    // {device, lock, record, other}
    constexpr DescriptorCount kOpen{1, 1, 2, 9}, kClosed{0, 0, 2, 9};
    struct Case {
        const char *name;
        std::vector<std::string> violations;
        const char *expected; // a part of the one violation, or null for none
    } cases[] = {
        {"the record and the event log opening after the first samples, then steady",
         Judge({{0, 0, true, {1, 1, 0, 9}}, {1, 1, true, {1, 1, 1, 9}}, {2, 600, true, kOpen}}),
         nullptr                                                                                                            },
        {"both fsyncs running beside the two files",
         Judge({{0, 100, true, kOpen}, {101, 101, true, {1, 1, 4, 9}}, {102, 600, true, kOpen}}),
         nullptr                                                                                                            },
        {"the device pulled: its port closed, and opened again",
         Judge({{0, 200, true, kOpen},
                {201, 201, true, {0, 0, 2, 9}},
                {202, 210, false, kClosed},
                {211, 600, true, kOpen}}),
         nullptr                                                                                                            },
        {"libraries opening a descriptor during the warm-up",
         Judge({{0, 30, true, kOpen}, {31, 600, true, {1, 1, 2, 10}}}),                                              nullptr},
        {"one more descriptor after the warm-up",
         Judge({{0, 300, true, kOpen}, {301, 600, true, {1, 1, 2, 10}}}),
         "other descriptors went from 9 to 10"                                                                              },
        {"the device kept open after its port closed",
         Judge({{0, 200, true, kOpen}, {201, 210, false, {1, 0, 2, 9}}, {211, 600, true, kOpen}}),
         "1 descriptors of the serial device with the port closed"                                                          },
        {"the device's old descriptor kept when the port opens again",
         Judge({{0, 200, true, kOpen}, {201, 600, true, {2, 1, 2, 9}}}),
         "2 descriptors of the serial device with the port open"                                                            },
        {"the lock file kept after the port closed",
         Judge({{0, 200, true, kOpen}, {201, 210, false, {0, 1, 2, 9}}, {211, 600, true, kOpen}}),
         "1 descriptors of lock files with the port closed"                                                                 },
        {"the record's fsync duplicates never closed",
         Judge({{0, 100, true, kOpen},
                {101, 101, true, {1, 1, 3, 9}},
                {102, 600, true, {1, 1, 5, 9}}}),
         "5 descriptors of the record folder"                                                                               },
        {"a run ended within the warm-up",                                            Judge({{0, 59, true, kOpen}}),
         "no descriptor sample after the warm-up"                                                                           },
    };
    for (const Case &c : cases) {
        if (!c.expected) {
            EXPECT_TRUE(c.violations.empty()) << c.name << ": " << c.violations.front();
            continue;
        }
        ASSERT_EQ(c.violations.size(), 1u) << c.name;
        EXPECT_NE(c.violations.front().find(c.expected), std::string::npos)
            << c.name << ": " << c.violations.front();
    }
}

// The census on this process's own descriptors: a terminal opened, a lock file, a file in the
// record folder and one elsewhere each land in their own count.
TEST(CountDescriptors, SortsRealDescriptorsByWhatTheyReferTo) {
    QTemporaryDir records;
    ASSERT_TRUE(records.isValid());
    const std::set<int> baseline = OpenDescriptorNumbers();
    const DescriptorCount before = CountDescriptors(records.path(), baseline);
    EXPECT_EQ(before.device, 0);
    EXPECT_EQ(before.record, 0);

    tc::test::PtyPair pty; // its master (/dev/ptmx) is no device; its slave is
    ASSERT_TRUE(pty.ok());
    const int device = ::open(pty.slavePath().toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    const int record =
        ::open(records.filePath(QStringLiteral("record-2026-12-15.csv")).toLocal8Bit().constData(),
               O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    const int lock =
        ::open(records.filePath(QStringLiteral("LCK.._tmp_x_ttyTC0")).toLocal8Bit().constData(),
               O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    const int other = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(device, 0);
    ASSERT_GE(record, 0);
    ASSERT_GE(lock, 0);
    ASSERT_GE(other, 0);

    const DescriptorCount after = CountDescriptors(records.path(), baseline);
    EXPECT_EQ(after.device, 2); // the pair's own slave and ours
    EXPECT_EQ(after.lock, 1);
    EXPECT_EQ(after.record, 1);
    EXPECT_EQ(after.other, before.other + 2); // the master and /dev/null
    ::close(device);
    ::close(record);
    ::close(lock);
    ::close(other);

    // Descriptors of the baseline count as other whatever they refer to.
    const DescriptorCount withPtyInBaseline =
        CountDescriptors(records.path(), OpenDescriptorNumbers());
    EXPECT_EQ(withPtyInBaseline.device, 0);
}

} // namespace

namespace {

// tcsim's wire log as it writes it: a comment, read requests and their replies, a write with
// its outcome note, a write it did not answer.
TEST(ReadFramedWrites, TakesTheFunction06RequestsAndCountsEveryFramedRequest) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath(QStringLiteral("wire.log")).toStdString();
    std::ofstream(path)
        << "# steady-clock microseconds, RX (request framed) or TX (bytes written), bytes\n"
        << "100 RX 01 03 00 00 00 14 45 C5  answered\n"
        << "300 TX 01 03 28 00 01 00 02\n"
        << "500 RX 01 06 00 01 03 E8 D8 B4  answered\n"
        << "510 TX 01 06 00 01 03 E8 D8 B4\n"
        << "900 RX 01 06 00 08 00 2A 08 17  answered, not answered: silence\n";
    std::vector<WriteFrame> writes;
    int frames = 0;
    ASSERT_TRUE(ReadFramedWrites(path, &writes, &frames));
    EXPECT_EQ(frames, 3);
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].us, 500);
    EXPECT_EQ(writes[0].bytes, "01 06 00 01 03 E8 D8 B4");
    EXPECT_EQ(writes[1].us, 900);
    EXPECT_EQ(writes[1].bytes, "01 06 00 08 00 2A 08 17");
    EXPECT_FALSE(ReadFramedWrites(path + ".none", &writes, &frames));
}

// The restore's writes are allowed, each once, and only as sent; any other write is caught.
TEST(MatchFramedWrites, AllowsEachSentWriteOnceAndCatchesEveryOther) {
    const std::string sv = "01 06 00 01 03 E8 D8 B4", p1 = "01 06 00 08 00 2A 08 17";
    constexpr int64_t kWithin = 3'000'000;
    struct Case {
        const char *what;
        std::vector<WriteFrame> framed, sent;
        int matched;
        std::vector<int64_t> stray; // stamps of the unmatched framed writes
    } cases[] = {
        {"framed just after it was sent", {{1'010'000, sv}}, {{1'000'000, sv}}, 1, {}         },
        {"nobody sent it",                {{1'010'000, sv}}, {},                0, {1'010'000}},
        {"other bytes than sent",         {{1'010'000, p1}}, {{1'000'000, sv}}, 0, {1'010'000}},
        {"framed before it was sent",     {{990'000, sv}},   {{1'000'000, sv}}, 0, {990'000}  },
        {"framed too long after",         {{4'100'000, sv}}, {{1'000'000, sv}}, 0, {4'100'000}},
        {"sent once, framed twice",
         {{1'010'000, sv}, {1'500'000, sv}},
         {{1'000'000, sv}},
         1,                                                                        {1'500'000}},
        {"sent again after a busy reply",
         {{1'010'000, sv}, {1'520'000, sv}},
         {{1'000'000, sv}, {1'510'000, sv}},
         2,                                                                        {}         },
        {"a write sent but never framed",
         {{1'010'000, sv}},
         {{1'000'000, sv}, {1'200'000, p1}},
         1,                                                                        {}         },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const WriteMatch m = MatchFramedWrites(c.framed, c.sent, kWithin);
        EXPECT_EQ(m.matched, c.matched);
        std::vector<int64_t> stray;
        for (const WriteFrame &w : m.unmatched)
            stray.push_back(w.us);
        EXPECT_EQ(stray, c.stray);
    }
}

} // namespace
