// Window placement rules as pure functions, and the records' profile round trip.
#include "app/shell/placement.h"

#include <gtest/gtest.h>

#include <limits>

#include "app/shell/profile.h"

namespace korvin {
namespace {

// The default starts at the work area's top left corner, and 800 and 600 limit the right and
// bottom edges as coordinates, not as a size. A work area from 100 to 1024 thus gives 100 to 800,
// only 700 wide, and one that ends at 0 keeps 0 as its right edge. Without a work area the result
// is 640 by 450 at the origin.
TEST(PlacementRulesTest, DefaultsFromTheWorkArea) {
    struct Row {
        std::optional<PlacementRect> workArea;
        PlacementRect expected;
    };
    const Row rows[] = {
        {PlacementRect{0, 0, 1920, 1040}, {0, 0, 800, 600}},
        {PlacementRect{100, 0, 1024, 738}, {100, 0, 800, 600}},
        {PlacementRect{0, 30, 640, 480}, {0, 30, 640, 480}},
        {PlacementRect{-1280, 0, 0, 1024}, {-1280, 0, 0, 600}},
        {std::nullopt, {0, 0, 640, 450}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(DefaultPlacementRect(row.workArea), row.expected);
    }
}

TEST(PlacementRulesTest, SizingKeepsTheMinimumByMovingRightAndBottom) {
    // A fresh record carries the minimum size the rows expect, 640 by 450. For "LeftEdgeDraggedIn"
    // the width is 800 - 200 = 600, too small, so right becomes 200 + 640 = 840, while the height
    // of 600 stays.
    const WindowPlacement record;
    struct Row {
        const char* name;
        PlacementRect sizing;
        PlacementRect expected;
    };
    const Row rows[] = {
        {"BottomRightTooSmall", {0, 0, 500, 300}, {0, 0, 640, 450}},
        {"LeftEdgeDraggedIn", {200, 0, 800, 600}, {200, 0, 840, 600}},
        {"TopEdgeDraggedIn", {0, 300, 800, 600}, {0, 300, 800, 750}},
        {"LargeEnough", {10, 20, 650, 470}, {10, 20, 650, 470}},
        {"Inverted", {100, 100, 50, 50}, {100, 100, 740, 550}},
    };
    for (const Row& row : rows) {
        // LimitSizing changes the rectangle in place, so it works on a copy of the row.
        PlacementRect r = row.sizing;
        LimitSizing(record, r);
        EXPECT_EQ(r, row.expected) << row.name;
    }
}

TEST(PlacementRulesTest, MainWindowKeepsOnlyItsPosition) {
    // Right and bottom of the input are ignored: 30 + 640 = 670 and 40 + 450 = 490.
    EXPECT_EQ(FixedMainWindowRect({30, 40, 1000, 900}), (PlacementRect{30, 40, 670, 490}));
    EXPECT_EQ(FixedMainWindowRect({-5, -6, 0, 0}), (PlacementRect{-5, -6, 635, 444}));
    // Only a stored 1 means maximized; other nonzero values count as 0.
    EXPECT_EQ(MaximizedFromStored(1), 1);
    for (int stored : {0, 2, -1, 255}) EXPECT_EQ(MaximizedFromStored(stored), 0) << stored;
}

TEST(PlacementRulesTest, StoredRectanglesAtTheEndsOfTheRangeDoNotOverflow) {
    // The profile is not validated: any 32-bit values can come back from it.
    constexpr int kMax = std::numeric_limits<int>::max();
    constexpr int kMin = std::numeric_limits<int>::min();
    // The true differences do not fit an int, so they stop at the nearest end of the range.
    EXPECT_EQ((PlacementRect{kMin, 0, kMax, 0}).Width(), kMax);
    EXPECT_EQ((PlacementRect{0, kMax, 0, kMin}).Height(), kMin);
    // Adding 640 to kMax - 10 would pass the range, so right stops at kMax and the window is left
    // only 10 wide.
    EXPECT_EQ(FixedMainWindowRect({kMax - 10, kMax, 0, 0}),
              (PlacementRect{kMax - 10, kMax, kMax, kMax}));
    EXPECT_EQ(FixedMainWindowRect({kMin, kMin, 0, 0}),
              (PlacementRect{kMin, kMin, kMin + 640, kMin + 450}));
    const WindowPlacement record;
    // Right and bottom lie far below left and top, so both the size check and the added minimum
    // would overflow in plain int arithmetic.
    PlacementRect sizing{kMax - 100, kMax - 100, kMin, kMin};
    LimitSizing(record, sizing);
    EXPECT_EQ(sizing, (PlacementRect{kMax - 100, kMax - 100, kMax, kMax}));
}

// The placement records are shared by the whole process, so each test starts with reset records
// and an empty profile.
class PlacementProfileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ClearProfile();
        ResetPlacements();
    }
    void TearDown() override { ClearProfile(); }
};

TEST_F(PlacementProfileTest, EmptyProfileGivesTheDefaultsEverywhere) {
    LoadPlacements(PlacementRect{0, 0, 1920, 1040});
    for (int slot = 0; slot < kPlacementCount; ++slot) {
        const WindowPlacement& p = PlacementRecord(slot);
        EXPECT_EQ(GetPlacementRect(p), (PlacementRect{0, 0, 800, 600})) << slot;
        EXPECT_EQ(p.maximized, 0);
        EXPECT_EQ(p.tracking, 0);
    }
    // The main window's record gets the same 800 by 600 default as the others; its fixed size is
    // applied only by this function.
    EXPECT_EQ(FixedMainWindowRect(GetPlacementRect(PlacementRecord(0))),
              (PlacementRect{0, 0, 640, 450}));
}

TEST_F(PlacementProfileTest, SaveWritesEveryRecordAndLoadReadsItBack) {
    const char* sections[] = {"W_MAIN", "W_REAL", "W_R_GRAPH", "W_SINGLE", "W_MULTIPLE"};
    for (int slot = 0; slot < kPlacementCount; ++slot) {
        EXPECT_STREQ(PlacementSection(slot), sections[slot]);
    }
    // The values are written before the load: 2 must read as not maximized, 1 as maximized. W_REAL
    // stores only its left edge, so the other three edges come from the default for no work area.
    WriteProfileInt(QStringLiteral("W_SINGLE"), QStringLiteral("MAXIMIZED"), 2);
    WriteProfileInt(QStringLiteral("W_REAL"), QStringLiteral("MAXIMIZED"), 1);
    WriteProfileInt(QStringLiteral("W_REAL"), QStringLiteral("LEFT"), -3000);
    LoadPlacements(std::nullopt);
    EXPECT_EQ(PlacementRecord(3).maximized, 0);
    EXPECT_EQ(PlacementRecord(1).maximized, 1);
    // No validation: an off-screen position is kept.
    EXPECT_EQ(GetPlacementRect(PlacementRecord(1)), (PlacementRect{-3000, 0, 640, 450}));

    // This changes the record in memory only; the profile sees it at SavePlacements.
    SetPlacementRect(PlacementRecord(4), {11, 22, 733, 544});
    PlacementRecord(4).maximized = 5;  // any nonzero flag writes 1
    SavePlacements();
    // The 2 written above has become 0: saving writes the record's own flag back, not the old
    // profile text.
    EXPECT_EQ(ReadProfileInt(QStringLiteral("W_SINGLE"), QStringLiteral("MAXIMIZED"), -1), 0);
    EXPECT_EQ(ReadProfileInt(QStringLiteral("W_MULTIPLE"), QStringLiteral("MAXIMIZED"), -1), 1);
    EXPECT_EQ(ReadProfileInt(QStringLiteral("W_MAIN"), QStringLiteral("RIGHT"), -1), 640);

    // Without the reset, the checks below could pass on values still in memory instead of those
    // read from the profile.
    ResetPlacements();
    // This work area would give a default of 800 by 600, so the 640 by 450 found in record 2 below
    // can only come from the saved profile.
    LoadPlacements(PlacementRect{0, 0, 1920, 1040});
    EXPECT_EQ(GetPlacementRect(PlacementRecord(4)), (PlacementRect{11, 22, 733, 544}));
    EXPECT_EQ(PlacementRecord(4).maximized, 1);
    // Records of windows never opened write back what was loaded.
    EXPECT_EQ(GetPlacementRect(PlacementRecord(2)), (PlacementRect{0, 0, 640, 450}));
}

}  // namespace
}  // namespace korvin
