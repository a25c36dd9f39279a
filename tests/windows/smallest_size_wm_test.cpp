// The resizable windows at their smallest under a window manager (Xvfb with
// openbox, started by the test; skipped without them): the frame takes its
// part of the 640 x 450 outer minimum, and every control of each window
// still lies inside its client area, the USB Mode window's lowest ones
// (GRAPH, the display-hold edit and its well) included.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <functional>
#include <memory>

#include "app/data/acq_settings.h"
#include "app/data/real_store.h"
#include "app/shell/app_style.h"
#include "app/windows/ave_memory_dlg.h"
#include "app/windows/real_graph_dlg.h"
#include "app/windows/real_mode_dlg.h"
#include "app/windows/std_memory_dlg.h"
#include "tests/support/x_display.h"

namespace korvin::ui {
namespace {

test::XDisplay* gX = nullptr;

bool WaitFor(const std::function<bool()>& condition) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 5000) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        if (condition()) return true;
    }
    return false;
}

// Drags the window to its smallest and reports every visible control that
// the client area does not hold.
void ExpectEveryControlInside(QWidget& w, const char* name, const QRect& lowestDrawn) {
    SCOPED_TRACE(name);
    w.show();
    ASSERT_TRUE(WaitFor([&] { return gX->FrameRect(&w).height() > w.height(); }));
    // Once the frame is known the minimum is worked out with it: the client
    // minimum is no longer the outer 640 x 450 (it is what the frame leaves,
    // or more where the controls need it).
    ASSERT_TRUE(WaitFor([&] { return w.minimumHeight() != 450; }));
    w.resize(1, 1);
    ASSERT_TRUE(WaitFor([&] { return w.size() == w.minimumSize(); }));
    w.repaint();
    const QRect frame = gX->FrameRect(&w);
    EXPECT_LE(frame.width(), 640 + 2) << "outer " << frame.width() << " x " << frame.height();
    const QRect client = w.rect();
    int controls = 0;
    for (QWidget* c : w.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!c->isVisible()) continue;
        ++controls;
        // Whole, but for the graph's tab strip, which its layout gives 4
        // pixels past the client's right edge (its tabs sit at its left).
        const QRect g = c->geometry();
        const QRect seen = client.intersected(g);
        EXPECT_TRUE(seen.height() == g.height() && seen.width() >= g.width() - 4 && g.left() >= 0)
            << c->metaObject()->className() << " " << c->objectName().toStdString() << " at "
            << c->geometry().x() << "," << c->geometry().y() << " " << c->geometry().width()
            << " x " << c->geometry().height() << ", client " << client.width() << " x "
            << client.height();
    }
    EXPECT_GT(controls, 3);
    EXPECT_TRUE(client.contains(lowestDrawn))
        << "client " << client.width() << " x " << client.height();
}

class SmallestSizeWmTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (gX == nullptr) GTEST_SKIP() << "no Xvfb with openbox";
        InitDataStores(300);
        CreateSharedFonts();
    }
};

TEST_F(SmallestSizeWmTest, EveryControlStaysReachable) {
    {
        CRealModeDlg w;
        ExpectEveryControlInside(w, "USB Mode", QRect(QPoint(22, 430), QPoint(75, 455)));
    }
    {
        // The graph window opens on a block (GRAPH needs one); its scroll
        // bars and tabs are laid out by its paint.
        const int b = AddBlock(0, 100, 100, 0, 0, 0);
        for (int i = 0; i < 50; ++i) AppendAndPublish(b, 20.0f);
        SetCurrentRealBlockAt(b);
        CRealGraphDlg w;
        ExpectEveryControlInside(w, "graph", QRect(QPoint(234, 40), QPoint(311, 65)));
    }
    {
        CSingleModeDlg w;
        ExpectEveryControlInside(w, "Standard Memory", QRect(QPoint(12, 326), QPoint(311, 351)));
    }
    {
        CMultiModeDlg w;
        ExpectEveryControlInside(w, "Average Memory", QRect(QPoint(12, 326), QPoint(311, 351)));
    }
}

}  // namespace
}  // namespace korvin::ui

int main(int argc, char** argv) {
    using namespace korvin;
    using namespace korvin::ui;
    ::testing::InitGoogleTest(&argc, argv);
    test::XDisplay display;
    if (display.Available()) {
        display.UseInThisProcess();
        gX = &display;
    }
    int rc = 0;
    {
        QApplication app(argc, argv);
        ResetSettings(SystemColoursFromPalette());
        rc = RUN_ALL_TESTS();
    }
    return rc;
}
