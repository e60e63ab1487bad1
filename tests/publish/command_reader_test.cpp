// The plant's commands read exactly as documented, outside input quoted bounded, and a flood
// of refusals summed up in the event log.
#include "publish/command_reader.h"
#include "publish/refusal_log.h"

#include <gtest/gtest.h>

namespace {

// One row of the table. On a refused row only payload, decimals and refusal are read, so its 0 and
// "" in raw and shown are fillers.
struct SetValueCase {
    const char *payload;
    int decimals;
    int raw; // as a signed register value; only when taken
    const char *shown;
    const char *refusal; // "" when taken, else a part of the reason
};

// The limits are those of the raw value, -1999 to 9999, whatever the decimals. With one decimal
// "36" becomes 360 and is shown as "36.0", while "1000" would become 10000 and is refused. With no
// decimals "9999" is still taken.
const SetValueCase kSetValues[] = {
    {"35.5",                     1, 355,   "35.5",   ""                             },
    {"36",                       1, 360,   "36.0",   ""                             },
    {"-0.5",                     1, -5,    "-0.5",   ""                             },
    {"999.9",                    1, 9999,  "999.9",  ""                             },
    {"-199.9",                   1, -1999, "-199.9", ""                             },
    {"0035.5",                   1, 355,   "35.5",   ""                             },
    {"-0",                       1, 0,     "0.0",    ""                             },
    {"9999",                     0, 9999,  "9999",   ""                             },
    {"-1999",                    0, -1999, "-1999",  ""                             },
 // Once rounded to 999.9 and -199.9; more decimals than the controller has are refused.
    {"999.94",                   1, 0,     "",       "小数位多于"              },
    {"-199.95",                  1, 0,     "",       "小数位多于"              },
    {"35.5",                     0, 0,     "",       "不带小数"                 },
    {"1000",                     1, 0,     "",       "超出范围 -199.9 至 999.9"},
    {"-200",                     1, 0,     "",       "超出范围"                 },
    {"10000",                    0, 0,     "",       "超出范围 -1999 至 9999"  },
    {"99999999999999999999",     1, 0,     "",       "超出范围"                 },
    {"",                         1, 0,     "",       "为空"                       },
    {"+5",                       1, 0,     "",       "不是数字"                 },
    {" 5",                       1, 0,     "",       "不是数字"                 },
    {"5 ",                       1, 0,     "",       "不是数字"                 },
    {"5\n",                      1, 0,     "",       "不是数字"                 },
    {"5.",                       1, 0,     "",       "不是数字"                 },
    {".5",                       1, 0,     "",       "不是数字"                 },
    {"3,5",                      1, 0,     "",       "不是数字"                 },
    {"1e2",                      1, 0,     "",       "不是数字"                 },
    {"--5",                      1, 0,     "",       "不是数字"                 },
    {"\xef\xbc\x93\xef\xbc\x95", 1, 0,     "",       "不是数字"                 }, // fullwidth ３５
    {"hot",                      1, 0,     "",       "不是数字"                 },
};

// Runs each row through ReadSetValue. A taken row must match in raw value and in text, a refused
// one in its reason.
TEST(CommandReader, ASetValueIsAPlainDecimalWithTheControllersDecimalsWithinRange) {
    for (const SetValueCase &c : kSetValues) {
        // Payload and decimals are both traced, because the same payload can stand in two rows:
        // "35.5" is taken with one decimal and refused with none.
        SCOPED_TRACE(c.payload);
        SCOPED_TRACE(c.decimals);
        const tc::CommandReading r = tc::ReadSetValue(QByteArray(c.payload), c.decimals);
        if (*c.refusal == '\0') {
            ASSERT_TRUE(r.taken()) << r.refusal.toStdString();
            // The cast reads the register's 16 bits as signed, so that a word of 0xFFFB compares
            // equal to the -5 expected for "-0.5".
            EXPECT_EQ(int16_t(r.raw), c.raw);
            EXPECT_EQ(r.shown, QString::fromUtf8(c.shown));
        } else {
            EXPECT_FALSE(r.taken());
            // Only a part of the reason is compared. The rows that spell out the limits also pin
            // the numbers shown to the plant, which change with the decimals.
            EXPECT_TRUE(r.refusal.contains(QString::fromUtf8(c.refusal)))
                << r.refusal.toStdString();
        }
    }
}

// The words map to the raw values 1 and 8. Case, surrounding blanks and a trailing line break each
// make a word foreign: nothing is trimmed or folded before the comparison.
TEST(CommandReader, TheProgramWordIsExactlyRunOrStop) {
    EXPECT_EQ(tc::ReadProgramWord("RUN").raw, 1);
    EXPECT_EQ(tc::ReadProgramWord("STOP").raw, 8);
    EXPECT_EQ(tc::ReadProgramWord("STOP").shown, QStringLiteral("STOP"));
    // "ſtop" (U+017F) once became STOP by Unicode case mapping.
    for (const char *word :
         {"run", "stop", "Run", "\xc5\xbftop", "RUN ", " STOP", "RUN\n", "RUNS", "", "R\0UN"})
        EXPECT_FALSE(tc::ReadProgramWord(QByteArray(word)).taken()) << word;
}

// Text passes unchanged up to 64 characters and is then cut, with the full length in bytes
// appended. Bytes that are not plain text are shown as hex instead, at most 16 of them.
TEST(CommandReader, OutsideBytesAreQuotedBoundedAndOnlyAsText) {
    EXPECT_EQ(tc::QuoteOutside("35.5"), QStringLiteral("35.5"));
    const QByteArray sixtyFour(64, 'a');
    EXPECT_EQ(tc::QuoteOutside(sixtyFour), QString::fromLatin1(sixtyFour));
    const QByteArray mebibyte(1 << 20, 'x');
    EXPECT_EQ(tc::QuoteOutside(mebibyte),
              QString(64, 'x') + QStringLiteral("…（共 1048576 字节）"));
    // 64 characters of three bytes each are cut as characters, not bytes.
    QByteArray chinese;
    // 100 characters make 300 bytes. The cut after 64 characters keeps 192 of them; a cut after 64
    // bytes would split the 22nd character and leave invalid UTF-8.
    for (int i = 0; i < 100; ++i)
        chinese += "温";
    EXPECT_EQ(tc::QuoteOutside(chinese),
              QString(64, QChar(0x6E29)) + QStringLiteral("…（共 300 字节）"));
    // A line break, an escape, invalid UTF-8: not text, shown as hex with the length.
    EXPECT_EQ(tc::QuoteOutside("a\nb"), QStringLiteral("（非文本，共 3 字节：61 0a 62）"));
    // A terminal would obey this sequence and clear its screen, so it must reach a log only as
    // hex.
    EXPECT_EQ(tc::QuoteOutside("\x1b[2J"), QStringLiteral("（非文本，共 4 字节：1b 5b 32 4a）"));
    // The byte 0xff occurs nowhere in valid UTF-8. Of the 20 bytes 16 are shown, and the ellipsis
    // stands for the other four.
    const QByteArray binary = QByteArray(20, '\xff');
    EXPECT_EQ(tc::QuoteOutside(binary),
              QStringLiteral("（非文本，共 20 字节：ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff "
                             "ff …）"));
    // The bound holds for the finished quote, note of the length included: the mebibyte gives 64
    // characters and 15 more for the note, 79 in all.
    for (const QByteArray &b : {mebibyte, chinese, binary})
        EXPECT_LE(tc::QuoteOutside(b).size(), 100);
}

// Drives the log with made-up times in milliseconds, so that windows of 10 s pass without waiting.
// admit() says whether a refusal gets a line of its own.
TEST(RefusalLog, AFloodIsFiveLinesAndOneSummaryPerWindow) {
    tc::RefusalLog log(QStringLiteral("远程命令"));
    int own = 0;
    // 4,500 refusals for one reason and then 13 for another, at 0 to 4512 ms. Adding up the
    // returned bools counts the lines logged singly.
    for (int i = 0; i < 4513; ++i)
        own += log.admit(i < 4500 ? QStringLiteral("本面板未启用远程命令")
                                  : QStringLiteral("不是数字"),
                         i); // 1 ms apart: all within the window
    // The first five refusals use up the window's lines, and all five have the first reason.
    EXPECT_EQ(own, tc::RefusalLog::kLinesPerWindow);
    EXPECT_FALSE(log.summary()) << "the window is not over yet";
    const std::optional<QString> summary = log.close();
    ASSERT_TRUE(summary);
    // The total counts all 4,513 refusals, but the list by reason leaves out those already logged:
    // 4,500 less 5 is 4,495, and with the 13 others that makes 4,508.
    EXPECT_EQ(*summary, QStringLiteral("远程命令 10 秒内被拒绝 4,513 条（其中 5 条已逐条记录）："
                                       "本面板未启用远程命令 4,495 条；不是数字 13 条"));
    // A window with no more than five refusals needs no summary; the next window starts anew.
    EXPECT_TRUE(log.admit(QStringLiteral("不是数字"), 20'000));
    // The single refusal had its own line, so nothing remains to be summed up.
    EXPECT_FALSE(log.close());
    // Seven different reasons from 30,000 ms on: five get lines, two are left for the summary.
    for (int i = 0; i < 7; ++i)
        log.admit(QStringLiteral("理由 %1").arg(i), 30'000 + i);
    EXPECT_FALSE(log.summary());
    // The window began at 30,000 ms and lasts 10 s, so a refusal at 40,001 ms falls into the next
    // one and gets a line again.
    EXPECT_TRUE(log.admit(QStringLiteral("不是数字"), 40'001)) << "a new window";
    // The finished window's summary is kept until it is fetched here, although the next window is
    // already open.
    const std::optional<QString> late = log.summary();
    ASSERT_TRUE(late) << "the window that ended with that refusal is summed up";
    EXPECT_TRUE(late->contains(QStringLiteral("被拒绝 7 条"))) << late->toStdString();
    // Messages dropped unread are counted, never logged one by one.
    log.count(QStringLiteral("来不及处理"), 1000, 40'002);
    // This window holds the refusal admitted at 40,001 ms, which had its line, and the 1,000
    // counted ones. The total is therefore 1,001, and the list names only the reason of the 1,000.
    const std::optional<QString> dropped = log.close();
    ASSERT_TRUE(dropped);
    EXPECT_EQ(*dropped, QStringLiteral("远程命令 10 秒内被拒绝 1,001 条（其中 1 条已逐条记录）："
                                       "来不及处理 1,000 条"));
}

} // namespace
