/*
 * Drives a communication worker by hand in tests: each cycle is a direct call, and simulated time
 * moves on when the worker waits. Construction joins simulator, store and worker to the same
 * manual clock, and destruction undoes this global wiring. Notices the worker posts gather in the
 * sink until a test takes them out. Link requests, link status and the notify windows are
 * process-wide, so only one harness should be alive at a time.
 */
#include "tests/link/link_harness.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/data/acq_settings.h"
#include "app/data/real_store.h"
#include "usblib/korvinusb.h"

namespace {
// The store takes a plain function for its time, which cannot carry an object, so the current
// harness's clock is reached through this pointer. Without a harness the time reads 0.
SimLinkClock* storeClock = nullptr;
std::int64_t StoreSeconds() {
    return storeClock != nullptr ? storeClock->Now().seconds : 0;
}
}  // namespace

void SimLinkClock::WaitUntil(const LinkTime& deadline, LinkWake& wake) {
    // Taken in both modes, so a signal given before a fixed-length wait is used up by that wait
    // and does not cut short a later one.
    const bool woken = wake.TakePending();
    ++waits_;
    std::int64_t ms = kCycleMs;
    if (toDeadlines_) ms = woken ? 0 : std::max<std::int64_t>(0, MillisBetween(Now(), deadline));
    // With the horizon at 1000 and the clock at 995, a 10 ms wait becomes 5 ms. At or past the
    // horizon the wait is 0 and counts towards the standstill.
    if (horizonMs_ >= 0) ms = std::min(ms, std::max<std::int64_t>(0, horizonMs_ - clock_->NowMs()));
    standstill_ = ms == 0 ? standstill_ + 1 : 0;
    longestStandstill_ = std::max(longestStandstill_, standstill_);
    clock_->AdvanceMs(ms);
}

bool RecordingSink::Post(WindowHandle window, std::uint32_t msg, std::uint32_t wparam,
                         std::int32_t lparam) {
    std::lock_guard<std::mutex> lock(mutex_);
    notices_.push_back({window, msg, wparam, lparam});
    return true;
}

std::vector<Notice> RecordingSink::Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Notice> out;
    // Swapping under the lock empties the store in the same step, so a notice posted meanwhile
    // lands in this batch or the next, never in both.
    out.swap(notices_);
    return out;
}

std::size_t RecordingSink::Size() {
    std::lock_guard<std::mutex> lock(mutex_);
    return notices_.size();
}

LinkHarness::LinkHarness()
    : manual_(std::make_shared<korvin::sim::ManualClock>(0)), clock_(manual_, kEpoch) {
    ClosePipe();
    CloseDevice();
    korvin::sim::SetClock(manual_);
    korvin::sim::Reset();
    storeClock = &clock_;
    SetStoreClock(&StoreSeconds);
    InitDataStores(300);
    for (auto& slot : NotifyWindows) slot.store(0);
    NotifyWindows[kSlotMain].store(kMainWindow);
    worker_ = std::make_unique<CommWorker>(clock_, sink_);
    worker_->Initialise();
}

// The body runs before the members go, so the clock still exists while the store is detached from
// it. Among the members, worker_ is declared last and so destroyed first, before the clock and
// sink it was given.
LinkHarness::~LinkHarness() {
    ClosePipe();
    CloseDevice();
    FreeAllBlocks();
    for (auto& slot : NotifyWindows) slot.store(0);
    korvin::sim::ClearFaults();
    ResetLinkWords();
    SetStoreClock(nullptr);
    storeClock = nullptr;
    korvin::sim::SetClock(nullptr);
}

void LinkHarness::Cycle(int n) {
    for (int i = 0; i < n; ++i) worker_->RunCycle();
}

void LinkHarness::RunForMs(std::int64_t ms) {
    const std::int64_t end = manual_->NowMs() + ms;
    clock_.SetHorizonMs(end);
    while (manual_->NowMs() < end) {
        // The longest standstill is kept for the harness's whole life, not per call.
        worker_->RunCycle();
        // A worker that never lets its clock move would loop here for ever.
        if (clock_.LongestStandstill() > 1000) {
            ADD_FAILURE() << "the worker spins without waiting";
            break;
        }
    }
    clock_.SetHorizonMs(-1);
}

void LinkHarness::Connect() {
    // The request is served over several cycles, so the loop allows ten and stops early once the
    // device is open and the machine idle.
    LinkRequests.connect.store(1);
    for (int i = 0; i < 10; ++i) {
        Cycle();
        if (LinkStatus.connState.load() == ConnState::Idle && LinkStatus.deviceOpen.load() == 1)
            break;
    }
    // One more cycle lets the other machines see the open instrument.
    Cycle();
    ASSERT_EQ(LinkStatus.deviceOpen.load(), 1);
    // Tests can then count requests and notices from zero, without those of the connection.
    korvin::sim::ClearRequestLog();
    sink_.Take();
}

std::vector<Notice> LinkHarness::Take() {
    // This empties the sink for all windows; notices for other windows are dropped, not kept for a
    // later call.
    std::vector<Notice> all = sink_.Take();
    std::vector<Notice> main;
    for (const Notice& n : all) {
        if (n.window == kMainWindow) main.push_back(n);
    }
    return main;
}

std::vector<std::uint32_t> LinkHarness::Params(const std::vector<Notice>& notices,
                                               std::uint32_t msg) {
    std::vector<std::uint32_t> out;
    for (const Notice& n : notices) {
        if (n.msg == msg) out.push_back(n.wparam);
    }
    return out;
}

std::vector<std::uint32_t> LinkHarness::Msgs(const std::vector<Notice>& notices) {
    std::vector<std::uint32_t> out;
    for (const Notice& n : notices) out.push_back(n.msg);
    return out;
}

void LoadScenario(const char* text) {
    std::string error;
    // A failed assertion leaves only this function; the calling test goes on unless it checks for
    // the failure.
    ASSERT_TRUE(korvin::sim::LoadScenarioText(text, &error)) << error;
}
