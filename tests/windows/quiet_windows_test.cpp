// Every window paints only for a cause: shown on a stopped block, with no
// notice, no input and nothing exposed, none of its widgets paints at all.
// A paint that invalidates the window again (a control updated from inside
// the paint) repaints it for ever; within a second that shows as paints on
// a machine of any speed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <functional>
#include <memory>
#include <ostream>

#include "app/data/acq_settings.h"
#include "app/data/real_store.h"
#include "app/link/link_state.h"
#include "app/shell/app_style.h"
#include "app/shell/notice_router.h"
#include "app/ui/main_dlg.h"
#include "app/windows/ave_memory_dlg.h"
#include "app/windows/real_graph_dlg.h"
#include "app/windows/real_mode_dlg.h"
#include "app/windows/std_memory_dlg.h"
#include "tests/ui/recording_ui_port.h"

namespace korvin::ui {
namespace {

// Counts the paint events of a window and of every widget in it.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget& top) {
        top.installEventFilter(this);
        for (QWidget* w : top.findChildren<QWidget*>()) w->installEventFilter(this);
    }
    int paints = 0;
    QString last;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Paint) {
            ++paints;
            last = watched->metaObject()->className();
        }
        return false;
    }
};

// Handles what showing the window asked for: every posted event, the
// update requests among them, until none is left.
void Settle() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents();
        QApplication::processEvents();
    }
}

struct Window {
    const char* name;
    std::function<std::unique_ptr<QWidget>()> make;
};
void PrintTo(const Window& w, std::ostream* os) {
    *os << w.name;
}

class QuietWindows : public ::testing::TestWithParam<Window> {
protected:
    void SetUp() override {
        ResetLinkWords();
        InitDataStores(300);
        CreateSharedFonts();
        // A caret blinking in a focused field is a cause of its own.
        QApplication::setCursorFlashTime(0);
        // A stopped block of a thousand records, current.
        const int b = AddBlock(0, 100, 100, 0, 0, 0);
        for (int i = 0; i < 1000; ++i) AppendAndPublish(b, 1000.0f + static_cast<float>(i % 40));
        SetCurrentRealBlockAt(b);
        ShownStates.realState.store(RealState::Ready);
        LinkStatus.realState.store(RealState::Ready);
    }
    void TearDown() override {
        FreeAllBlocks();
        ShownStates.realState.store(RealState::Offline);
        LinkStatus.realState.store(RealState::Offline);
    }
    RecordingUiPort port;
    ScopedUiPort scoped{port};
    NoticeRouter router;
};

TEST_P(QuietWindows, PaintNothingWhileNothingChanges) {
    std::unique_ptr<QWidget> w = GetParam().make();
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    Settle();
    PaintCounter counter(*w);
    QTest::qWait(1000);
    EXPECT_EQ(counter.paints, 0) << GetParam().name << ": the last paint was of a "
                                 << counter.last.toStdString();
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(EveryWindow, QuietWindows, ::testing::Values(
    Window{"main", [] { return std::make_unique<CMainDlg>(); }},
    Window{"usb_mode", [] { return std::make_unique<CRealModeDlg>(); }},
    Window{"graph", [] { return std::make_unique<CRealGraphDlg>(); }},
    Window{"standard_memory", [] { return std::make_unique<CSingleModeDlg>(); }},
    Window{"average_memory", [] { return std::make_unique<CMultiModeDlg>(); }}),
    [](const ::testing::TestParamInfo<Window>& row) { return std::string(row.param.name); });
// clang-format on

}  // namespace
}  // namespace korvin::ui
