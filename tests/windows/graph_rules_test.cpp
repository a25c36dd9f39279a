// The graph's arithmetic as tables: X extents, the Y scale and window, the
// Y-scale change, the ticks and the spacing of the value labels.
#include "app/windows/graph_rules.h"

#include <gtest/gtest.h>

#include <QSettings>

#include "app/data/meas_value.h"
#include "app/shell/settings.h"
#include "app/windows/graph_ladder.h"

namespace korvin::ui {
namespace {

const GraphScaleLadder& Ladder(int setting) {
    return kGraphScaleLadders[static_cast<std::size_t>(setting)];
}

TEST(GraphXExtent, RangesSpansAndTheBar) {
    struct Case {
        const char* what;
        int xRange, xPos, n, mi, timeLimit;
        int span, position;
        bool whole, enabled;
        int maximum, page;
    };
    const Case cases[] = {
        {"All: whole block, bar off", 0, 50, 1000, 100, 300, 1000, 0, true, false, 0, 0},
        {"10 sec. at 5,000 msec.: a page of 2", 2, 3, 100, 5000, 300, 2, 3, false, true, 99, 2},
        {"100 sec. at 100 msec.", 3, 0, 5000, 100, 300, 1000, 0, false, true, 4999, 1000},
        {"position clamped to the last page", 2, 900, 1000, 100, 300, 100, 900, false, true, 999,
         100},
        {"position beyond it", 2, 950, 1000, 100, 300, 100, 900, false, true, 999, 100},
        {"block shorter than the range", 4, 7, 100, 100, 300, 3000, 0, false, false, 0, 0},
        {"Limit", 1, 0, 10000, 100, 60, 600, 0, false, true, 9999, 600},
        // Mends: no span to page with, so the whole block, as All shows it.
        {"Limit without a time limit", 1, 5, 1000, 100, 0, 1000, 0, true, false, 0, 0},
        {"limit shorter than one interval", 1, 5, 1000, 5000, 3, 1000, 0, true, false, 0, 0},
        {"measurement interval 0", 2, 5, 1000, 0, 300, 1000, 0, true, false, 0, 0},
        // (n - 1) x mi beyond 32 bits: 14 hours at 50 msec. is a million records.
        {"long block", 4, 999000, 1000000, 5000, 300, 60, 999000, false, true, 999999, 60},
        {"no records", 2, 5, 0, 100, 300, 0, 0, false, false, 0, 0},
    };
    for (const Case& c : cases) {
        const XExtent e = ComputeXExtent(c.xRange, c.xPos, c.n, c.mi, c.timeLimit);
        EXPECT_EQ(e.span, c.span) << c.what;
        EXPECT_EQ(e.position, c.position) << c.what;
        EXPECT_EQ(e.whole, c.whole) << c.what;
        EXPECT_EQ(e.bar.enabled, c.enabled) << c.what;
        if (c.enabled) {
            EXPECT_EQ(e.bar.maximum, c.maximum) << c.what;
            EXPECT_EQ(e.bar.page, c.page) << c.what;
            EXPECT_EQ(e.bar.position, c.position) << c.what;
        }
    }
}

TEST(GraphYScale, AutoTakesTheMostMagnifiedStepThatHoldsMax) {
    struct Case {
        float maxRpm;
        int z;
    };
    // Setting 0: 1500 rpm fits entry 7 (2400, about 2500 rpm); above the
    // span of entry 2 (99999 rpm) entry 1; below entry 10's (300 rpm)
    // entry 10.
    const Case cases[] = {{1500.0f, 2400}, {2499.0f, 2400}, {2600.0f, 1200}, {100000.0f, 50},
                          {99999.0f, 60},  {299.0f, 20000}, {0.0f, 20000}};
    for (const Case& c : cases) {
        EXPECT_EQ(AutoZ(Ladder(0), c.maxRpm / 60.0f, 0), c.z) << c.maxRpm;
    }
}

TEST(GraphYScale, WindowBarAndClamping) {
    struct Case {
        const char* what;
        int setting, yScale, yPos, unit;
        float maxRaw;
        int z, position;
        bool enabled;
        int barPos;
        double low, high;
    };
    const double d0 = 99999.0;
    const Case cases[] = {
        {"Auto starts at the bottom", 0, 0, 30, 8, 25.0f, 2400, 0, false, 0, 0, d0 / 2400},
        {"fixed scale", 0, 8, 3, 8, 25.0f, 4000, 3, true, 31989, 3 * d0 / 32000, 11 * d0 / 32000},
        // Mend: the last position is S x Z - S, not S x Z - 1.
        {"Y position clamped to the bar's range", 0, 8, 31999, 8, 0.0f, 4000, 31992, true, 0,
         31992 * d0 / 32000, d0},
        {"entry below 2 shows 0 .. display maximum", 2, 1, 5, 8, 0.0f, 1, 0, false, 0, 0, 3810},
        {"two such entries draw the same", 6, 1, 5, 8, 0.0f, 1, 0, false, 0, 0, d0},
        {"scroll unit 0 counts as 1", 0, 9, 2, 0, 0.0f, 10000, 2, true, 9997, 2 * d0 / 10000,
         3 * d0 / 10000},
    };
    for (const Case& c : cases) {
        const YExtent y =
            ComputeYExtent(Ladder(c.setting), c.yScale, c.yPos, c.maxRaw, c.setting, c.unit);
        EXPECT_EQ(y.z, c.z) << c.what;
        EXPECT_EQ(y.position, c.position) << c.what;
        EXPECT_EQ(y.bar.enabled, c.enabled) << c.what;
        if (c.enabled) {
            EXPECT_EQ(y.bar.position, c.barPos) << c.what;
        }
        EXPECT_DOUBLE_EQ(y.low, c.low) << c.what;
        EXPECT_DOUBLE_EQ(y.high, c.high) << c.what;
    }
}

TEST(GraphYScale, ChangingTheScaleKeepsTheBottom) {
    // 1500 (entry 8, 4000) to 600 (entry 9, 10000): x 10000 / 4000,
    // integer division; from or to Auto: the bottom.
    EXPECT_EQ(YPositionAfterScaleChange(Ladder(0), 8, 9, 7), 17);
    EXPECT_EQ(YPositionAfterScaleChange(Ladder(0), 9, 8, 17), 6);
    EXPECT_EQ(YPositionAfterScaleChange(Ladder(0), 0, 9, 7), 0);
    EXPECT_EQ(YPositionAfterScaleChange(Ladder(0), 9, 0, 7), 0);
    // The raw bottom stays where it was.
    const YExtent before = ComputeYExtent(Ladder(0), 8, 8, 0.0f, 0, 8);
    const YExtent after =
        ComputeYExtent(Ladder(0), 9, YPositionAfterScaleChange(Ladder(0), 8, 9, 8), 0.0f, 0, 8);
    EXPECT_DOUBLE_EQ(before.low, after.low);
}

TEST(GraphYScale, BoxTextsAreTheFullScalesOfTheLadder) {
    const auto s0 = YScaleFullScales(Ladder(0), 0);
    const std::array<std::int64_t, 10> want0 = {119999, 99999, 50000, 20000, 10000,
                                                5000,   2500,  1500,  600,   300};
    for (std::size_t i = 0; i < want0.size(); ++i) EXPECT_EQ(s0[i + 1], want0[i]) << i + 1;
    // Kept as the texts are made: setting 1's entry 1 says 30000 while its
    // axis, from the truncated Z = 6, reaches 25000 x 7.5 / 6 = 31250.
    EXPECT_EQ(YScaleFullScales(Ladder(1), 1)[1], 30000);
    const YExtent y = ComputeYExtent(Ladder(1), 1, 0, 0.0f, 1, 8);
    EXPECT_DOUBLE_EQ(y.high * 7.5, 31250.0);
}

TEST(GraphTicks, XTicksFollowTheStepAndStopAtTheAxisEnd) {
    // 10 sec. at 100 msec.: step 1 s, ticks at records 9, 19, ... 99.
    const std::vector<XTick> t = ComputeXTicks(0, 100, 100, 48, 756, 6);
    ASSERT_EQ(t.size(), 10u);
    EXPECT_EQ(t.front().seconds, 1);
    EXPECT_EQ(t.front().x, 48 + 10 * 708 / 100);
    EXPECT_EQ(t.back().x, 756);
    // At least 6 ticks with the default minimum, whatever the range.
    for (int span : {100, 1000, 3000, 36000, 1000000}) {
        EXPECT_GE(ComputeXTicks(0, span, 100, 48, 756, 6).size(), 6u) << span;
    }
    // Mend: the loop reaches record xPos + span, one beyond the axis end.
    // 2 records of 5 s: record 2 (15 s) would stand right of x1.
    for (const XTick& k : ComputeXTicks(1, 2, 5000, 48, 756, 6)) EXPECT_LE(k.x, 756);
    // A position far into a long block: no 32-bit overflow.
    const auto far = ComputeXTicks(900000, 60000, 50, 48, 1956, 6);
    ASSERT_FALSE(far.empty());
    EXPECT_EQ(far.front().seconds % 500, 0);
    EXPECT_GT(far.front().seconds, 45000);
    EXPECT_TRUE(ComputeXTicks(0, 100, 0, 48, 756, 6).empty());
}

TEST(GraphTicks, YTicksInOneResolution) {
    struct Case {
        const char* what;
        double low, high;
        int setting;
        std::int64_t step;
        std::vector<std::int64_t> values;
        int decimals;
        std::vector<std::string> labels;
    };
    const Case cases[] = {
        {"Auto for 1500 rpm: 0 .. 2500.0",
         0,
         99999.0 / 2400,
         0,
         5000,
         {0, 5000, 10000, 15000, 20000, 25000},
         1,
         {"0.0", "500.0", "1000.0", "1500.0", "2000.0", "2500.0"}},
        // Mend: across 9950 rpm the top has no decimal and the bottom one.
        {"9937 .. 11437 rpm",
         53 * 99999.0 / 32000,
         61 * 99999.0 / 32000,
         0,
         500,
         {10000, 10500, 11000},
         0,
         {"10000", "10500", "11000"}},
    };
    for (const Case& c : cases) {
        const YTicks t = ComputeYTicks(c.low, c.high, c.setting, 3);
        EXPECT_EQ(t.step, c.step) << c.what;
        EXPECT_EQ(t.values, c.values) << c.what;
        EXPECT_EQ(t.decimals, c.decimals) << c.what;
        ASSERT_GE(t.values.size(), 3u) << c.what;
        for (std::size_t i = 0; i < c.labels.size() && i < t.values.size(); ++i) {
            EXPECT_EQ(YTickLabel(t.values[i], t.decimals, c.setting), c.labels[i]) << c.what;
        }
        for (std::int64_t v : t.values) {
            const int off = YTickOffset(t, v, 400);
            EXPECT_GE(off, 0) << c.what;
            EXPECT_LE(off, 400) << c.what;
        }
    }
    // A window above the five digits still gets its grid (setting 0,
    // entry 1 reaches 119998 rpm).
    const YTicks over = ComputeYTicks(0, 99999.0 / 50, 0, 3);
    EXPECT_EQ(over.hiInt, 119998);
    EXPECT_EQ(over.step, 20000);
    EXPECT_EQ(over.values, (std::vector<std::int64_t>{0, 20000, 40000, 60000, 80000, 100000}));
    EXPECT_EQ(YTickLabel(100000, 0, 0), "100000");
}

TEST(GraphLabels, SpacingRules) {
    struct Case {
        const char* what;
        LabelOffsets in;
        int tick;  // -1: rule 1 only
        LabelOffsets out;
    };
    const Case cases[] = {
        {"rule 1: Max. and Min. pushed 12 away from Ave.", {105, 100, 95}, -1, {112, 100, 88}},
        {"rule 1: far enough already", {130, 100, 60}, -1, {130, 100, 60}},
        {"rule 1: without Ave. nothing moves", {105, 0, 95}, -1, {105, 0, 95}},
        {"rule 1: Max. not shown stays 0", {0, 100, 95}, -1, {0, 100, 88}},
        {"rule 2: Max. above the tick goes up", {105, 0, 0}, 100, {112, 0, 0}},
        {"rule 2: Max. below pushes Ave. and Min. down", {98, 90, 80}, 100, {88, 76, 64}},
        {"rule 2: Ave. above, Max. far", {140, 104, 0}, 100, {140, 112, 0}},
        {"rule 2: Ave. above, Max. close: Ave. goes below", {120, 104, 80}, 100, {120, 88, 76}},
        {"rule 2: Min. above the tick, Ave. far", {0, 140, 105}, 100, {0, 140, 112}},
        {"rule 2: Min. below the tick", {0, 0, 95}, 100, {0, 0, 88}},
        {"rule 2: far from the tick", {130, 0, 50}, 100, {130, 0, 50}},
    };
    for (const Case& c : cases) {
        const LabelOffsets got =
            c.tick < 0 ? SpaceLabelsFromAverage(c.in) : SpaceLabelsFromTick(c.in, c.tick);
        EXPECT_EQ(got, c.out) << c.what;
    }
}

TEST(GraphSettings, ScrollUnitIsAtLeastOne) {
    EXPECT_EQ(GraphScrollUnit(), 8);
    QSettings profile(QSettings::NativeFormat, QSettings::UserScope, "TAVELCO", "KORVIN");
    profile.setValue("W_R_GRAPH/GRAPH_SCRL_UNIT", 0);
    profile.sync();
    LoadSettings(SystemColours{});
    EXPECT_EQ(GraphScrollUnit(), 1);
    profile.remove("W_R_GRAPH/GRAPH_SCRL_UNIT");
    profile.sync();
    LoadSettings(SystemColours{});
    EXPECT_EQ(GraphScrollUnit(), 8);
    // The crossed names: Y_SCALE_MIN governs the time axis.
    EXPECT_EQ(GraphXTickMinimum(), 6);
    EXPECT_EQ(GraphYTickMinimum(), 3);
}

}  // namespace
}  // namespace korvin::ui
