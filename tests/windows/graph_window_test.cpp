// The graph window offscreen: its controls, the lists and the tabs, both
// scroll bars, the wheel and Shift + arrows, the repaint on new data, and
// the block chosen here staying current after it closes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include "app/data/store_lock.h"
#include "app/link/link_state.h"
#include "app/link/messages.h"
#include "app/shell/app_style.h"
#include "app/shell/notice_router.h"
#include "app/windows/graph_entry.h"
#include "app/windows/real_graph_dlg.h"
#include "tests/ui/probe.h"
#include "tests/ui/recording_ui_port.h"
#include "tests/windows/graph_fixture.h"

namespace korvin::ui {
namespace {

using test::AddFilledBlock;
using test::FreshStore;
using test::SetView;
using test::ViewOf;

std::vector<float> Ramp(int n, float base = 20.0f) {
    std::vector<float> r;
    for (int i = 0; i < n; ++i) r.push_back(base + static_cast<float>(i % 50) * 0.1f);
    return r;
}

struct GraphWindow : ::testing::Test {
    RecordingUiPort port;
    ScopedUiPort scoped{port};
    NoticeRouter router;
    std::unique_ptr<CRealGraphDlg> dlg;

    void SetUp() override {
        FreshStore();
        CreateSharedFonts();
        ShownStates.realState.store(RealState::Ready);
    }
    void Open() {
        dlg = std::make_unique<CRealGraphDlg>();
        dlg->resize(800, 600);
        dlg->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
        Repaint();
    }
    // Paints now, as the window does when it shows itself again.
    void Repaint() {
        dlg->repaint();
        QApplication::processEvents();
    }
};

TEST_F(GraphWindow, ControlsTextsAndKeyboardOrder) {
    AddFilledBlock(0, 100, 100, Ramp(100));
    SetCurrentRealBlockAt(0);
    Open();
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("KORVIN : Graph (USB Mode)"));
    EXPECT_EQ(dlg->CloseButton().geometry(), QRect(234, 6, 78, 26));
    EXPECT_EQ(dlg->PrintButton().geometry(), QRect(234, 40, 78, 26));
    EXPECT_EQ(dlg->YScaleBox().geometry().topLeft(), QPoint(6, 36));
    EXPECT_EQ(dlg->XRangeBox().geometry().topLeft(), QPoint(92, 36));
    const QStringList ys = {"Auto", "119999", "99999", "50000", "20000", "10000",
                            "5000", "2500",   "1500",  "600",   "300"};
    ASSERT_EQ(dlg->YScaleBox().count(), 11);
    for (int i = 0; i < 11; ++i) EXPECT_EQ(dlg->YScaleBox().itemText(i), ys[i]) << i;
    const QStringList xs = {"All", "Limit", "10 sec.", "100 sec.", "300 sec."};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(dlg->XRangeBox().itemText(i), xs[i]) << i;
    // Laid out by the paint for 800 x 600 (client).
    const int w = dlg->width();
    const int h = dlg->height();
    EXPECT_EQ(dlg->Tabs().geometry(), QRect(320, 12, w - 316, 24));
    EXPECT_EQ(dlg->HBar().geometry(), QRect(0, h - 20, w - 20, 20));
    EXPECT_EQ(dlg->VBar().geometry(), QRect(w - 20, 36, 20, h - 56));
    const std::vector<QWidget*> controls = {&dlg->YScaleBox(),   &dlg->PrintButton(), &dlg->Tabs(),
                                            &dlg->CloseButton(), &dlg->XRangeBox(),   &dlg->HBar(),
                                            &dlg->VBar()};
    std::vector<QWidget*> order;
    QWidget* c = &dlg->YScaleBox();
    for (int i = 0; i < 40 && order.size() < controls.size(); ++i, c = c->nextInFocusChain()) {
        if (std::find(controls.begin(), controls.end(), c) != controls.end()) order.push_back(c);
    }
    EXPECT_EQ(order, (std::vector<QWidget*>{&dlg->YScaleBox(), &dlg->PrintButton(), &dlg->Tabs(),
                                            &dlg->CloseButton(), &dlg->XRangeBox(), &dlg->HBar(),
                                            &dlg->VBar()}));
    // The Y-scale texts are the current setting's, whatever the block's.
    dlg.reset();
    currentSetting.store(1);
    LoadGraphScaleLadder(1);  // as the USB Mode window does when it opens
    Open();
    EXPECT_EQ(dlg->YScaleBox().itemText(1), QStringLiteral("30000"));
    EXPECT_EQ(dlg->YScaleBox().itemText(10), QStringLiteral("75"));
    currentSetting.store(0);
}

TEST_F(GraphWindow, HorizontalBarPagesAndAllIgnoresIt) {
    // 10 sec. at 5,000 msec.: a page of 2 records; a line step (page / 10)
    // moves nothing, a page step 2 records.
    const int b = AddFilledBlock(0, 5000, 5000, Ramp(100));
    SetCurrentRealBlockAt(b);
    SetView(b, 2, 10, 0, 0);
    Open();
    QScrollBar& bar = dlg->HBar();
    ASSERT_TRUE(bar.isEnabled());
    EXPECT_EQ(bar.pageStep(), 2);
    EXPECT_EQ(bar.maximum(), 98);  // the last position: 99 - 2 + 1
    bar.triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(ViewOf(b).graphXPos, 10);
    bar.triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(ViewOf(b).graphXPos, 12);
    bar.triggerAction(QAbstractSlider::SliderPageStepSub);
    bar.triggerAction(QAbstractSlider::SliderPageStepSub);
    EXPECT_EQ(ViewOf(b).graphXPos, 8);
    bar.triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(ViewOf(b).graphXPos, 98);
    // All: disabled, and the X position is 0.
    dlg->XRangeBox().setCurrentIndex(0);
    dlg->OnXRangeChosen(0);
    Repaint();
    EXPECT_FALSE(bar.isEnabled());
    EXPECT_EQ(ViewOf(b).graphXPos, 0);
    dlg->ScrollX(-5);
    EXPECT_EQ(ViewOf(b).graphXPos, 0);
    // Limit without a time limit: the whole block, bar disabled.
    acqSettings.timeLimit = 0;
    dlg->OnXRangeChosen(1);
    Repaint();
    EXPECT_FALSE(bar.isEnabled());
}

TEST_F(GraphWindow, VerticalBarIsInvertedAndScaleChangeKeepsTheBottom) {
    const int b = AddFilledBlock(0, 100, 100, Ramp(500));
    SetCurrentRealBlockAt(b);
    SetView(b, 0, 0, 8, 5);  // 1500 rpm
    Open();
    QScrollBar& bar = dlg->VBar();
    ASSERT_TRUE(bar.isEnabled());
    const int last = 8 * 4000 - 8;
    EXPECT_EQ(bar.maximum(), last);
    EXPECT_EQ(bar.value(), last - 5);                         // top of the bar: highest values
    bar.triggerAction(QAbstractSlider::SliderSingleStepSub);  // line up
    EXPECT_EQ(ViewOf(b).graphYPos, 6);
    bar.triggerAction(QAbstractSlider::SliderPageStepAdd);  // page down
    EXPECT_EQ(ViewOf(b).graphYPos, 0);                      // clamped at the bottom
    bar.triggerAction(QAbstractSlider::SliderToMinimum);    // thumb at the top
    EXPECT_EQ(ViewOf(b).graphYPos, last);
    bar.triggerAction(QAbstractSlider::SliderToMaximum);  // thumb at the bottom
    EXPECT_EQ(ViewOf(b).graphYPos, 0);
    bar.setSliderPosition(last - 7);  // dragged: the position from the top
    EXPECT_EQ(ViewOf(b).graphYPos, 7);

    // 1500 to 600: x 10000 / 4000.
    dlg->OnYScaleChosen(9);
    EXPECT_EQ(ViewOf(b).graphYPos, 17);
    EXPECT_EQ(ViewOf(b).graphYScaleIndex, 9);
    // To Auto: the bottom, and the bar is off.
    dlg->OnYScaleChosen(0);
    Repaint();
    EXPECT_EQ(ViewOf(b).graphYPos, 0);
    EXPECT_FALSE(bar.isEnabled());
    // An entry whose Z truncates to 1 has no bar either (setting 2, entry 1).
    LoadGraphScaleLadder(2);
    dlg->OnYScaleChosen(1);
    Repaint();
    EXPECT_FALSE(bar.isEnabled());
}

TEST_F(GraphWindow, WheelAndShiftArrowsScroll) {
    const int b = AddFilledBlock(0, 100, 100, Ramp(5000));
    SetCurrentRealBlockAt(b);
    SetView(b, 2, 1000, 8, 10);
    Open();
    // Wheel: delta / 30 records, positive towards the first record, over
    // any control.
    QWheelEvent wheel(QPointF(100, 48), dlg->mapToGlobal(QPointF(100, 48)), QPoint(),
                      QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&dlg->XRangeBox(), &wheel);
    EXPECT_EQ(ViewOf(b).graphXPos, 996);
    EXPECT_EQ(dlg->XRangeBox().currentIndex(), 2);  // the list did not turn
    EXPECT_TRUE(dlg->CloseButton().hasFocus() || QApplication::focusWidget() == nullptr);

    dlg->YScaleBox().setFocus();
    QTest::keyClick(&dlg->YScaleBox(), Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(ViewOf(b).graphXPos, 997);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(ViewOf(b).graphXPos, 995);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(ViewOf(b).graphYPos, 11);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(ViewOf(b).graphYPos, 9);
    // Clamped at the ends of the bars.
    dlg->ScrollX(100000);
    EXPECT_EQ(ViewOf(b).graphXPos, 0);
    dlg->ScrollY(-1000000);
    EXPECT_EQ(ViewOf(b).graphYPos, 8 * 4000 - 8);
}

TEST_F(GraphWindow, TabsChooseTheBlockAndItStaysCurrent) {
    const int b0 = AddFilledBlock(0, 100, 100, Ramp(100));
    const int b1 = AddFilledBlock(0, 100, 100, Ramp(200));
    SetView(b0, 3, 0, 7, 0);
    SetView(b1, 2, 0, 9, 0);
    SetCurrentRealBlockAt(b1);
    Open();
    EXPECT_EQ(dlg->Tabs().GetItemCount(), 2);
    EXPECT_EQ(dlg->Tabs().GetCurSel(), 1);
    EXPECT_EQ(dlg->XRangeBox().currentIndex(), 2);
    EXPECT_EQ(dlg->YScaleBox().currentIndex(), 9);
    dlg->Tabs().setCurrentIndex(0);
    EXPECT_EQ(CurrentRealBlockIndex(), b0);
    EXPECT_EQ(dlg->XRangeBox().currentIndex(), 3);
    EXPECT_EQ(dlg->YScaleBox().currentIndex(), 7);
    dlg.reset();

    // Through the entry the USB Mode window calls: choose tab 2, close.
    SetCurrentRealBlockAt(b0);
    QTimer::singleShot(0, [] {
        auto* graph = qobject_cast<CRealGraphDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(graph, nullptr);
        EXPECT_EQ(NotifyWindows[kSlotGraph].load() != 0, true);
        graph->Tabs().setCurrentIndex(1);
        QTest::keyClick(graph, Qt::Key_Escape);
    });
    RunGraphWindow(nullptr);
    EXPECT_EQ(CurrentRealBlockIndex(), b1);
    EXPECT_EQ(NotifyWindows[kSlotGraph].load(), 0u);
}

// A block deleted under the window: the window goes on with its own block
// at the index it has now, and its choices reach that block, not the one
// that took its old index.
TEST_F(GraphWindow, ABlockDeletedUnderTheWindowLeavesItWithItsOwnBlock) {
    AddFilledBlock(0, 100, 100, Ramp(100));
    const int b1 = AddFilledBlock(0, 100, 100, Ramp(200));
    AddFilledBlock(0, 100, 100, Ramp(300));
    SetView(b1, 2, 0, 5, 0);
    SetView(2, 3, 0, 7, 0);
    SetCurrentRealBlockAt(b1);
    Open();
    ASSERT_EQ(dlg->Tabs().GetCurSel(), 1);
    DeleteBlock(0);
    dlg->DeliverWorkerNotice(UWM_REAL_STATE, 0, 0);
    Repaint();
    EXPECT_EQ(dlg->Tabs().GetItemCount(), 2);
    EXPECT_EQ(dlg->Tabs().GetCurSel(), 0);
    EXPECT_EQ(CurrentRealBlockIndex(), 0);
    dlg->OnXRangeChosen(1);
    dlg->OnYScaleChosen(4);
    EXPECT_EQ(ViewOf(0).graphXRangeIndex, 1);
    EXPECT_EQ(ViewOf(0).graphYScaleIndex, 4);
    EXPECT_EQ(ViewOf(1).graphXRangeIndex, 3);  // the block after it kept its choices
    EXPECT_EQ(ViewOf(1).graphYScaleIndex, 7);

    // Its own block deleted: nothing is current and nothing is written; the
    // window opened again shows the newest.
    DeleteBlock(0);
    dlg->DeliverWorkerNotice(UWM_REAL_STATE, 0, 0);
    dlg->OnXRangeChosen(2);
    EXPECT_EQ(ViewOf(0).graphXRangeIndex, 3);
    EXPECT_EQ(CurrentRealBlockIndex(), -1);
    dlg.reset();
    Open();
    EXPECT_EQ(CurrentRealBlockIndex(), 0);
    EXPECT_EQ(dlg->XRangeBox().currentIndex(), 3);
}

// New data shows on the screen by itself: the notice asks for a paint of
// the graph, and what the window shows (not a fresh paint of it) comes to
// be the graph with the new records.
TEST_F(GraphWindow, NewDataRepaintsAndPrintWaitsForTheRun) {
    constexpr int kWatchdogMs = 30000;
    const int b = AddFilledBlock(0, 100, 100, Ramp(10));
    SetCurrentRealBlockAt(b);
    Open();
    const QImage before = test::Shown(*dlg);
    for (int i = 0; i < 500; ++i) AppendAndPublish(b, 30.0f + static_cast<float>(i % 7));
    ShownStates.realState.store(RealState::Running);
    dlg->DeliverWorkerNotice(UWM_REAL_DATA, static_cast<std::uint32_t>(b), 510);
    EXPECT_FALSE(dlg->PrintButton().isEnabled());
    // The new records are on the screen: the line now reaches the right,
    // and the graph shown is the graph a paint now gives.
    const GraphGeometry g = ComputeGraphGeometry(Rect::FromQRect(dlg->rect()));
    const QRect graph(0, kGraphTopBand, dlg->width(), dlg->height() - kGraphTopBand);
    auto reaches = [&](const QImage& img) {
        for (int y = g.yT; y < g.y0; ++y) {
            if (test::PixelAt(img, g.x1, y) == kBlack) return true;
        }
        return false;
    };
    QImage shown;
    const bool repainted = QTest::qWaitFor(
        [&] {
            shown = test::Shown(*dlg);
            return reaches(shown) && shown.copy(graph) == test::Grab(*dlg).copy(graph);
        },
        kWatchdogMs);
    EXPECT_TRUE(repainted) << "the screen never showed the new records";
    EXPECT_NE(shown, before);
    ShownStates.realState.store(RealState::Ready);
    dlg->DeliverWorkerNotice(UWM_REAL_STATE, 0, 0);
    EXPECT_TRUE(dlg->PrintButton().isEnabled());
}

TEST_F(GraphWindow, WithoutABlockTheGraphStaysWhite) {
    SetCurrentRealBlockAt(-1);
    Open();
    const QImage img = test::Grab(*dlg);
    EXPECT_EQ(test::PixelAt(img, 300, 300), kWhite);
    dlg->ScrollX(5);
    dlg->OnXRangeChosen(2);
    dlg->OnYScaleChosen(3);
    EXPECT_EQ(dlg->Tabs().GetItemCount(), 0);
}

}  // namespace
}  // namespace korvin::ui
