/*
 * Checks the reduction of a time series to a few points per screen column. Small hand-worked
 * series pin down which samples are kept, in what order, and where a break is put; a long
 * generated series then compares each column's lowest and highest value before and after. Both
 * tests go through one helper that feeds a reducer, finishes it and collects its output.
 */
#include "trend/column_reducer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

// As a point's value, marks a break in the line.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Point {
    double key;
    double value;
};

// Runs one series through a fresh reducer, so no state passes between cases. The output is read
// only after finish(), and keys() and values() are paired by index.
std::vector<Point> Reduce(double from, double to, int columns, double gap,
                          const std::vector<Point> &input) {
    tc::ColumnReducer reducer(from, to, columns, gap);
    for (const Point &p : input)
        reducer.add(p.key, p.value);
    reducer.finish();
    std::vector<Point> out;
    for (int i = 0; i < reducer.keys().size(); ++i)
        out.push_back({reducer.keys()[i], reducer.values()[i]});
    return out;
}

// Spells out the points for failure messages, so that a wrong result can be read whole.
std::string Text(const std::vector<Point> &points) {
    std::string s;
    for (const Point &p : points)
        s += "(" + std::to_string(p.key) + "," +
             (std::isnan(p.value) ? "NaN" : std::to_string(p.value)) + ") ";
    return s;
}

TEST(ColumnReducer, KeepsEachColumnsMinAndMaxInTimeOrder) {
    // A column is (to - from) / columns wide. The cases with gap 0 expect no break, however far
    // apart their points lie.
    struct Case {
        const char *what;
        double from, to;
        int columns;
        double gap;
        std::vector<Point> input;
        std::vector<Point> expected;
    };
    // In the first case 0 to 10 in two columns makes each 5 wide. The points at 1 to 4 share the
    // first: highest 9 at 2, lowest 1 at 3, written in time order. The second holds 2 twice and
    // keeps the earlier, at 6. Where a gap splits a column, 3 to 40 is 37, more than 10, so each
    // side gives its own extremes. The break carries key 2, that of the last point kept before it,
    // not 3, that of the last sample.
    const Case cases[] = {
        {"max before min, then a column of one point",
         0,                                                                         10,
         2,                                                                                 0,
         {{1, 5}, {2, 9}, {3, 1}, {4, 6}, {6, 2}, {7, 2}},
         {{2, 9}, {3, 1}, {6, 2}}                                                                                 },
        {"min before max; a flat column keeps one point",
         0,                                                                         4,
         4,                                                                                 0,
         {{0.1, 3}, {0.5, 1}, {0.9, 8}, {1.2, 4}, {1.8, 4}, {2.5, 7}},
         {{0.5, 1}, {0.9, 8}, {1.2, 4}, {2.5, 7}}                                                                 },
        {"a one-sample spike in a long column survives",
         0,                                                                         100,
         1,                                                                                 0,
         {{10, 20}, {20, 20}, {30, 95}, {40, 20}, {50, 19.5}, {60, 20}},
         {{30, 95}, {50, 19.5}}                                                                                   },
        {"the last point left of the range and the first right of it are kept",
         10,                                                                        20,
         1,                                                                                 0,
         {{1, 1}, {5, 2}, {12, 3}, {15, 4}, {25, 5}, {30, 6}},
         {{5, 2}, {12, 3}, {15, 4}, {25, 5}}                                                                      },
        {"nothing inside: the neighbours still draw the line across",
         10,                                                                        20,
         4,                                                                                 0,
         {{5, 2}, {25, 5}},
         {{5, 2}, {25, 5}}                                                                                        },
        {"nothing after: the last point before is drawn",                       10, 20,  4, 0,  {{5, 2}}, {{5, 2}}},
        {"a silence longer than the gap breaks the line",
         0,                                                                         100,
         10,                                                                                10,
         {{1, 1}, {2, 2}, {30, 3}, {31, 4}},
         {{1, 1}, {2, 2}, {2, kNaN}, {30, 3}, {31, 4}}                                                            },
        {"a gap inside one column splits it",
         0,                                                                         100,
         1,                                                                                 10,
         {{1, 1}, {2, 5}, {3, 2}, {40, 7}, {41, 0}},
         {{1, 1}, {2, 5}, {2, kNaN}, {40, 7}, {41, 0}}                                                            },
        {"a point on the right edge belongs after the range",
         0,                                                                         10,
         2,                                                                                 0,
         {{9, 1}, {10, 2}, {11, 3}},
         {{9, 1}, {10, 2}}                                                                                        },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<Point> got = Reduce(c.from, c.to, c.columns, c.gap, c.input);
        // Must stop here on a mismatch, since the loop below indexes both lists by the same i.
        ASSERT_EQ(got.size(), c.expected.size()) << Text(got);
        for (size_t i = 0; i < got.size(); ++i) {
            // Exact equality is meant: the expected points are samples of the input, not averages
            // or interpolated values.
            EXPECT_EQ(got[i].key, c.expected[i].key) << Text(got);
            // NaN is unequal even to itself, so a break needs its own check.
            if (std::isnan(c.expected[i].value))
                EXPECT_TRUE(std::isnan(got[i].value)) << Text(got);
            else
                EXPECT_EQ(got[i].value, c.expected[i].value) << Text(got);
        }
    }
}

// A day of noisy samples at 2 per second onto 800 columns: at most two points a column,
// in time order, and every column's extremes are among them.
TEST(ColumnReducer, ADayOfSamplesShrinksToTwoPointsPerColumnWithEveryExtreme) {
    constexpr int kColumns = 800;
    constexpr double kDay = 86400;
    // A fixed seed, so that a failure can be repeated.
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0, 3);
    std::vector<Point> input;
    // Half a second is exact in binary, so the keys add up without rounding. This gives 172800
    // samples, 216 for each column of 108 s.
    for (double t = 0; t < kDay; t += 0.5)
        input.push_back({t, 100 + 50 * std::sin(t / 3600) + noise(random)});
    // Far outside the 50 to 150 of the sine and its noise, so each is its column's extreme: sample
    // 54321 lies at 27160.5 s, in column 251.
    input[54321].value = 900;  // one spike
    // At 6172.5 s, in column 57.
    input[12345].value = -900; // one dip

    const std::vector<Point> got = Reduce(0, kDay, kColumns, 0, input);
    // No sample lies outside the range, so there are no neighbours to add to the two points per
    // column: at most 1600 in all.
    EXPECT_LE(got.size(), 2u * kColumns);
    // Strictly rising keys also rule out one sample being written twice, as both lowest and
    // highest of its column.
    for (size_t i = 1; i < got.size(); ++i)
        ASSERT_LT(got[i - 1].key, got[i].key);

    // The starting values lie beyond every sample, so the first one in a column replaces both.
    std::vector<double> low(kColumns, 1e9), high(kColumns, -1e9);
    for (const Point &p : input) {
        // The last key, 86399.5, gives 799.99 and so index 799, the last valid one.
        const int c = static_cast<int>(p.key / kDay * kColumns);
        low[static_cast<size_t>(c)] = std::min(low[static_cast<size_t>(c)], p.value);
        high[static_cast<size_t>(c)] = std::max(high[static_cast<size_t>(c)], p.value);
    }
    // The same sums over the reduced points. A column that lost all its points would keep 1e9 and
    // -1e9 and fail the comparison.
    std::vector<double> gotLow(kColumns, 1e9), gotHigh(kColumns, -1e9);
    for (const Point &p : got) {
        const int c = static_cast<int>(p.key / kDay * kColumns);
        gotLow[static_cast<size_t>(c)] = std::min(gotLow[static_cast<size_t>(c)], p.value);
        gotHigh[static_cast<size_t>(c)] = std::max(gotHigh[static_cast<size_t>(c)], p.value);
    }
    // Compares all 800 columns exactly, which holds only if the extremes come through as unchanged
    // samples.
    EXPECT_EQ(gotLow, low);
    EXPECT_EQ(gotHigh, high);
}

} // namespace
