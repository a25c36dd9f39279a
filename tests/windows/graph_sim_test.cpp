// The graph window on the simulated instrument through the real worker: a
// run records a block, the graph of it grows while it is recorded, the
// range, the scale and the scroll positions change, the run stops and the
// window closes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <functional>

#include "app/data/acq_settings.h"
#include "app/data/real_store.h"
#include "app/data/store_lock.h"
#include "app/link/comm_worker.h"
#include "app/link/link_state.h"
#include "app/shell/app_style.h"
#include "app/shell/notice_router.h"
#include "app/windows/graph_columns.h"
#include "app/windows/graph_ladder.h"
#include "app/windows/real_graph_dlg.h"
#include "app/windows/real_graph_paint.h"
#include "sim/korvin_sim.h"
#include "tests/ui/recording_ui_port.h"
#include "tests/ui/wait_for.h"

namespace korvin::ui {
namespace {

using test::WaitFor;

// The rightmost column of the line the window shows now.
int LineEnd(const CRealGraphDlg& dlg) {
    GraphFrame f;
    const GraphGeometry g = ComputeGraphGeometry(Rect::FromQRect(dlg.rect()));
    if (!ReadGraphFrame(currentRealBlockId, g, f) || f.columns.empty()) return -1;
    return f.columns.back().x;
}

TEST(GraphOnSimulator, RecordsGrowsScrollsAndCloses) {
    RecordingUiPort port;
    ScopedUiPort scoped{port};
    korvin::sim::Reset();
    NoticeRouter router;
    InitDataStores(300);
    CreateSharedFonts();
    LoadGraphScaleLadder(0);
    QObject mainWindow;  // holds slot 0, as the main window does, so the worker runs
    router.RegisterWindow(kSlotMain, &mainWindow);
    ASSERT_TRUE(StartCommWorker(router));
    ASSERT_TRUE(WaitFor([] { return LinkStatus.realState.load() == RealState::Ready; }));

    acqSettings.measIntervalIndex = 0;     // 50 msec.
    acqSettings.displayIntervalIndex = 0;  // 0.05 sec.
    LinkRequests.realStart.store(1);
    ASSERT_TRUE(WaitFor([] { return BlockCount() == 1 && PublishedCount(0) >= 10; }));
    SetCurrentRealBlockAt(0);
    {
        StoreLock lock;
        BlockView(0)->graphXRangeIndex = 3;  // 100 sec.: the line grows to the right
    }

    // The USB Mode window, which opens the graph, has taken the run's state in.
    ShownStates.realState.store(LinkStatus.realState.load());
    CRealGraphDlg graph;
    graph.resize(800, 600);
    graph.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&graph, 30000));
    int first = -1;
    ASSERT_TRUE(WaitFor([&] { return (first = LineEnd(graph)) > 0; }));
    ASSERT_TRUE(WaitFor([&] { return LineEnd(graph) > first + 20; }));
    EXPECT_EQ(ShownStates.realState.load(), RealState::Running);
    EXPECT_FALSE(graph.PrintButton().isEnabled());

    // 10 sec. once the block is longer: the bar pages through it.  300
    // records take 15 s at 50 ms.
    ASSERT_TRUE(WaitFor([] { return PublishedCount(0) > 300; }, 60000));
    graph.OnXRangeChosen(2);
    EXPECT_TRUE(WaitFor([&] { return graph.HBar().isEnabled(); }));
    EXPECT_EQ(graph.HBar().pageStep(), 200);
    graph.HBar().triggerAction(QAbstractSlider::SliderToMaximum);
    const int end = graph.HBar().maximum();
    EXPECT_GT(end, 100);
    graph.ScrollX(30);
    {
        StoreLock lock;
        EXPECT_EQ(BlockView(0)->graphXPos, end - 30);
    }
    // A fixed scale and a step up.
    graph.OnYScaleChosen(5);
    EXPECT_TRUE(WaitFor([&] { return graph.VBar().isEnabled(); }));
    graph.ScrollY(-3);
    {
        StoreLock lock;
        EXPECT_EQ(BlockView(0)->graphYPos, 3);
    }

    LinkRequests.realStop.store(1);
    ASSERT_TRUE(WaitFor([] { return ShownStates.realState.load() == RealState::Ready; }));
    EXPECT_TRUE(graph.PrintButton().isEnabled());
    const int stopped = PublishedCount(0);
    QTest::keyClick(&graph, Qt::Key_Escape);
    EXPECT_FALSE(graph.isVisible());
    EXPECT_EQ(NotifyWindows[kSlotGraph].load(), 0u);
    EXPECT_EQ(CurrentRealBlockIndex(), 0);
    EXPECT_GE(PublishedCount(0), stopped);
    // The block the graph grew with: each record the sample of its number.
    {
        StoreLock lock;
        const int records = RecordCount(0);
        int outOfPlace = 0;
        for (int i = 0; i < records; ++i) {
            if (RecordRaw(0, i) != korvin::sim::SampleValue(i)) ++outOfPlace;
        }
        EXPECT_EQ(outOfPlace, 0) << "of " << records << " records";
    }

    router.UnregisterWindow(kSlotMain);
    JoinCommWorker();
}

}  // namespace
}  // namespace korvin::ui
