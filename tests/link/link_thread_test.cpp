// The worker on its own thread at real time, with the test thread playing
// the windows: connect, a short run read while it grows, a download, and
// the end of the worker when the main window's slot is cleared.  Meant for
// the thread sanitizer as much as for the results.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "app/data/acq_settings.h"
#include "app/data/mem_images.h"
#include "app/data/real_store.h"
#include "app/data/store_lock.h"
#include "app/link/comm_worker.h"
#include "app/link/messages.h"
#include "tests/link/link_harness.h"

namespace sim = korvin::sim;
using namespace std::chrono_literals;

namespace {

// The limit is a hang watchdog only.
template <class Pred>
bool WaitFor(Pred pred, std::chrono::milliseconds limit = 30000ms) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// The system clock, counting the worker's waits: before the main window
// comes, each one follows a look at its slot that found it empty.
class CountingClock : public LinkClock {
public:
    LinkTime Now() override { return SystemLinkClock().Now(); }
    void WaitUntil(const LinkTime& deadline, LinkWake& wake) override {
        waits_.fetch_add(1);
        SystemLinkClock().WaitUntil(deadline, wake);
    }
    int Waits() const { return waits_.load(); }

private:
    std::atomic<int> waits_{0};
};

// The sample sequence the tests set: 100, 101, 102, the last repeating.
float SequenceValue(int k) {
    return 100.0f + static_cast<float>(std::min(k, 2));
}

bool Posted(const std::vector<Notice>& notices, std::uint32_t msg, std::uint32_t wparam) {
    for (const Notice& n : notices) {
        if (n.msg == msg && n.wparam == wparam) return true;
    }
    return false;
}

}  // namespace

TEST(LinkThread, RealTimeRunOnTheWorkerThread) {
    sim::SetClock(nullptr);
    sim::Reset();
    sim::SampleModel model;
    model.sequence = {100.0f, 101.0f, 102.0f};
    sim::SetSampleModel(model);
    InitDataStores(300);
    for (auto& slot : NotifyWindows) slot.store(0);

    RecordingSink sink;
    CountingClock clock;
    ASSERT_TRUE(StartCommWorker(sink, &clock));
    EXPECT_FALSE(StartCommWorker(sink));
    EXPECT_EQ(workerRunning.load(), 1);
    // The worker waits for the main window before it does anything: it has
    // looked at the empty slot and waited twice, and nothing came of it.
    ASSERT_TRUE(WaitFor([&] { return clock.Waits() >= 2; }));
    EXPECT_EQ(sink.Size(), 0u);
    EXPECT_TRUE(sim::RequestLog().empty());

    NotifyWindows[kSlotMain].store(kMainWindow);
    NotifyWindows[kSlotUsbMode].store(0x2000);
    ASSERT_TRUE(WaitFor([] { return LinkStatus.realState.load() == RealState::Ready; }));

    acqSettings.measIntervalIndex = 0;  // 50 ms
    acqSettings.displayIntervalIndex = 1;
    LinkRequests.realStart.store(1);
    ASSERT_TRUE(WaitFor([] { return LinkStatus.realState.load() == RealState::Running; }));
    // Read the growing block as a window paints it, until it has grown
    // past the sequence's end: never shrinking, each record the sample of
    // its number.
    constexpr int kGrown = 8;
    int seen = 0;
    bool inOrder = true;
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (seen < kGrown && std::chrono::steady_clock::now() < end) {
        {
            StoreLock lock;
            const int n = PublishedCount(0);
            EXPECT_GE(n, seen);
            for (int i = 0; i < n; ++i) inOrder = inOrder && RecordRaw(0, i) == SequenceValue(i);
            seen = n;
        }
        std::this_thread::yield();
    }
    EXPECT_TRUE(inOrder);
    ASSERT_GE(seen, kGrown) << "the run's block grows";
    LinkRequests.realStop.store(1);
    ASSERT_TRUE(WaitFor([] { return LinkStatus.realState.load() == RealState::Ready; }));
    {
        StoreLock lock;
        const int n = RecordCount(0);
        EXPECT_GE(n, seen);
        for (int i = 0; i < n; ++i) EXPECT_EQ(RecordRaw(0, i), SequenceValue(i)) << i;
    }

    LinkRequests.stdDownload.store(1);
    ASSERT_TRUE(WaitFor([] { return LinkStatus.stdState.load() == MemState::Offline; }));
    {
        StoreLock lock;
        EXPECT_EQ(StdBlockCount(), 3);
    }

    // Closing the main window ends the worker, which frees the live blocks.
    NotifyWindows[kSlotUsbMode].store(0);
    StopCommWorker();
    EXPECT_EQ(workerRunning.load(), 0);
    EXPECT_EQ(BlockCount(), 0);

    const auto notices = sink.Take();
    EXPECT_TRUE(Posted(notices, UWM_CONNECTION, kDeviceOpen));
    EXPECT_TRUE(Posted(notices, UWM_REAL_STATE, kRealRunning));
    EXPECT_TRUE(Posted(notices, UWM_REAL_STATE, kRealReady));
    EXPECT_TRUE(Posted(notices, UWM_STD_STATE, kMemOffline));
    EXPECT_TRUE(LinkHarness::Params(notices, UWM_COMM_ERROR).empty());
}

// A main window that opened and closed before the worker first looked at
// its slot leaves the worker as if no window had come: joining it at the
// program's end must still end it, with nothing opened and nothing made.
TEST(LinkThread, WorkerThatNeverSawTheMainWindowEndsAtTheJoin) {
    sim::SetClock(nullptr);
    sim::Reset();
    InitDataStores(300);
    for (auto& slot : NotifyWindows) slot.store(0);
    RecordingSink sink;
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        CountingClock clock;
        if (run == 2) {
            // Opened and closed before the worker's first look.  (Done
            // after the start, a worker that looked between the two stores
            // saw a window, rightly opened the instrument and told it.)
            NotifyWindows[kSlotMain].store(0x1000);
            NotifyWindows[kSlotMain].store(0);
        }
        ASSERT_TRUE(StartCommWorker(sink, &clock));
        if (run == 1) {
            ASSERT_TRUE(WaitFor([&] { return clock.Waits() >= 1; }));  // already waiting
        }
        JoinCommWorker();
        EXPECT_EQ(workerRunning.load(), 0);
    }
    EXPECT_TRUE(sink.Take().empty());
    EXPECT_TRUE(sim::RequestLog().empty());
}
