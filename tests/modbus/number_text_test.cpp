/*
 * Checks five ways of writing a number against one table of worked values, once in the C locale
 * and once in German. Each row names a form, Format calls the function for it, and the result must
 * equal the row's text. The texts are written with a point, which the test exchanges for the
 * locale's separator, so the same table serves both runs.
 */
#include "modbus/number_text.h"

#include <gtest/gtest.h>

#include <QLocale>

namespace {

// Selects the function under test in Format; a new form needs a case there as well as rows in the
// table.
enum class Form { Whole, One, Two, Plain, DecimalPoint };

struct NumberCase {
    Form form;
    double value;
    uint8_t decimalPoint; // only for Form::DecimalPoint
    const char *expected; // with "." as separator; another locale's separator replaces it
};

// Worked values of the displays: exact tenths and hundredths, 16-bit extremes, the cut to
// seven characters, and zero that must never read "-0.0".
const NumberCase kCases[] = {
    {Form::Whole,        259,       0, "259"    },
    {Form::Whole,        65535,     0, "65535"  },
    {Form::Whole,        -32768,    0, "-32768" },
    {Form::Whole,        1234,      0, "1234"   },
    {Form::Whole,        123456789, 0, "1234567"},
    {Form::Whole,        -1234567,  0, "-123456"},
    {Form::One,          25.3,      0, "25.3"   },
    {Form::One,          -0.5,      0, "-0.5"   },
    {Form::One,          0,         0, "0.0"    },
    {Form::One,          -0.04,     0, "0.0"    },
    {Form::One,          255,       0, "255.0"  },
    {Form::One,          -3276.8,   0, "-3276.8"},
    {Form::One,          1234.5,    0, "1234.5" },
    {Form::Two,          1.5,       0, "1.50"   },
    {Form::Two,          0,         0, "0.00"   },
    {Form::Two,          -327.68,   0, "-327.68"},
    {Form::Two,          1.3,       0, "1.30"   },
    {Form::Two,          -0.001,    0, "0.00"   },
    {Form::Plain,        253,       0, "253"    },
    {Form::Plain,        25.5,      0, "25.5"   },
    {Form::Plain,        -5,        0, "-5"     },
    {Form::Plain,        -0.1,      0, "-0.1"   },
    {Form::Plain,        -0.0,      0, "0"      },
    {Form::Plain,        1234.5,    0, "1234.5" },
    {Form::Plain,        1234567.8, 0, "1234567"},
    {Form::Plain,        1.0 / 3.0, 0, "0.33333"},
    {Form::DecimalPoint, 25.3,      1, "25.3"   },
    {Form::DecimalPoint, 255,       1, "255.0"  },
    {Form::DecimalPoint, 253,       0, "253"    },
    {Form::DecimalPoint, 253,       2, "253"    },
    {Form::DecimalPoint, -1,        0, "-1"     },
};

QString Format(const NumberCase &c, const QLocale &locale) {
    switch (c.form) {
    case Form::Whole:
        // The table holds whole numbers as doubles too. They are far below 2^53, so the cast gives
        // them back exactly.
        return tc::WholeNumberText(static_cast<int64_t>(c.value), locale);
    case Form::One:
        return tc::OneDecimalText(c.value, locale);
    case Form::Two:
        return tc::TwoDecimalsText(c.value, locale);
    case Form::Plain:
        return tc::PlainText(c.value, locale);
    case Form::DecimalPoint:
        // Among the table's rows a decimalPoint of 1 forces one decimal, so 255 reads "255.0",
        // while with 0 or 2 the value 253 stays "253".
        return tc::DecimalPointText(c.value, c.decimalPoint, locale);
    }
    // Reached only by a value outside the enum, since each form returns from its case.
    return {};
}

class NumberTextTest : public ::testing::TestWithParam<QLocale::Language> {};

TEST_P(NumberTextTest, ShowsExactQuotientsWithTheLocaleSeparatorAndNoGrouping) {
    const QLocale locale(GetParam());
    // Any language other than German is taken to use a point, so adding another comma language to
    // the suite means extending this line.
    const QString separator = GetParam() == QLocale::German ? "," : ".";
    for (const NumberCase &c : kCases) {
        // Only the decimal point is exchanged, so 1234.5 must read "1234,5" in German and any
        // grouping mark fails the comparison. The limit of seven characters counts sign and
        // separator and cuts without rounding: -1234567 becomes "-123456".
        const QString expected = QString::fromLatin1(c.expected).replace(".", separator);
        EXPECT_EQ(Format(c, locale), expected)
            << "form " << static_cast<int>(c.form) << " value " << c.value;
    }
}

INSTANTIATE_TEST_SUITE_P(PointAndComma, NumberTextTest,
                         ::testing::Values(QLocale::C, QLocale::German));

} // namespace
