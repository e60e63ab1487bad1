/*
 * Checks the Modbus building blocks against fixed bytes and values: request frames, the CRC with
 * its tables, hex text turned into bytes, numbers read from text, text cut to a length, and
 * station addresses. Most tests walk a table of inputs and expected results and print the failing
 * input. The parts meet in the frame test, where a built frame goes to hex text and back and then
 * has its CRC checked. The tests share no changing state, so their order does not matter.
 */
#include "modbus/crc.h"
#include "modbus/frames.h"
#include "modbus/text_routines.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Copies into unsigned bytes, so that 0xAB compares as 171 and not as a negative char.
std::vector<uint8_t> Bytes(const QByteArray &a) { return {a.begin(), a.end()}; }

// Golden frames: the frames a Modbus master sends to station 1, CRC from the Modbus
// standard's table-driven algorithm (checked against an independent CRC-16/MODBUS table).
struct FrameCase {
    const char *what;
    // The builder's result stands next to the literal bytes expected on the line, so a failure
    // shows both.
    tc::RequestFrame built;
    tc::RequestFrame onLine;
};

TEST(Frames, BuildsTheFiveReferenceFramesByteForByte) {
    // Each frame is station, function (3 reads, 6 writes), address, then count or value, with the
    // high byte first, and two CRC bytes. Reading 20 registers from 40 thus holds 00 28 and 00 14.
    // The write builder takes its value as high and low byte, so 250 is passed as 0x00, 0xFA.
    const FrameCase cases[] = {
        {"read 20 from 0",
         tc::BuildReadFrame(1, 0, 20),
         {0x01, 0x03, 0x00, 0x00, 0x00, 0x14, 0x45, 0xC5}},
        {"read 20 from 20",
         tc::BuildReadFrame(1, 20, 20),
         {0x01, 0x03, 0x00, 0x14, 0x00, 0x14, 0x05, 0xC1}},
        {"read 20 from 40",
         tc::BuildReadFrame(1, 40, 20),
         {0x01, 0x03, 0x00, 0x28, 0x00, 0x14, 0xC5, 0xCD}},
        {"write 250 to 1",
         tc::BuildWriteFrame(1, 1, 0x00, 0xFA),
         {0x01, 0x06, 0x00, 0x01, 0x00, 0xFA, 0x58, 0x49}},
        {"write 1 to 48",
         tc::BuildWriteFrame(1, 48, 0x00, 0x01),
         {0x01, 0x06, 0x00, 0x30, 0x00, 0x01, 0x48, 0x05}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.built, c.onLine) << c.what;
        // The render-to-hex-and-back path of the send operations keeps every byte, zeros too.
        const QByteArray back = HexTextToBytes(tc::FrameToHexText(c.built));
        // The size must be asserted first, because memcmp reads eight bytes whatever the array
        // holds.
        ASSERT_EQ(back.size(), 8) << c.what;
        EXPECT_EQ(0, std::memcmp(back.constData(), c.onLine.data(), 8)) << c.what;
        EXPECT_TRUE(tc::CrcMatches(c.onLine.data(), 8)) << c.what;
    }
}

TEST(Crc, GivesTheStandardCheckValueWithItsBytesExchanged) {
    const char *digits = "123456789";
    EXPECT_EQ(ModbusCrc16(reinterpret_cast<const uint8_t *>(digits), 9), 0x374B);
    const uint8_t request[] = {0x01, 0x03, 0x00, 0x00, 0x00, 0x14};
    // The high byte of the result is the first CRC byte on the line: 0x45C5 here is the 45 C5 that
    // ends the first reference frame.
    EXPECT_EQ(ModbusCrc16(request, 6), 0x45C5);
    // With a length of zero or below no byte is read, and the CRC's start value comes back
    // unchanged.
    EXPECT_EQ(ModbusCrc16(request, 0), 0xFFFF);
    EXPECT_EQ(ModbusCrc16(request, -3), 0xFFFF);
}

TEST(Crc, TablesStartWithTheModbusStandardEntries) {
    const uint8_t first[] = {0x00, 0xC1, 0x81, 0x40, 0x01, 0xC0, 0x80, 0x41};
    const uint8_t second[] = {0x00, 0xC0, 0xC1, 0x01, 0xC3, 0x03, 0x02, 0xC2};
    // Just the first eight entries are compared here; the others are exercised only as far as the
    // CRC checks of the other tests look them up.
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(tc::kCrcTables.first[i], first[i]) << i;
        EXPECT_EQ(tc::kCrcTables.second[i], second[i]) << i;
    }
}

TEST(HexTextToBytes, PairsDigitsAndPassesOverTheRest) {
    // Digits pair up from the left, and any other character ends the pair being read. A digit left
    // alone becomes a byte of its own: "123" gives 12 03, while "1 23" gives 01 23. Text without
    // hex digits gives no bytes.
    struct Case {
        const char *text;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"0103",   {0x01, 0x03}      },
        {"123",    {0x12, 0x03}      },
        {"1 23",   {0x01, 0x23}      },
        {"abcdef", {0xAB, 0xCD, 0xEF}},
        {"ABCDEF", {0xAB, 0xCD, 0xEF}},
        {"GHIJ",   {}                },
        {"",       {}                },
        {"0000",   {0x00, 0x00}      },
        {"x0-1",   {0x00, 0x01}      },
    };
    for (const auto &c : cases)
        EXPECT_EQ(Bytes(HexTextToBytes(QString::fromUtf8(c.text))), c.bytes) << c.text;
}

TEST(TextToInt, ReadsALeadingNumberAndNeverFails) {
    // A minus counts only if the number runs to the end of the text: "-7" is -7, but "-7x" is 7.
    // The stop rule is tested before each digit: for "21474836499" the value 214748364 is not yet
    // over the limit, so one more 9 is read, the last 9 is not, and the 2147483649 reached is held
    // at 2147483647.
    struct Case {
        const char *text;
        int32_t value;
    } cases[] = {
        {"1",            1         },
        {"120",          120       },
        {"",             0         },
        {"a12",          0         },
        {"12 ",          12        },
        {"12abc",        12        },
        {"  7",          7         },
        {"-7",           -7        },
        {"+7",           7         },
        {"-7x",          7         },
        {"-",            0         },
        {"$1F",          31        },
        {"0x1f",         31        },
        {"X10",          16        },
        {"-0x10",        -16       },
        {"19200",        19200     },
        {"300",          300       },
        {" -12",         -12       },
        {"1-2",          1         },
        {"0",            0         },
 // The overflow stop: a digit is not read once the value exceeds 214748364.
        {"99999999999",  999999999 },
        {"-99999999999", 999999999 },
        {"0x1234567890", 0x12345678},
 // Values the stop rule lets past 32 bits saturate rather than change sign.
        {"2147483647",   2147483647},
        {"2147483649",   2147483647},
        {"-2147483649",  INT32_MIN },
        {"21474836499",  2147483647},
        {"$FFFFFFFF",    2147483647},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TextToInt(QString::fromUtf8(c.text)), c.value) << '"' << c.text << '"';
}

TEST(FirstChars, CutsToNCharacters) {
    EXPECT_EQ(FirstChars("abc", 7), "abc");
    EXPECT_EQ(FirstChars("abcdefghij", 7), "abcdefg");
    // A count of zero or below gives an empty text, and a text shorter than the count comes back
    // whole.
    EXPECT_EQ(FirstChars("abc", 0), "");
    EXPECT_EQ(FirstChars("abc", -1), "");
}

// Station texts outside 1..247 name no controller: nothing may be sent for them.
TEST(Station, OnlyAddressesOneTo247NameAStation) {
    // The address is read as a leading number, so "12 " and "0x01" are accepted. The range has to
    // be checked before the value is narrowed to eight bits: 300 would otherwise become 44 and
    // address a real station.
    struct Case {
        const char *text;
        std::optional<uint8_t> station;
    } cases[] = {
        {"1",    1           },
        {"120",  120         },
        {"247",  247         },
        {"12 ",  12          },
        {"0",    std::nullopt},
        {"abc",  std::nullopt},
        {"",     std::nullopt},
        {"248",  std::nullopt},
        {"300",  std::nullopt},
        {"-1",   std::nullopt},
        {"256",  std::nullopt},
        {"0x01", 1           },
    };
    for (const auto &c : cases)
        EXPECT_EQ(tc::StationFromText(QString::fromUtf8(c.text)), c.station) << c.text;
}

} // namespace
