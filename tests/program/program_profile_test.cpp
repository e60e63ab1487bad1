/*
 * A program table is turned into a temperature-style course over time and checked at its corner
 * points and in between. ProfileSpans builds the spans from the table, the decimal point and a
 * start value; ProfilePoints, ProfileValueAt and ProfileSeconds all read those spans. The last
 * test covers register numbers and the texts for cells and durations.
 */
#include "program/program_profile.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace tc {
namespace {

// Raw words as the table stores them, before any decimal point is applied.
struct Seg {
    int s, t, o;
};

// Entries fill segments from 1 upwards. Each list here has eight, one per segment; n is not
// checked against that limit.
ProgramTable Table(std::initializer_list<Seg> segments) {
    ProgramTable table;
    int n = 1;
    for (const Seg &s : segments) {
        table.set(n, ProgramField::S, static_cast<int16_t>(s.s));
        table.set(n, ProgramField::T, static_cast<int16_t>(s.t));
        table.set(n, ProgramField::O, static_cast<int16_t>(s.o));
        ++n;
    }
    return table;
}

// The nine points are the start value at 0 s and then the end of each of the eight segments, so
// points[n] belongs to segment n.
struct ProfileCase {
    const char *name;
    ProgramTable table;
    int decimalPoint;
    double start;
    std::vector<ProfilePoint> points; // all 9
};

TEST(ProgramProfile, KnownTablesGiveTheirPoints) {
    // A T word of 100 is one minute, so one unit is 0.6 s: in the demo, T1 100 ends at 60 s and T2
    // 50 adds 30 s to reach 90 s. S 500 at decimal point 1 is 50. The output plays no part in the
    // points; O6 at 800 moves nothing.
    const ProfileCase cases[] = {
  // The simulator's demo program, decimal point 1: ramps and soaks, 6.5 min in all.
        {"demo",
         Table({{500, 100, 1000},
                {500, 50, 1000},
                {1000, 100, 1000},
                {1000, 50, 1000},
                {1500, 100, 1000},
                {1500, 50, 800},
                {800, 100, 1000},
                {300, 100, 1000}}),
         1, 25.0,
         {{0, 25},
          {60, 50},
          {90, 50},
          {150, 100},
          {180, 100},
          {240, 150},
          {270, 150},
          {330, 80},
          {390, 30}}         },
 // Zero times are steps: segment 2 jumps to 200 at 60 s; a negative T counts as 0.
        {"zero and negative times",
         Table({{100, 100, 0},
                {200, 0, 0},
                {200, 150, 0},
                {50, -5, 0},
                {50, 0, 0},
                {50, 0, 0},
                {50, 0, 0},
                {50, 0, 0}}),
         0, 0.0,
         {{0, 0},
          {60, 100},
          {60, 200},
          {150, 200},
          {150, 50},
          {150, 50},
          {150, 50},
          {150, 50},
          {150, 50}}         },
 // Only the last segment has a time: the profile steps through 1..7 at 0 and ramps in 8.
        {"last segment alone",
         Table({{10, 0, 0},
                {20, 0, 0},
                {30, 0, 0},
                {40, 0, 0},
                {50, 0, 0},
                {60, 0, 0},
                {70, 0, 0},
                {-100, 9999, 0}}),
         0, 70.0,
         {{0, 70},
          {0, 10},
          {0, 20},
          {0, 30},
          {0, 40},
          {0, 50},
          {0, 60},
          {0, 70},
          {9999 * 0.6, -100}}},
 // With decimal point 0 the set values are whole units.
        {"decimal point 0",
         Table({{300, 1, 0},
                {300, 1, 0},
                {300, 1, 0},
                {300, 1, 0},
                {300, 1, 0},
                {300, 1, 0},
                {300, 1, 0},
                {300, 1, 0}}),
         0, 25.0,
         {{0, 25},
          {0.6, 300},
          {1.2, 300},
          {1.8, 300},
          {2.4, 300},
          {3.0, 300},
          {3.6, 300},
          {4.2, 300},
          {4.8, 300}}        },
    };
    for (const ProfileCase &c : cases) {
        SCOPED_TRACE(c.name);
        const auto points = ProfilePoints(ProfileSpans(c.table, c.decimalPoint, c.start));
        // The loop below indexes both lists by the same i, so unequal sizes must end the test
        // here.
        ASSERT_EQ(points.size(), c.points.size());
        for (size_t i = 0; i < points.size(); ++i) {
            SCOPED_TRACE(i);
            // Multiples of 0.6 are not exact in binary, hence a tolerance instead of equality.
            EXPECT_NEAR(points[i].seconds, c.points[i].seconds, 1e-9);
            EXPECT_NEAR(points[i].value, c.points[i].value, 1e-9);
        }
    }
}

TEST(ProgramProfile, ValueAtFollowsRampsStepsAndEnds) {
    // The course is a ramp from 0 to 100 in 60 s, a step to 200 held until 120 s, a step down to
    // 0, and a ramp to 400 ending at 180 s.
    const auto spans = ProfileSpans(Table({
                                        {100, 100, 0},
                                        {200, 0,   0},
                                        {200, 100, 0},
                                        {0,   0,   0},
                                        {0,   0,   0},
                                        {0,   0,   0},
                                        {0,   0,   0},
                                        {400, 100, 0}
    }),
                                    0, 0.0);
    struct At {
        double seconds, value;
    };
    // Before the start the start value holds, and after the end the last one does. At the very
    // moment of a step the later value counts, so 60 s gives 200 and not 100. Halfway through
    // segment 8, at 150 s, the ramp has reached 200.
    const At cases[] = {
        {-5,     0  },
        {0,      0  },
        {30,     50 },
        {59.999, 100},
        {60,     200},
        {90,     200},
 // Segments 4..7 take no time: at 120 s segment 8 ramps from 0 to 400.
        {120,    0  },
        {150,    200},
        {180,    400},
        {1000,   400},
    };
    for (const At &a : cases) {
        SCOPED_TRACE(a.seconds);
        // The ramp is at 99.998 at 59.999 s, which the wider tolerance accepts as 100.
        EXPECT_NEAR(ProfileValueAt(spans, a.seconds), a.value, 0.01);
    }
    // Only segments 1, 3 and 8 take time, 60 s each.
    EXPECT_DOUBLE_EQ(ProfileSeconds(spans), 180);
}

TEST(ProgramTable, CellsFollowTheRegisterRuleAndShowAsThePanelDoes) {
    // Both numbers fit 14 + 3 (n - 1) + the field's index: S2 is 14 + 3 + 0, and T8 is 14 + 21 +
    // 1.
    EXPECT_EQ(CellRegister(CellOf(2, ProgramField::S)), 17);
    EXPECT_EQ(CellRegister(CellOf(8, ProgramField::T)), 36);
    const QLocale c = QLocale::c();
    EXPECT_EQ(ShownCellText(ProgramField::S, 1234, 1, c), QStringLiteral("123.4"));
    EXPECT_EQ(ShownCellText(ProgramField::S, 1234, 0, c), QStringLiteral("1234"));
    EXPECT_EQ(ShownCellText(ProgramField::T, 150, 1, c), QStringLiteral("1.50"));
    // O keeps its one decimal even at decimal point 0, and a word below its range is still shown.
    EXPECT_EQ(ShownCellText(ProgramField::O, -5, 0, c), QStringLiteral("-0.5"));
    // The argument is in T's unit: 150 is 1.50 min, which is 90 s. A negative duration shows as
    // zero.
    EXPECT_EQ(DurationText(150), QStringLiteral("0:01:30"));
    EXPECT_EQ(DurationText(9000), QStringLiteral("1:30:00"));
    EXPECT_EQ(DurationText(-20), QStringLiteral("0:00:00"));
}

} // namespace
} // namespace tc
