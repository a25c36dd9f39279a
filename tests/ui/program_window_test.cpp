// The window base: the notice slot held for the window's life on every way
// out, the cancel command from Esc, the close box and reject, Enter as
// nothing, and the common reaction to a notice before the window's own.
#include "app/ui/program_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QPainter>
#include <memory>
#include <stdexcept>

#include "app/link/link_state.h"
#include "app/link/messages.h"
#include "app/shell/notice_router.h"
#include "app/shell/placement.h"
#include "tests/ui/recording_ui_port.h"

namespace korvin::ui {
namespace {

// Makes the protected parts of ProgramWindow observable: it counts cancel commands, records the
// notices that arrive and can fail halfway through construction. Each window takes the
// kSlotStdMemory slot in the fixture's router, and the tests follow that slot through closing,
// destruction, an exception and a takeover. Cancelling leaves the window open unless closeOnCancel
// is set, so a test can count several commands on one window.
class TestWindow : public ProgramWindow {
public:
    explicit TestWindow(bool throwAfterOpening = false) : ProgramWindow(kSlotStdMemory) {
        OpenWindow(QStringLiteral("test window"));
        if (throwAfterOpening) throw std::runtime_error("construction failed");
    }

    int cancels = 0;
    bool closeOnCancel = false;
    std::vector<std::uint32_t> notices;
    RealState realStateSeen = RealState::Offline;

    using ProgramWindow::CloseWindow;

protected:
    void OnCancel() override {
        ++cancels;
        if (closeOnCancel) CloseWindow();
    }
    void OnWorkerNotice(std::uint32_t msg, std::uint32_t, std::int32_t) override {
        notices.push_back(msg);
        // Copies the shared state at the moment of the call, which shows whether the common
        // reaction had already stored it.
        realStateSeen = ShownStates.realState.load();
    }
    void Paint(QPainter&, QPaintEvent*) override {}
};

struct ProgramWindowTest : ::testing::Test {
    NoticeRouter router;
    RecordingUiPort port;
    ScopedUiPort scoped{port};

    void SetUp() override {
        ResetPlacements();
        // Starts from Offline so that a later Running notice is a change and beeps.
        ShownStates.realState.store(RealState::Offline);
    }
    bool SlotHeld() const { return router.HandleOf(kSlotStdMemory) != 0; }
};

TEST_F(ProgramWindowTest, SlotIsHeldWhileTheWindowLivesAndGivenBackOnEveryWayOut) {
    {
        TestWindow w;
        EXPECT_TRUE(SlotHeld());
        EXPECT_EQ(router.WindowOf(router.HandleOf(kSlotStdMemory)), &w);
        w.CloseWindow();
        EXPECT_FALSE(SlotHeld());
    }
    {
        TestWindow w;
        EXPECT_TRUE(SlotHeld());
    }
    EXPECT_FALSE(SlotHeld()) << "destroyed without closing";

    // When the derived constructor throws, ~TestWindow does not run but the base destructor does,
    // so giving back the slot cannot depend on the derived class.
    EXPECT_THROW(TestWindow{true}, std::runtime_error);
    EXPECT_FALSE(SlotHeld()) << "an exception after opening";

    // A window that takes the slot over keeps it when the older one goes.
    {
        auto first = std::make_unique<TestWindow>();
        TestWindow second;
        // The older window must release the slot only if it still holds it; an unconditional
        // release would cut off the second window.
        first.reset();
        EXPECT_EQ(router.WindowOf(router.HandleOf(kSlotStdMemory)), &second);
    }
    EXPECT_FALSE(SlotHeld());
}

TEST_F(ProgramWindowTest, EscCloseBoxAndRejectAreOneCommandEnterIsNothing) {
    TestWindow w;
    w.show();

    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&w, &esc);
    EXPECT_EQ(w.cancels, 1);

    QCloseEvent close;
    QApplication::sendEvent(&w, &close);
    EXPECT_EQ(w.cancels, 2);
    EXPECT_FALSE(close.isAccepted()) << "the cancel command decides whether the window goes";
    EXPECT_TRUE(w.isVisible());

    w.reject();
    EXPECT_EQ(w.cancels, 3);

    for (int key : {Qt::Key_Return, Qt::Key_Enter}) {
        QKeyEvent enter(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(&w, &enter);
    }
    // accept() must be as inert as the Enter keys: no cancel is counted and the window stays open.
    w.accept();
    EXPECT_EQ(w.cancels, 3);
    EXPECT_TRUE(w.isVisible());

    w.closeOnCancel = true;
    // The same reject() now closes, because OnCancel calls CloseWindow, which hides the window,
    // frees the slot and leaves Rejected as the result.
    w.reject();
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(SlotHeld());
    EXPECT_EQ(w.result(), QDialog::Rejected);
}

TEST_F(ProgramWindowTest, CommonReactionComesBeforeTheWindowsOwn) {
    TestWindow w;
    const WindowHandle h = router.HandleOf(kSlotStdMemory);
    ASSERT_NE(h, 0u);
    router.Post(h, UWM_REAL_STATE, static_cast<std::uint32_t>(RealState::Running), 0);
    router.Post(h, UWM_REAL_DATA, 0, 0);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents();

    EXPECT_EQ(w.notices, (std::vector<std::uint32_t>{UWM_REAL_STATE, UWM_REAL_DATA}));
    EXPECT_EQ(w.realStateSeen, RealState::Running) << "ShownStates taken in first";
    // The one beep belongs to the change to Running; UWM_REAL_DATA is silent.
    EXPECT_EQ(port.BeepCount(), 1);

    // A closed window hears nothing more.
    w.CloseWindow();
    // Posts to the handle saved before closing, so the notice must be dropped and the count stays
    // at 2.
    router.Post(h, UWM_REAL_DATA, 0, 0);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(w.notices.size(), 2u);
}

}  // namespace
}  // namespace korvin::ui
