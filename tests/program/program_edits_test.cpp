/*
 * Typed cell text turned into controller words, and a table of edits held against the controller's
 * copy, are checked here. ParseCell is driven from a table of texts, each with either an expected
 * word or a refusal. The ProgramEdits tests run as one sequence per object: typed text, confirmed
 * writes, polled copies, a loaded table and a revert each build on the state the steps before
 * left, so their order matters. The last test ties typing and file words to one range check.
 */
#include "program/program_edits.h"

#include <gtest/gtest.h>

namespace tc {
namespace {

// The scale depends on the field. S follows decimalPoint, so "25.5" is 255 at 1 but rounds to 26
// at 0. T counts hundredths of a minute whatever the decimal point ("1.5" is 150), and O counts
// tenths of a percent ("80" is 800).
struct ParseCase {
    ProgramField field;
    const char *text;
    int decimalPoint;
    std::optional<int> raw; // none: refused
};

TEST(ProgramCell, ParsesAsTheSetOfThatFieldAndHoursMinutes) {
    // For times, h:mm is turned into minutes before scaling: 1:30 is 90 min, so 9000. 1:39 is 99
    // min and gives 9900, while 1:40 would be 10000, past the highest word 9999. The minutes need
    // two digits and must stay below 60, which refuses "1:5" and "0:60".
    const ParseCase cases[] = {
        {ProgramField::S, "25.5",   1, 255         },
        {ProgramField::S, "25.5",   0, 26          },
        {ProgramField::S, "24.5",   0, 24          }, // ties to even, as a SET
        {ProgramField::S, "-199.9", 1, -1999       },
        {ProgramField::S, "-200",   1, std::nullopt},
        {ProgramField::S, "999.9",  1, 9999        },
        {ProgramField::S, "1000",   1, std::nullopt},
        {ProgramField::T, "1.5",    1, 150         },
        {ProgramField::T, "99.99",  0, 9999        },
        {ProgramField::T, "100",    0, std::nullopt},
        {ProgramField::T, "1:30",   0, 9000        },
        {ProgramField::T, "0:01",   0, 100         },
        {ProgramField::T, " 1:39 ", 0, 9900        },
        {ProgramField::T, "1:40",   0, std::nullopt},
        {ProgramField::T, "0:60",   0, std::nullopt},
        {ProgramField::T, "1:5",    0, std::nullopt},
        {ProgramField::T, "-0:10",  0, std::nullopt},
        {ProgramField::T, "-1",     0, std::nullopt}, // the controller takes no negative time
        {ProgramField::T, "0",      0, 0           },
        {ProgramField::O, "80",     1, 800         },
        {ProgramField::O, "100",    1, 1000        },
        {ProgramField::O, "100.1",  1, std::nullopt},
        {ProgramField::O, "120",    1, std::nullopt},
        {ProgramField::O, "-0.5",   1, std::nullopt},
        {ProgramField::O, "abc",    1, std::nullopt},
        {ProgramField::O, "",       1, std::nullopt},
        {ProgramField::S, "1:30",   1, std::nullopt}, // h:mm is for times only
    };
    for (const ParseCase &c : cases) {
        SCOPED_TRACE(c.text);
        const CellInput in =
            ParseCell(c.field, QString::fromLatin1(c.text), c.decimalPoint, QLocale::c());
        if (c.raw) {
            // ASSERT leaves the test here on a failure, so the next line never dereferences an
            // empty optional.
            ASSERT_TRUE(in.raw.has_value()) << in.error.toStdString();
            EXPECT_EQ(*in.raw, *c.raw);
        } else {
            // A refusal has two parts, no word and a reason to show; neither may come without the
            // other.
            EXPECT_FALSE(in.raw.has_value());
            EXPECT_FALSE(in.error.isEmpty());
        }
    }
    // The reason names the range as the cell shows it.
    EXPECT_EQ(ParseCell(ProgramField::O, "120", 1, QLocale::c()).error,
              QStringLiteral("'120' 超出范围 0.0 .. 100.0"));
    // The locale's separator, as in the panel's SET.
    EXPECT_EQ(ParseCell(ProgramField::T, "1,5", 0, QLocale(QLocale::German)).raw, 150);
}

TEST(ProgramEdits, ChangesAreTheDifferingCellsInSegmentOrder) {
    ProgramTable controller;
    controller.set(1, ProgramField::S, 500);
    ProgramEdits edits;
    edits.setController(controller);
    const QLocale c = QLocale::c();
    // Typing order is O3, T1, S1, S2, but the changes come back as T1, S2, O3. S1 drops out
    // because "50.0" encodes to the 500 the controller already holds.
    edits.setText(CellOf(3, ProgramField::O), "80", 1, c);
    edits.setText(CellOf(1, ProgramField::T), "1:00", 1, c);
    edits.setText(CellOf(1, ProgramField::S), "50.0", 1, c); // the controller's own value
    edits.setText(CellOf(2, ProgramField::S), "60", 1, c);
    const auto changes = edits.changes();
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_EQ(changes[0].cell, CellOf(1, ProgramField::T));
    EXPECT_EQ(changes[0].value, 6000);
    EXPECT_EQ(changes[1].cell, CellOf(2, ProgramField::S));
    EXPECT_EQ(changes[1].value, 600);
    EXPECT_EQ(changes[2].cell, CellOf(3, ProgramField::O));
    EXPECT_FALSE(edits.changed(CellOf(1, ProgramField::S)));

    // Text that does not parse stays in its cell as invalid, and keeps anyInvalid() true until a
    // loaded table replaces it below.
    edits.setText(CellOf(4, ProgramField::S), "x", 1, c);
    EXPECT_TRUE(edits.anyInvalid());
    EXPECT_TRUE(edits.invalid(CellOf(4, ProgramField::S)));
    // Marking a write updates the controller side of the comparison to 6000, so the typed 1:00 no
    // longer counts as a change.
    edits.markWritten(CellOf(1, ProgramField::T), 6000);
    EXPECT_FALSE(edits.changed(CellOf(1, ProgramField::T)));
    EXPECT_EQ(edits.controller().at(1, ProgramField::T), 6000);

    // A poll's copy read before the write's read-back does not replace it; a later one does.
    ProgramTable stale = controller;
    // One read time per cell lets setController decide cell by cell. T1 is marked written at 200,
    // so a copy read at 100 must leave its 6000 alone, while one read at 300 replaces it with
    // 4500.
    std::array<int64_t, kProgramCells> readUs{};
    readUs.fill(100);
    edits.markWritten(CellOf(1, ProgramField::T), 6000, 200);
    edits.setController(stale, readUs);
    EXPECT_EQ(edits.controller().at(1, ProgramField::T), 6000);
    EXPECT_EQ(edits.controller().at(1, ProgramField::S), 500); // older cells are replaced
    stale.set(1, ProgramField::T, 4500);                       // the controller changed it since
    readUs.fill(300);
    edits.setController(stale, readUs);
    EXPECT_EQ(edits.controller().at(1, ProgramField::T), 4500);

    // Starting from the controller's copy leaves O8 as the one difference. Loading replaces every
    // earlier edit, so the typed S2 and O3 and the invalid S4 are gone too.
    ProgramTable file = edits.controller();
    file.set(8, ProgramField::O, 1000);
    edits.loadTable(file);
    EXPECT_FALSE(edits.anyInvalid());
    ASSERT_EQ(edits.changes().size(), 1u);
    EXPECT_EQ(edits.changes()[0].cell, CellOf(8, ProgramField::O));
    edits.revert();
    EXPECT_TRUE(edits.changes().empty());
    EXPECT_EQ(edits.shown(), edits.controller());
}

// A change of the decimal point: typed S encoded again from its text, opened S converted when
// exact, else invalid; T and O stay.
TEST(ProgramEdits, AChangedDecimalPointReencodesOrConvertsTheSetValues) {
    const QLocale c = QLocale::c();
    ProgramEdits edits;
    // Text is kept as typed: "65" is 65 at decimal point 0 and becomes 650 at 1. "2" for T is 200
    // at both.
    edits.setText(CellOf(1, ProgramField::S), "65", 0, c);
    edits.setText(CellOf(1, ProgramField::T), "2", 0, c);
    edits.changeDecimalPoint(0, 1, c);
    EXPECT_EQ(edits.value(CellOf(1, ProgramField::S)), 650);
    EXPECT_EQ(edits.value(CellOf(1, ProgramField::T)), 200);

    ProgramTable opened;
    opened.set(2, ProgramField::S, 655); // 65.5
    opened.set(3, ProgramField::S, 650); // 65.0
    opened.set(3, ProgramField::O, 800);
    // Loaded cells have no typed text to encode again, so their words are converted instead. From
    // 1 to 0 that divides by ten: 650 gives 65, but 655 would need 65.5 and turns invalid, with
    // the error quoting the value as shown at the old decimal point.
    edits.loadTable(opened);
    edits.changeDecimalPoint(1, 0, c);
    EXPECT_EQ(edits.value(CellOf(3, ProgramField::S)), 65);
    EXPECT_EQ(edits.value(CellOf(3, ProgramField::O)), 800);
    EXPECT_TRUE(edits.invalid(CellOf(2, ProgramField::S)));
    EXPECT_EQ(edits.error(CellOf(2, ProgramField::S)), QStringLiteral("'65.5' 不能换算为小数点 0"));
}

// Typing and opening a file meet the same check: at each field's bounds and one step beyond,
// a word a file holds is accepted exactly when typing the text it shows is.
TEST(ProgramCell, TypedCellsAndFileWordsShareOneRangeCheck) {
    const QLocale c = QLocale::c();
    for (int dp : {0, 1}) {
        for (int f = 0; f < kProgramFields; ++f) {
            const auto field = static_cast<ProgramField>(f);
            const FieldRange range = RangeOf(field);
            // For O the four words are -1, 0, 1000 and 1001. The int{} keeps all elements of one
            // type, without which the braced list's type could not be deduced.
            for (int raw :
                 {range.lowest - 1, int{range.lowest}, int{range.highest}, range.highest + 1}) {
                SCOPED_TRACE(testing::Message() << "dp " << dp << " field " << f << " raw " << raw);
                const QString shown = ShownCellText(field, static_cast<int16_t>(raw), dp, c);
                const CellInput typed = ParseCell(field, shown, dp, c);
                const QString fromFile = CellWordError(CellOf(3, field), raw, dp, c);
                EXPECT_EQ(typed.raw.has_value(), fromFile.isEmpty()) << fromFile.toStdString();
                // Beyond the bounds both sides refuse, and there is no word to compare.
                if (typed.raw) {
                    EXPECT_EQ(*typed.raw, raw);
                }
            }
        }
    }
    // T is shown with two decimals even though the decimal point passed is 1.
    EXPECT_EQ(CellWordError(CellOf(3, ProgramField::T), 20000, 1, c),
              QStringLiteral("第 3 段 T 的值 20000 (200.00) 超出范围 0.00 .. 99.99"));
}

} // namespace
} // namespace tc
