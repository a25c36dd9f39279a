// A live run while the operator works in the window: an older block deleted
// while the worker waits for a sample or as the run ends, and the
// display-refresh index changed during the run.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "app/data/acq_settings.h"
#include "app/data/real_store.h"
#include "app/data/store_lock.h"
#include "app/link/intervals.h"
#include "app/link/messages.h"
#include "tests/link/link_harness.h"
#include "usblib/korvinusb_internal.h"

namespace sim = korvin::sim;

namespace {

// Runs once, on the UI side as it were, while the next pipe read waits.
std::function<void()> duringNextRead;

// Runs once, on the UI side as it were, when the worker next lets go of the
// store lock.
std::function<void()> afterNextHold;

void RunAfterNextHold() {
    if (afterNextHold) {
        auto hook = std::move(afterNextHold);
        afterNextHold = nullptr;
        hook();
    }
}

// Runs once, on the UI side as it were, as the next pipe is opened.
std::function<void()> onNextPipeOpen;

KorvinHandle OpenWithHook(const char* path) {
    if (onNextPipeOpen && std::strstr(path, "PIPE") != nullptr) {
        auto hook = std::move(onNextPipeOpen);
        onNextPipeOpen = nullptr;
        hook();
    }
    return korvin_sim_port()->open(path);
}

// The hook is moved out and the variable cleared before the call, so it runs once even if it
// causes another read. It finishes before the simulator's read starts, which places its changes
// between the worker's decision to read and the arrival of the data.
int ReadWithHook(KorvinHandle h, void* buf, std::uint32_t len, std::uint32_t* got) {
    if (duringNextRead) {
        auto hook = std::move(duringNextRead);
        duringNextRead = nullptr;
        hook();
    }
    return korvin_sim_port()->read(h, buf, len, got);
}

class LinkLiveBlock : public ::testing::Test {
protected:
    void SetUp() override {
        port_ = *korvin_sim_port();
        port_.read = &ReadWithHook;
        port_.open = &OpenWithHook;
        korvinusb::InstallPort(&port_);
        duringNextRead = nullptr;
        afterNextHold = nullptr;
        onNextPipeOpen = nullptr;
        SetStoreReleaseHook(&RunAfterNextHold);
        harness_ = std::make_unique<LinkHarness>();
        harness_->Connect();
    }
    void TearDown() override {
        harness_.reset();
        SetStoreReleaseHook(nullptr);
        afterNextHold = nullptr;
        duringNextRead = nullptr;
        onNextPipeOpen = nullptr;
        korvinusb::InstallPort(korvin_sim_port());
    }
    LinkHarness& h() { return *harness_; }

    void StartRun(int measIndex, int displayIndex) {
        // The settings are written before the request is raised, so the cycle that serves it finds
        // them complete.
        acqSettings.measIntervalIndex = measIndex;
        acqSettings.displayIntervalIndex = displayIndex;
        acqSettings.timeLimit = 0;
        acqSettings.triggerLevel.FromRaw(0.0f, 0);
        LinkRequests.realStart.store(1);
        h().Cycle(2);
        ASSERT_EQ(LinkStatus.realState.load(), RealState::Running);
        h().Take();
    }

    KorvinDriverPort port_{};
    std::unique_ptr<LinkHarness> harness_;
};

}  // namespace

// The finished block has index 0 and the live one index 1. Deleting block 0 in mid-read moves the
// live block down to 0, so an index remembered from before the read would be out of date when the
// sample is stored.
TEST_F(LinkLiveBlock, OlderBlockDeletedDuringTheReadLeavesTheSampleInTheLiveBlock) {
    currentSetting.store(0);
    ResetAcqDefaults();
    const int old = AddBlock(0, 100, 100, 0, 0, 0);  // a finished earlier run
    AppendAndPublish(old, 7.0f);
    StartRun(1, 0);  // 100 ms readings, every reading shown
    ASSERT_EQ(BlockCount(), 2);

    duringNextRead = [] { DeleteBlock(0); };
    // The last block is the live one before and after the deletion: index 1 of two, then index 0
    // of one. Fifty cycles of 10 ms give 500 ms, room for several 100 ms readings.
    ASSERT_TRUE(h().CycleUntil([] { return RecordCount(BlockCount() - 1) > 0; }, 50));

    ASSERT_EQ(BlockCount(), 1);
    EXPECT_EQ(RecordCount(0), 1);
    EXPECT_EQ(PublishedCount(0), 1);
    const auto notices = h().Take();
    const auto blocks = LinkHarness::Params(notices, UWM_REAL_DATA);
    ASSERT_FALSE(blocks.empty());
    for (std::uint32_t b : blocks) EXPECT_EQ(b, 0u) << "a notice names the deleted index";
}

// The run's block is known by the id the hold that added it gives: an older
// block deleted right after the add must not leave the run without a block
// (its readings dropped) or recording into another block.
TEST_F(LinkLiveBlock, OlderBlockDeletedAsTheRunsBlockIsAddedLeavesTheRunItsBlock) {
    currentSetting.store(0);
    ResetAcqDefaults();
    const int old = AddBlock(0, 100, 100, 0, 0, 0);  // a finished earlier run
    AppendAndPublish(old, 7.0f);
    EndLiveRun(old);
    // The sample pipe opens just before the block is added: the delete
    // comes as that add lets go of the store lock.
    onNextPipeOpen = [] { afterNextHold = [] { DeleteBlock(0); }; };
    StartRun(1, 0);  // 100 ms readings, every reading shown
    EXPECT_FALSE(onNextPipeOpen) << "the run opened no pipe";
    EXPECT_FALSE(afterNextHold) << "the run's start did not use the store after the pipe";
    ASSERT_EQ(BlockCount(), 1);
    ASSERT_EQ(IsLive(0), 1);
    EXPECT_TRUE(h().CycleUntil([] { return RecordCount(0) >= 3; }, 100))
        << "the run's readings went into no block";
    EXPECT_EQ(PublishedCount(0), RecordCount(0));
}

// The run's end finds its block by id, ends it and counts its records: a
// delete of an older block after the look-up must neither leave the run's
// block live (Save and Clear stay disabled for a live block) nor end
// another.
TEST_F(LinkLiveBlock, OlderBlockDeletedAsTheRunEndsLeavesTheRunsBlockEnded) {
    currentSetting.store(0);
    ResetAcqDefaults();
    const int old = AddBlock(0, 100, 100, 0, 0, 0);  // a finished earlier run
    AppendAndPublish(old, 7.0f);
    EndLiveRun(old);
    StartRun(1, 0);  // 100 ms readings, every reading shown
    ASSERT_EQ(BlockCount(), 2);
    ASSERT_TRUE(h().CycleUntil([] { return RecordCount(1) >= 3; }, 100));

    LinkRequests.realStop.store(1);
    ASSERT_TRUE(
        h().CycleUntil([] { return LinkStatus.realState.load() == RealState::Stopping; }, 10));
    // The stop step is the next cycle's only use of the store.
    afterNextHold = [] { DeleteBlock(0); };
    ASSERT_TRUE(h().CycleUntil([] { return LinkStatus.realState.load() == RealState::Ready; }, 10));

    EXPECT_FALSE(afterNextHold) << "the stop step did not use the store";
    ASSERT_EQ(BlockCount(), 1);
    EXPECT_EQ(IsLive(0), 0) << "the run's block is still live after its run ended";
    EXPECT_GE(RecordCount(0), 3);
}

TEST_F(LinkLiveBlock, DisplayRefreshIndexChangedDuringTheRunTakesEffect) {
    currentSetting.store(0);
    ResetAcqDefaults();
    StartRun(0, 0);  // 50 ms readings, every reading shown
    // Earlier notices are dropped first, then each cycle accounts for 10 ms, the clock's default
    // wait: 2000 ms makes 200 cycles. The result is the number of display notices in that span.
    const auto shownOver = [&](int ms) {
        h().Take();
        for (int t = 0; t < ms; t += 10) h().Cycle();
        return LinkHarness::Params(h().Take(), UWM_REAL_DATA).size();
    };
    const std::size_t fast = shownOver(2000);
    EXPECT_NEAR(static_cast<double>(fast), 2000.0 / kDisplayIntervalsMs[0], 2.0);

    const int slowIndex = static_cast<int>(kDisplayIntervalsMs.size()) - 1;
    // The field is a plain integer, so the atomic reference gives this store the form a change
    // from another thread needs while the run is active.
    std::atomic_ref<std::int32_t>(acqSettings.displayIntervalIndex).store(slowIndex);
    shownOver(kDisplayIntervalsMs[static_cast<std::size_t>(slowIndex)]);  // the old budget drains
    const int span = 4 * kDisplayIntervalsMs[static_cast<std::size_t>(slowIndex)];
    const std::size_t slow = shownOver(span);
    // Four full intervals should show four readings; the tolerance of one covers a refresh falling
    // just inside or outside the span.
    EXPECT_NEAR(static_cast<double>(slow), 4.0, 1.0);
}
