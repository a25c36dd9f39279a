// Placement applied to real (offscreen) windows: restore, tracking,
// maximised state across a close, the fixed-size main window.
#include "app/shell/placement_widget.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QScreen>
#include <limits>

#include "tests/shell/tracked_window.h"

namespace korvin {
namespace {

// Runs several passes, because handling one event can queue others: a show or a move posts events
// that must reach the window before the record is compared.
void Settle() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

TEST(PlacementWidgetTest, RestoresTracksAndKeepsTheNormalRectWhileMaximised) {
    WindowPlacement record;
    SetPlacementRect(record, {40, 50, 840, 650});
    {
        // The scope destroys the window while the record lives on, so the checks after it see what
        // closing left behind: tracking back at 0 and maximized at 1.
        TrackedWindow w(record);
        EXPECT_EQ(record.tracking, 1);
        w.show();
        Settle();
        EXPECT_EQ(OuterRect(&w), (PlacementRect{40, 50, 840, 650}));
        w.move(60, 70);
        w.resize(700, 500);
        Settle();
        const PlacementRect normal = OuterRect(&w);
        EXPECT_EQ(normal.left, 60);
        EXPECT_EQ(normal.top, 70);
        // At least 700, not exactly: resize() sets the size without the frame, while the outer
        // rectangle includes any frame.
        EXPECT_GE(normal.Width(), 700);
        EXPECT_EQ(GetPlacementRect(record), normal);
        w.showMaximized();
        Settle();
        // Only the normal state is recorded.
        EXPECT_EQ(GetPlacementRect(record), normal);
    }
    EXPECT_EQ(record.tracking, 0);
    EXPECT_EQ(record.maximized, 1);

    // A second window on the same record has to open maximised and still know the normal rectangle
    // to return to.
    TrackedWindow again(record);
    again.show();
    Settle();
    EXPECT_TRUE(again.isMaximized());
    again.showNormal();
    Settle();
    EXPECT_EQ(OuterRect(&again), GetPlacementRect(record));
}

TEST(PlacementWidgetTest, NothingIsRecordedBeforeApplyOrAfterEnd) {
    WindowPlacement record;
    QWidget w;
    w.show();
    w.move(5, 5);
    // Tracking has not been started by ApplyPlacement, so these calls leave the default 0, 0, 640,
    // 450 although the window was moved to 5, 5.
    TrackMove(record, &w);
    TrackSize(record, &w);
    EXPECT_EQ(GetPlacementRect(record), (PlacementRect{0, 0, 640, 450}));
    ApplyPlacement(record, &w);
    EndPlacement(record, &w);
    w.move(100, 100);
    // After EndPlacement the move to 100, 100 is ignored and left stays 0.
    TrackMove(record, &w);
    EXPECT_EQ(GetPlacementRect(record).left, 0);
    EXPECT_EQ(record.maximized, 0);
}

TEST(PlacementWidgetTest, FixedSizeMainWindowIsOnlyMoved) {
    // The outer size differs from the record's, as a window frame makes it:
    // the record keeps its 640 x 450 and takes only the new position.
    WindowPlacement record;
    SetPlacementRect(record, FixedMainWindowRect({120, 80, 2000, 2000}));
    QDialog main;
    main.setFixedSize(600, 420);
    ApplyPlacement(record, &main);
    main.show();
    Settle();
    EXPECT_EQ(main.size(), QSize(600, 420));
    EXPECT_EQ(OuterRect(&main).left, 120);
    EXPECT_EQ(OuterRect(&main).top, 80);
    main.move(300, 200);
    Settle();
    // A plain QDialog passes no events to the record, so the test calls the tracker itself. The
    // right edge is 300 + 640 = 940 and the bottom 200 + 450 = 650, although the dialog is 600 x
    // 420.
    TrackMove(record, &main);
    EXPECT_EQ(GetPlacementRect(record), (PlacementRect{300, 200, 940, 650}));
    main.move(310, 210);
    // A size event on a fixed-size window takes the position only: 310 + 640 = 950, 210 + 450 =
    // 660.
    TrackSize(record, &main);
    EXPECT_EQ(GetPlacementRect(record), (PlacementRect{310, 210, 950, 660}));
}

TEST(PlacementWidgetTest, AnyStoredRectangleIsApplied) {
    // Inverted and far-off rectangles are applied as they are, never refused.
    constexpr int kMax = std::numeric_limits<int>::max();
    constexpr int kMin = std::numeric_limits<int>::min();
    // The extreme rows have widths of 2^32 - 1 in size, which no int holds; the middle row is
    // inverted, with width -400 and height -350.
    const PlacementRect rows[] = {
        // clang-format off
        {kMin, kMin, kMax, kMax},
        {500, 400, 100, 50},
        {kMax, kMax, kMin, kMin},
        // clang-format on
    };
    for (const PlacementRect& rect : rows) {
        WindowPlacement record;
        SetPlacementRect(record, rect);
        TrackedWindow w(record);
        w.show();
        Settle();
        EXPECT_EQ(record.tracking, 1);
        // No window is made larger than the desktop.
        const QSize desktop = w.screen()->virtualSize().expandedTo(QSize(640, 450));
        // The bound is never below 640 x 450, so a smaller desktop does not fail a window held at
        // its minimum size.
        EXPECT_LE(w.frameGeometry().width(), desktop.width());
        EXPECT_LE(w.frameGeometry().height(), desktop.height());
    }
}

TEST(PlacementWidgetTest, MinimumSizeAndWorkArea) {
    QDialog w;
    ApplyMinimumSize(&w);
    w.resize(500, 300);
    EXPECT_EQ(w.size(), QSize(640, 450));
    const auto area = PrimaryWorkArea();
    // Stops the test here when there is no value, since the next line dereferences it.
    ASSERT_TRUE(area.has_value());
    EXPECT_GT(area->Width(), 0);
}

}  // namespace
}  // namespace korvin

int main(int argc, char** argv) {
    // Widgets need a QApplication, so it is created before the tests run and outlives them all.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
