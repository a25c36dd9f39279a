// The memory windows' rules on their own: the Average list's columns, rows,
// scroll bars and selection, and the Standard list's figures carried from
// row to row.
#include <gtest/gtest.h>

#include "app/windows/ave_list_view.h"
#include "app/windows/mem_texts.h"

namespace korvin::ui {
namespace {

// A list whose height fits rows rows below the header.
int HeightFor(int rows) {
    return (rows + 1) * kAveRowHeight;
}

TEST(AveListRules, VerticalBarFollowsTheRecordsHeld) {
    struct Row {
        int records;
        ScrollBarState want;
    };
    const Row rows[] = {
        {3, {false, 0, 2, 10, 0}},
        {9, {false, 0, 8, 10, 0}},
        {10, {true, 0, 9, 10, 0}},
        {30, {true, 0, 29, 10, 0}},
    };
    for (const Row& r : rows) {
        AveListView view;
        view.Fit(HeightFor(10), r.records);
        EXPECT_EQ(view.v, 10);
        EXPECT_EQ(view.VerticalBar(r.records), r.want) << r.records;
    }
    ScrollBarState thirty{true, 0, 29, 10, 0};
    EXPECT_EQ(thirty.LastPos(), 20);
}

TEST(AveListRules, ColumnsThatFitAndScrollingRight) {
    struct Row {
        int width;
        int h;
        int fitted;
    };
    const Row rows[] = {
        {400, 0, 6},  // 376 pixels: No. to Min.
        {400, 1, 6},  // Start to Ave.
        {432, 0, 7}, {480, 0, 8}, {479, 0, 7}, {39, 0, 0}, {400, 7, 1},
    };
    for (const Row& r : rows)
        EXPECT_EQ(FittedColumns(r.width, r.h), r.fitted) << r.width << "/" << r.h;

    AveListView view;
    EXPECT_EQ(view.HorizontalBar(400), (ScrollBarState{true, 0, 7, 6, 0}));
    EXPECT_FALSE(view.HorizontalBar(480).enabled);
    // Right scrolls one column out; the bar stops where the last columns
    // are in view, left stops at the first.
    EXPECT_TRUE(view.StepColumns(1, view.HorizontalBar(400)));
    EXPECT_EQ(view.h, 1);
    EXPECT_TRUE(view.StepColumns(1, view.HorizontalBar(400)));
    EXPECT_FALSE(view.StepColumns(1, view.HorizontalBar(400)));
    EXPECT_EQ(view.h, 2);
    view.h = 0;
    EXPECT_FALSE(view.StepColumns(-1, view.HorizontalBar(400)));
    EXPECT_FALSE(view.StepColumns(1, view.HorizontalBar(480))) << "all columns fit";
}

TEST(AveListRules, SelectionMovesAndTheViewFollows) {
    struct Row {
        int t, s, n;  // before, n rows (up positive)
        int wantT, wantS;
    };
    const Row rows[] = {
        {0, 0, 1, 0, 0},       // up at the first record stays
        {0, 0, -1, 0, 1},      // down
        {0, 9, -1, 1, 10},     // down out of the view scrolls one row
        {5, 5, 1, 4, 4},       // up out of the view
        {0, 3, -100, 20, 29},  // the wheel far down stops at the last
        {20, 29, 3, 20, 26},
    };
    for (const Row& r : rows) {
        AveListView view;
        view.v = 10;
        view.t = r.t;
        view.s = r.s;
        EXPECT_TRUE(view.MoveSelection(r.n, 30));
        EXPECT_EQ(view.t, r.wantT) << r.t << "/" << r.s << "/" << r.n;
        EXPECT_EQ(view.s, r.wantS) << r.t << "/" << r.s << "/" << r.n;
    }
    AveListView none;
    none.v = 10;
    EXPECT_FALSE(none.MoveSelection(1, 30)) << "nothing selected: nothing moves";
    EXPECT_EQ(none.s, -1);
}

TEST(AveListRules, ClickSelectsTheRowAndTheHeaderTheRowAbove) {
    AveListView view;
    view.v = 10;
    view.t = 5;
    view.s = 7;
    // The header row while record 5 is first: record 4, scrolled in.
    EXPECT_TRUE(view.Click(3, 0, 30));
    EXPECT_EQ(view.s, 4);
    EXPECT_EQ(view.t, 4);
    // The third row below the header; the list's bottom edge belongs to it.
    EXPECT_TRUE(view.Click(24 * 3 + 5, 0, 30));
    EXPECT_EQ(view.s, 6);
    EXPECT_TRUE(view.Click(24 * 11, 0, 30));
    EXPECT_EQ(view.s, 14);
    EXPECT_EQ(view.t, 5);
    // Below the last record: the last.
    EXPECT_TRUE(view.Click(24 * 11, 0, 8));
    EXPECT_EQ(view.s, 7);
    AveListView none;
    EXPECT_FALSE(none.Click(50, 0, 30));
}

TEST(AveListRules, ScrollingCarriesTheSelectionAndTheViewStaysOnTheData) {
    AveListView view;
    view.s = 2;
    view.t = 15;  // the bar moved the rows down
    view.Fit(HeightFor(10), 30);
    EXPECT_EQ(view.s, 15);
    view.t = 0;
    view.Fit(HeightFor(10), 30);
    EXPECT_EQ(view.s, 9);

    // A smaller image under a scrolled list (a restore of three records):
    // the rows show from the top and the selection is on a record.
    view.t = 20;
    view.s = 0;
    view.Fit(HeightFor(10), 3);
    EXPECT_EQ(view.t, 0);
    EXPECT_EQ(view.s, 0);
    view.s = 25;
    view.Fit(HeightFor(10), 3);
    EXPECT_EQ(view.s, 2);

    // No records: no selection, and the next download selects again.
    view.marker = 0;
    view.Fit(HeightFor(10), 0);
    EXPECT_EQ(view.s, -1);
    EXPECT_EQ(view.marker, -1);
}

TEST(StdListRules, FiguresCarryTheResolutionFromRowToRow) {
    // Setting 0: rpm = raw x 60.
    struct Row {
        std::vector<float> rpm;
        std::vector<const char*> want;
    };
    const Row rows[] = {
        {{9940.f, 9960.f}, {"9940.0", "9960.0"}},  // keeps the finer resolution
        {{12000.f, 9960.f}, {"12000", "9960"}},    // keeps the coarser one
        {{9960.f}, {"9960.0"}},
        {{9960.f, 12000.f, 9000.f, 9960.f}, {"9960.0", "12000", "9000.0", "9960.0"}},
    };
    for (const Row& r : rows) {
        StdMemBlock block{};
        block.summary.setting = 0;
        for (std::size_t i = 0; i < r.rpm.size(); ++i) {
            block.records[i].time = 1000 + static_cast<std::int64_t>(i);
            block.records[i].raw = r.rpm[i] / 60.0f;
        }
        StdRowFigures figures;
        StdBlockFigures(block, static_cast<int>(r.rpm.size()), figures);
        for (std::size_t i = 0; i < r.rpm.size(); ++i) {
            EXPECT_EQ(FigureText(figures[i]).toStdString(), r.want[i]) << i;
        }
    }
}

}  // namespace
}  // namespace korvin::ui
