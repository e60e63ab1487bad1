/*
 * Pins how a typed text and a factor become a 16-bit register value, or no value when the text is
 * not a number. CheckAll runs two tables of hand-worked cases through the encoder, one under a
 * locale with a decimal point and one under a decimal comma. Separate tests show that the C
 * library's numeric locale has no influence and that the message for a refused text quotes it
 * unchanged.
 */
#include "write/encode_set_value.h"

#include <gtest/gtest.h>

#include <clocale>
#include <optional>
#include <string>

namespace {

// An empty optional, so a refused text cannot be confused with the valid value 0.
const std::optional<uint16_t> kRejected = std::nullopt;

struct EncodeCase {
    const char *text;
    int factor;
    std::optional<uint16_t> value;
};

// Expected values worked out by hand from the rules: product as a double, clamp to
// 9999 / -1999, nearest integer with ties to even, low 16 bits.
const EncodeCase kPointCases[] = {
    {"25.5",                 10,  0x00FF   },
    {"25.5",                 1,   26       },
    {"24.5",                 1,   24       },
    {"0.25",                 10,  2        },
    {"0.75",                 10,  8        },
    {"2.5",                  1,   2        },
    {"3.5",                  1,   4        },
    {"-2.5",                 1,   0xFFFE   },
    {"-0.05",                10,  0        }, // -0.5 ties to -0
    {"1000",                 10,  0x270F   },
    {"-500",                 10,  0xF831   },
    {"9999",                 1,   9999     }, // the bounds themselves pass
    {"-1999",                1,   0xF831   },
    {"-1",                   1,   0xFFFF   },
    {"9999.6",               1,   9999     }, // clamped, never 10000
    {"-0.04",                10,  0        },
    {"1.30",                 100, 130      },
    {"25.0",                 10,  250      },
    {"1e9",                  1,   9999     },
    {"65536",                1,   9999     },
    {"99999999999999999999", 10,  9999     },
    {"1e999",                1,   9999     }, // overflows to infinity, still clamped
    {"-1e999",               1,   0xF831   },
    {"1e-999",               10,  0        },
    {"  12  ",               1,   12       },
    {".5",                   10,  5        },
    {"5.",                   10,  50       },
    {"+7",                   1,   7        },
    {"1e+2",                 1,   100      },
    {"1E2",                  1,   100      },
    {"2.5e-1",               10,  2        }, // 0.25 x 10 = 2.5, ties to even
    {"-.5e1",                1,   0xFFFB   },
    {"",                     1,   kRejected},
    {" ",                    1,   kRejected},
    {"-",                    1,   kRejected},
    {"+",                    1,   kRejected},
    {".",                    10,  kRejected},
    {"1.2.3",                10,  kRejected},
    {"1-2",                  10,  kRejected},
    {"abc",                  10,  kRejected},
    {"12\t",                 1,   kRejected},
    {"\t12",                 1,   kRejected},
    {"1\n2",                 1,   kRejected},
    {"12\n",                 1,   kRejected},
    {"1e",                   1,   kRejected},
    {"1e+",                  1,   kRejected},
    {"e5",                   1,   kRejected},
    {"1e2.5",                1,   kRejected},
    {"--1",                  1,   kRejected},
    {"+-1",                  1,   kRejected},
    {"- 1",                  1,   kRejected},
    {"1 2",                  1,   kRejected},
    {"1,5",                  10,  kRejected}, // a group separator is no decimal separator
    {"1,000",                1,   kRejected},
    {"inf",                  1,   kRejected},
    {"nan",                  1,   kRejected},
    {"0x10",                 1,   kRejected},
    {"12a",                  1,   kRejected},
};

// Under a decimal comma the point is just another foreign character.
const EncodeCase kCommaCases[] = {
    {"25,5",  10,  0x00FF   },
    {",5",    10,  5        },
    {"5,",    10,  50       },
    {"-2,5",  1,   0xFFFE   },
    {"1e3",   1,   1000     },
    {"1,30",  100, 130      },
    {"25.5",  10,  kRejected},
    {"1.000", 1,   kRejected},
    {"1,2,3", 10,  kRejected},
    {"",      1,   kRejected},
};

// Taking the array by reference lets the compiler deduce N, so a row added to either table is
// tested without further changes. EXPECT carries on after a mismatch, and the message names the
// text, factor and locale of the failing row.
template <size_t N> void CheckAll(const EncodeCase (&cases)[N], const QLocale &locale) {
    for (const EncodeCase &c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(tc::EncodeSetValue(text, c.factor, locale), c.value)
            << '"' << c.text << "\" x " << c.factor << " in " << locale.name().toStdString();
    }
}

// Ties go to the even neighbour: 0.25 x 10 = 2.5 becomes 2, while 0.75 x 10 = 7.5 becomes 8.
// Out-of-range products are clamped rather than refused: -500 x 10 = -5000 becomes -1999, which is
// 0xF831.
TEST(EncodeSetValue, FollowsTheNumberSyntaxClampAndRoundingWithADecimalPoint) {
    CheckAll(kPointCases, QLocale::c());
}

TEST(EncodeSetValue, TakesTheLocalesDecimalComma) {
    const QLocale german(QLocale::German, QLocale::Germany);
    // The comma table means nothing unless this locale's data really uses a comma, so the test
    // stops here otherwise.
    ASSERT_EQ(german.decimalPoint(), QStringLiteral(","));
    CheckAll(kCommaCases, german);
}

// A process whose C library locale uses a comma must still read the number the way the
// panel's own locale says: the conversion may not depend on LC_NUMERIC.
TEST(EncodeSetValue, DoesNotDependOnTheProcessNumericLocale) {
    // A null argument only queries the locale. The result is copied into a string because a later
    // setlocale call may overwrite the buffer it points to.
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    // A failed setlocale leaves the locale as it was, so the skip has nothing to restore.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr)
        GTEST_SKIP() << "no de_DE locale installed";
    const auto value = tc::EncodeSetValue(QStringLiteral("25.5"), 10, QLocale::c());
    // The setting is process-wide, so it is put back before the check and does not reach later
    // tests.
    std::setlocale(LC_NUMERIC, saved.c_str());
    // A parser that followed LC_NUMERIC would stop at the point and see 25, which leads to 250 or
    // a refusal instead of 255.
    EXPECT_EQ(value, std::optional<uint16_t>(255));
}

TEST(InvalidNumberMessage, QuotesTheTextVerbatimAndEndsWithAFullStop) {
    EXPECT_EQ(tc::InvalidNumberMessage(QStringLiteral("1.2.3")),
              QStringLiteral("'1.2.3' is not a valid floating point value."));
    // A null QString is quoted like an empty one, leaving two adjacent quotes.
    EXPECT_EQ(tc::InvalidNumberMessage(QString()),
              QStringLiteral("'' is not a valid floating point value."));
    // A %1 inside the typed text must come out as text and not be treated as a QString::arg
    // placeholder.
    EXPECT_EQ(tc::InvalidNumberMessage(QStringLiteral("%1 x")),
              QStringLiteral("'%1 x' is not a valid floating point value."));
}

} // namespace
