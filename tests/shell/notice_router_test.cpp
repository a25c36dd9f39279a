// Worker notices reach live registered windows on the UI thread, in order,
// and never a window that has gone; tasks of other threads run on the UI
// thread while a router lives, and never after it has ended.
#include "app/shell/notice_router.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QThread>
#include <atomic>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "app/link/link_state.h"
#include "app/link/messages.h"
#include "tests/support/link_states.h"

namespace korvin {
namespace {

// One notice as a window received it, with the thread that delivered it.
struct Seen {
    std::uint32_t msg, wparam;
    std::int32_t lparam;
    Qt::HANDLE thread;
};

class RecordingWindow : public QObject {
public:
    std::vector<Seen> seen;

protected:
    // From() gives null for an event that is not a worker notice; such events go on to QObject and
    // are not recorded.
    bool event(QEvent* e) override {
        if (const WorkerNoticeEvent* n = WorkerNoticeEvent::From(e)) {
            seen.push_back({n->msg(), n->wparam(), n->lparam(), QThread::currentThreadId()});
            return true;
        }
        return QObject::event(e);
    }
};

class NoticeRouterTest : public ::testing::Test {
protected:
    // The application keeps references to argc and argv, so they are static and outlive this
    // function. One application serves all tests of the suite, and an existing one is reused.
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "notice_router_test";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) app_ = new QCoreApplication(argc, argv);
    }
    // NotifyWindows is global; a handle left in a slot would be seen by the next test.
    void TearDown() override {
        for (auto& slot : NotifyWindows) slot.store(0);
    }
    // Posted notices wait in the event queue until this runs on the test's thread, so a test
    // decides when they are delivered.
    static void Drain() { QCoreApplication::processEvents(); }
    static QCoreApplication* app_;
};
QCoreApplication* NoticeRouterTest::app_ = nullptr;

TEST_F(NoticeRouterTest, EventTypesAreTheNoticeNumbers) {
    WorkerNoticeEvent e(UWM_REAL_DATA, 3, 17);
    EXPECT_EQ(static_cast<int>(e.type()), 10057);
    EXPECT_EQ(WorkerNoticeEvent::From(&e), &e);
    QEvent other(QEvent::User);
    EXPECT_EQ(WorkerNoticeEvent::From(&other), nullptr);
    // An event of another kind that happens to carry a notice number.
    QEvent plain(WorkerNoticeEvent::TypeOf(UWM_ACTIVATE));
    // The type number matches but the object is a plain QEvent, so From() must not rely on the
    // number alone before it casts.
    EXPECT_EQ(WorkerNoticeEvent::From(&plain), nullptr);
}

TEST_F(NoticeRouterTest, WorkerThreadNoticesArriveInOrderOnTheUiThread) {
    NoticeRouter router;
    EXPECT_EQ(NoticeRouter::Instance(), &router);
    RecordingWindow main, usb;
    const WindowHandle hMain = router.RegisterWindow(kSlotMain, &main);
    const WindowHandle hUsb = router.RegisterWindow(kSlotUsbMode, &usb);
    ASSERT_NE(hMain, 0u);
    ASSERT_NE(hUsb, hMain);
    EXPECT_EQ(NotifyWindows[kSlotMain].load(), hMain);
    EXPECT_EQ(NotifyWindows[kSlotUsbMode].load(), hUsb);

    constexpr int kCount = 500;
    std::thread worker([&] {
        for (int i = 0; i < kCount; ++i) {
            // The worker reads the slots like PostToWindows does.
            for (const auto& slot : NotifyWindows) {
                // The handle is loaded once, so the check for zero and the post use the same
                // value.
                const WindowHandle h = slot.load();
                if (h != 0) router.Post(h, UWM_REAL_DATA, static_cast<std::uint32_t>(i), -i);
            }
        }
    });
    // After the join all 1000 notices, 500 for each window, have been posted, so one Drain is
    // enough to deliver them.
    worker.join();
    Drain();
    ASSERT_EQ(main.seen.size(), static_cast<std::size_t>(kCount));
    ASSERT_EQ(usb.seen.size(), static_cast<std::size_t>(kCount));
    for (int i = 0; i < kCount; ++i) {
        // Entry i must carry i and -i; a lost, doubled or swapped notice would shift the numbers.
        // The thread is the test's own, not the worker's that posted.
        EXPECT_EQ(main.seen[i].wparam, static_cast<std::uint32_t>(i));
        EXPECT_EQ(main.seen[i].lparam, -i);
        EXPECT_EQ(main.seen[i].thread, QThread::currentThreadId());
    }
}

TEST_F(NoticeRouterTest, GoneOrUnregisteredWindowsGetNothing) {
    NoticeRouter router;
    RecordingWindow main;
    auto* graph = new RecordingWindow;
    router.RegisterWindow(kSlotMain, &main);
    const WindowHandle hGraph = router.RegisterWindow(kSlotGraph, graph);
    // The same object is registered in a second slot under a handle of its own, so that slot can
    // be given up while the object lives on.
    const WindowHandle hOld = router.RegisterWindow(kSlotStdMemory, &main);

    // Queued while the windows were alive, delivered after they went.
    router.Post(hGraph, UWM_REAL_STATE, kRealStarting, 0);
    router.Post(hOld, UWM_STD_STATE, kMemReading, 0);
    // The window is deleted without being unregistered; its handle must still read as 0 below, and
    // its queued notice must not reach freed memory.
    delete graph;
    router.UnregisterWindow(kSlotStdMemory);
    EXPECT_EQ(NotifyWindows[kSlotStdMemory].load(), 0u);
    EXPECT_EQ(router.HandleOf(kSlotGraph), 0u);

    // A new window in the same slot gets a new handle: old notices stay lost.
    RecordingWindow next;
    const WindowHandle hNew = router.RegisterWindow(kSlotStdMemory, &next);
    EXPECT_NE(hNew, hOld);
    // 0 is the value of an empty slot, so Post reports failure for it.
    EXPECT_FALSE(router.Post(0, UWM_CLOCK, 0, 0));
    router.Post(hNew, UWM_MEM_CLEARED, 0, 0);
    Drain();
    // This window is alive and still holds kSlotMain, yet the notice queued for its given-up
    // handle is dropped: delivery depends on the handle, not on the object.
    EXPECT_TRUE(main.seen.empty());
    ASSERT_EQ(next.seen.size(), 1u);
    EXPECT_EQ(next.seen[0].msg, UWM_MEM_CLEARED);
}

// What the windows' common reaction keeps of a state notice.
void TakeIn(std::uint32_t msg, std::uint32_t wparam) {
    switch (msg) {
        case UWM_CONNECTION:
            ShownStates.connection.store(static_cast<int>(wparam));
            break;
        case UWM_REAL_STATE:
            ShownStates.realState.store(RealState(wparam));
            break;
        case UWM_TIME_SYNC:
            ShownStates.syncState.store(SyncState(wparam));
            break;
        case UWM_REAL_EVENT:
            ShownStates.event.store(static_cast<int>(wparam));
            break;
        default:
            break;
    }
}

// Takes the state of its notices in, as the windows' common reaction does.
class TakingWindow : public RecordingWindow {
protected:
    bool event(QEvent* e) override {
        if (const WorkerNoticeEvent* n = WorkerNoticeEvent::From(e)) TakeIn(n->msg(), n->wparam());
        return RecordingWindow::event(e);
    }
};

TEST_F(NoticeRouterTest, AWindowOpenedAfterAStateWasPostedIsToldOfItWhenItIsTakenIn) {
    // clang-format off
    struct Case { const char* name; std::uint32_t msg, wparam; bool alreadyShown, told; };
    const Case cases[] = {
        {"a new real-time state",      UWM_REAL_STATE, kRealOffline, false, true},
        {"the state already shown",    UWM_REAL_STATE, kRealOffline, true,  false},
        {"a new clock sync state",     UWM_TIME_SYNC,  kSyncDone,    false, true},
        {"the sync state shown",       UWM_TIME_SYNC,  kSyncDone,    true,  false},
        {"a new event word",           UWM_REAL_EVENT, 5,            false, true},
        // It also brings the counts and the battery.
        {"a connection, even shown",   UWM_CONNECTION, kDeviceClosed, true, true},
        {"no state notice",            UWM_REAL_DATA,  0,            false, false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TakeIn(c.msg, c.alreadyShown ? c.wparam : c.wparam + 1);
        NoticeRouter router;
        TakingWindow main;
        const WindowHandle hMain = router.RegisterWindow(kSlotMain, &main);
        // Posted to the main window alone; the USB Mode window opens before
        // the notice is handled.
        router.Post(hMain, c.msg, c.wparam, 0);
        RecordingWindow usb;
        router.RegisterWindow(kSlotUsbMode, &usb);
        Drain();
        ASSERT_EQ(main.seen.size(), 1u);
        if (c.told) {
            ASSERT_EQ(usb.seen.size(), 1u);
            EXPECT_EQ(usb.seen[0].msg, c.msg);
            EXPECT_EQ(usb.seen[0].wparam, c.wparam);
        } else {
            EXPECT_TRUE(usb.seen.empty());
        }
    }
    ResetLinkWords();
}

TEST_F(NoticeRouterTest, NoticesQueuedForADestroyedRouterAreDropped) {
    RecordingWindow main;
    {
        NoticeRouter router;
        const WindowHandle h = router.RegisterWindow(kSlotMain, &main);
        router.Post(h, UWM_CLOCK, 1, 0);
        // The free functions work on the current router, so the handle matches what the router
        // itself reports.
        const WindowHandle hUsb = RegisterNoticeWindow(kSlotUsbMode, &main);
        EXPECT_NE(hUsb, 0u);
        EXPECT_EQ(router.HandleOf(kSlotUsbMode), hUsb);
        UnregisterNoticeWindow(kSlotUsbMode);
        EXPECT_EQ(NotifyWindows[kSlotUsbMode].load(), 0u);
    }
    // The window outlives the router here, so only the router's end can explain why the queued
    // notice is lost. Without a router, registering returns 0.
    EXPECT_EQ(NoticeRouter::Instance(), nullptr);
    Drain();
    EXPECT_TRUE(main.seen.empty());
    EXPECT_EQ(RegisterNoticeWindow(kSlotMain, &main), 0u);
}

TEST_F(NoticeRouterTest, TasksOfAnotherThreadRunOnTheUiThreadOnlyWhileARouterLives) {
    std::vector<std::pair<int, Qt::HANDLE>> ran;
    const auto postFromThread = [&ran](int first, int count) {
        std::vector<bool> posted;
        std::thread poster([&] {
            for (int i = first; i < first + count; ++i) {
                posted.push_back(NoticeRouter::PostToUiThread(
                    [&ran, i] { ran.emplace_back(i, QThread::currentThreadId()); }));
            }
        });
        poster.join();
        return posted;
    };

    // No router: nothing is queued.
    EXPECT_EQ(postFromThread(0, 1), std::vector<bool>{false});
    Drain();
    EXPECT_TRUE(ran.empty());
    {
        NoticeRouter router;
        EXPECT_EQ(postFromThread(1, 3), std::vector<bool>(3, true));
        EXPECT_TRUE(ran.empty()) << "a task ran on its own thread";
        Drain();
        const std::vector<std::pair<int, Qt::HANDLE>> inOrder = {{1, QThread::currentThreadId()},
                                                                 {2, QThread::currentThreadId()},
                                                                 {3, QThread::currentThreadId()}};
        EXPECT_EQ(ran, inOrder);
        // Queued, and the router ends before the UI thread comes to them.
        ran.clear();
        EXPECT_EQ(postFromThread(4, 2), std::vector<bool>(2, true));
    }
    Drain();
    EXPECT_TRUE(ran.empty()) << "a task ran after its router ended";
    EXPECT_FALSE(NoticeRouter::PostToUiThread({})) << "an empty task";
}

// A thread posting while the UI thread ends the router: every task posts
// to a live router or is refused, none runs once it has ended.
TEST_F(NoticeRouterTest, ARouterEndingWhileATaskIsPostedDropsItSafely) {
    std::atomic<int> ran{0};
    std::atomic<int> posted{0};
    auto router = std::make_unique<NoticeRouter>();
    std::thread poster([&] {
        while (NoticeRouter::PostToUiThread([&ran] { ran.fetch_add(1); })) posted.fetch_add(1);
    });
    while (posted.load() < 100) std::this_thread::yield();
    router.reset();
    poster.join();
    Drain();
    EXPECT_EQ(ran.load(), 0);
}

}  // namespace
}  // namespace korvin
