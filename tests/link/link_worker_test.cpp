// The worker's own lifecycle on one thread: it waits for the main window,
// initialises the shared words, and ends at the end of the cycle in which
// the main window's slot is cleared, freeing the live blocks.
#include <gtest/gtest.h>

#include "app/data/real_store.h"
#include "app/link/comm_worker.h"
#include "app/link/messages.h"
#include "tests/link/link_harness.h"

namespace {

// A clock whose waits play the main window: it fills slot 0 during the
// given wait and clears it again during a later one.  Every wait is 10 ms.
class ScriptedClock : public LinkClock {
public:
    ScriptedClock(int openAt, int closeAt) : openAt_(openAt), closeAt_(closeAt) {}
    LinkTime Now() override { return {kEpoch + ms_ / 1000, static_cast<int>(ms_ % 1000)}; }
    void WaitUntil(const LinkTime&, LinkWake& wake) override {
        ms_ += 10;
        ++waits_;
        // Before the main window is there, or a cycle's.
        waitsOf_[NotifyWindows[kSlotMain].load() == 0 ? 0 : 1]++;
        if (waits_ == openAt_) NotifyWindows[kSlotMain].store(kMainWindow);
        if (waits_ == closeAt_) NotifyWindows[kSlotMain].store(0);
        if (waits_ == openAt_ + 1) AddBlock(0, 100, 100, 0, 0, 0);
        wake.TakePending();
    }
    int WaitSleeps() const { return waitsOf_[0]; }
    int CycleWaits() const { return waitsOf_[1]; }

private:
    int openAt_, closeAt_;
    int waits_ = 0;
    int waitsOf_[2] = {0, 0};
    std::int64_t ms_ = 0;
};

}  // namespace

TEST(LinkWorker, WaitsForTheMainWindowAndEndsWithItsSlot) {
    korvin::sim::SetPresent(false);
    for (auto& slot : NotifyWindows) slot.store(0);
    // Three waits for the window, then cycles; the slot is cleared during
    // the wait of the fifth cycle, which still completes.
    ScriptedClock clock(3, 3 + 5);
    RecordingSink sink;
    LinkRequests.realStart.store(1);  // stale requests are dropped at start
    EXPECT_EQ(CommWorkerProc(clock, sink), 0);
    EXPECT_EQ(workerRunning.load(), 0);
    EXPECT_EQ(clock.WaitSleeps(), 3);
    EXPECT_EQ(clock.CycleWaits(), 5);
    EXPECT_EQ(BlockCount(), 0);
    EXPECT_EQ(LinkRequests.realStart.load(), 0);
    // No instrument: Idle -> Requested -> Probing -> Closing -> Idle, then
    // nothing; the first notice comes only after the window is there.
    EXPECT_EQ(LinkHarness::Params(sink.Take(), UWM_CONNECTION),
              (std::vector<std::uint32_t>{0, 0, 0, 0}));
    korvin::sim::SetPresent(true);
}

TEST(LinkWorker, InitialiseStartsFromTheResetWordsAndAsksToConnect) {
    // Everything as a previous run could have left it.
    LinkRequests.timeSync.store(1);
    LinkRequests.aveClear.store(1);
    LinkStatus.deviceOpen.store(1);
    LinkStatus.connState.store(ConnState::Handshake);
    LinkStatus.realState.store(RealState::Running);
    LinkStatus.syncState.store(SyncState::Failed);
    LinkStatus.syncCountdown.store(3);
    LinkStatus.stdCount.store(12);
    LinkStatus.lowBattery.store(1);
    ShownStates.connection.store(1);
    ShownStates.aveState.store(MemState::Reading);
    ShownStates.event.store(5);

    korvin::sim::SetPresent(false);
    ScriptedClock clock(0, 0);
    RecordingSink sink;
    CommWorker worker(clock, sink);
    worker.Initialise();
    korvin::sim::SetPresent(true);

    EXPECT_EQ(LinkRequests.connect.load(), 1);
    EXPECT_EQ(LinkRequests.timeSync.load(), 0);
    EXPECT_EQ(LinkRequests.aveClear.load(), 0);
    EXPECT_EQ(LinkStatus.deviceOpen.load(), 0);
    EXPECT_EQ(LinkStatus.connState.load(), ConnState::Idle);
    EXPECT_EQ(LinkStatus.realState.load(), RealState::Offline);
    EXPECT_EQ(LinkStatus.syncState.load(), SyncState::Idle);
    EXPECT_EQ(LinkStatus.syncCountdown.load(), -1);
    EXPECT_EQ(LinkStatus.stdCount.load(), 0);
    EXPECT_EQ(LinkStatus.lowBattery.load(), 0);
    EXPECT_EQ(LinkStatus.now.load(), kEpoch);
    EXPECT_EQ(LinkStatus.lastSecond.load(), kEpoch);
    EXPECT_EQ(LinkStatus.lastMinute.load(), kEpoch);
    EXPECT_EQ(ShownStates.connection.load(), 0);
    EXPECT_EQ(ShownStates.aveState.load(), MemState::Offline);
    EXPECT_EQ(ShownStates.event.load(), 0);
    EXPECT_TRUE(sink.Take().empty());
    ResetLinkWords();
}
