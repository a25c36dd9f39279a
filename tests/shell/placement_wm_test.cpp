// Placement under a real window manager: an Xvfb server with openbox, the
// windows on the xcb platform, and the frames measured in the X window tree
// (not through Qt).  The window manager frames a window only after it is
// shown and tells no widget event when it does; these are the paths the
// offscreen platform never takes.  Skipped when Xvfb or openbox is missing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QWindow>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/shell/placement_widget.h"
#include "tests/shell/tracked_window.h"
#include "tests/support/x_display.h"

namespace korvin {
namespace {

bool gHaveWm = false;
test::XDisplay* gX = nullptr;

// The outer (frame) rectangle of a client window as the X server has it.
PlacementRect XFrameRect(const QWidget* w) {
    const QRect r = gX->FrameRect(w);
    if (r.isNull()) return {};
    return PlacementRect{r.x(), r.y(), r.x() + r.width(), r.y() + r.height()};
}

void MoveFrame(const QWidget* w, int x, int y) {
    gX->MoveFrame(w, x, y);
}

// Runs the event loop until the condition holds and still holds once the
// window manager's answers to anything pending are in (or three seconds
// pass).
bool WaitFor(const std::function<bool()>& condition) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 3000) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        if (!condition()) continue;
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 100) QApplication::processEvents(QEventLoop::AllEvents, 10);
        if (condition()) return true;
    }
    return false;
}

bool Framed(const QWidget* w) {
    return XFrameRect(w).Width() > w->width();
}

class PlacementWmTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!gHaveWm) GTEST_SKIP() << "no Xvfb with openbox";
    }
};

TEST_F(PlacementWmTest, FixedSizeWindowFrameIsAtTheRecordAndStaysThereAcrossHideAndShow) {
    // The empty-profile position and a moved one.
    for (const PlacementRect& stored :
         {PlacementRect{0, 0, 640, 450}, PlacementRect{233, 212, 900, 900}}) {
        WindowPlacement record;
        SetPlacementRect(record, stored);
        TrackedWindow w(record, true);
        w.show();
        ASSERT_TRUE(WaitFor([&] { return Framed(&w); }))
            << XFrameRect(&w).left << "," << XFrameRect(&w).top << " " << XFrameRect(&w).Width()
            << "x" << XFrameRect(&w).Height();
        const PlacementRect want{stored.left, stored.top, stored.left + 640, stored.top + 450};
        ASSERT_TRUE(WaitFor([&] { return XFrameRect(&w) == want; }))
            << XFrameRect(&w).left << "," << XFrameRect(&w).top << " " << XFrameRect(&w).Width()
            << "x" << XFrameRect(&w).Height();
        EXPECT_EQ(GetPlacementRect(record), want);
        EXPECT_EQ(OuterRect(&w), want);

        // As around a measurement window: hidden and shown again.
        w.hide();
        QApplication::processEvents();
        w.show();
        ASSERT_TRUE(WaitFor([&] { return Framed(&w); }));
        EXPECT_TRUE(WaitFor([&] { return XFrameRect(&w) == want; }))
            << XFrameRect(&w).left << "," << XFrameRect(&w).top << " " << XFrameRect(&w).Width()
            << "x" << XFrameRect(&w).Height();
        EXPECT_EQ(GetPlacementRect(record), want);
    }
}

TEST_F(PlacementWmTest, MovedWindowRecordsItsFrameAndComesBackThere) {
    WindowPlacement record;
    SetPlacementRect(record, {40, 50, 840, 650});
    PlacementRect moved;
    {
        TrackedWindow w(record, false);
        w.show();
        ASSERT_TRUE(WaitFor([&] {
            return XFrameRect(&w) == PlacementRect{40, 50, 840, 650};
        })) << XFrameRect(&w).left
            << "," << XFrameRect(&w).top << " " << XFrameRect(&w).Width() << "x"
            << XFrameRect(&w).Height();
        // A move as the window manager makes it.
        MoveFrame(&w, 300, 120);
        ASSERT_TRUE(WaitFor([&] { return XFrameRect(&w).left == 300; }));
        moved = XFrameRect(&w);
        EXPECT_EQ(moved, (PlacementRect{300, 120, 1100, 720}));
        EXPECT_TRUE(WaitFor([&] { return GetPlacementRect(record) == moved; }));
        // The minimum is an outer one.
        w.resize(100, 100);
        ASSERT_TRUE(WaitFor([&] { return XFrameRect(&w).Width() == 640; }));
        EXPECT_EQ(XFrameRect(&w).Height(), 450);
        moved = XFrameRect(&w);
        EXPECT_TRUE(WaitFor([&] { return GetPlacementRect(record) == moved; }));
    }
    TrackedWindow again(record, false);
    again.show();
    EXPECT_TRUE(WaitFor([&] { return XFrameRect(&again) == moved; }))
        << XFrameRect(&again).left << "," << XFrameRect(&again).top << " "
        << XFrameRect(&again).Width() << "x" << XFrameRect(&again).Height();
}

TEST_F(PlacementWmTest, WindowOpenedMaximisedIsRestoredToItsRecordedFrame) {
    WindowPlacement record;
    SetPlacementRect(record, {60, 70, 860, 670});
    record.maximized = 1;
    TrackedWindow w(record, false);
    w.show();
    ASSERT_TRUE(WaitFor([&] { return w.isMaximized() && XFrameRect(&w).Width() > 1000; }));
    w.showNormal();
    EXPECT_TRUE(WaitFor([&] {
        return XFrameRect(&w) == PlacementRect{60, 70, 860, 670};
    })) << XFrameRect(&w).left
        << "," << XFrameRect(&w).top << " " << XFrameRect(&w).Width() << "x"
        << XFrameRect(&w).Height();
    EXPECT_EQ(GetPlacementRect(record), (PlacementRect{60, 70, 860, 670}));
}

}  // namespace
}  // namespace korvin

int main(int argc, char** argv) {
    using namespace korvin;
    ::testing::InitGoogleTest(&argc, argv);
    test::XDisplay display;
    if (display.Available()) {
        display.UseInThisProcess();
        gX = &display;
        gHaveWm = true;
    }
    int rc = 0;
    {
        QApplication app(argc, argv);
        rc = RUN_ALL_TESTS();
    }
    return rc;
}
