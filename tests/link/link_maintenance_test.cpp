// Clock synchronisation and memory clearing against the simulated
// instrument.
#include <gtest/gtest.h>

#include "app/link/maintenance.h"
#include "app/link/messages.h"
#include "app/link/protocol.h"
#include "tests/link/link_harness.h"

namespace sim = korvin::sim;
using Params = std::vector<std::uint32_t>;

namespace {

// Returns the payloads in the order sent. Connect clears the log, so after it the size counts the
// clock requests of the test alone.
std::vector<std::vector<std::uint8_t>> ClockRequests() {
    std::vector<std::vector<std::uint8_t>> out;
    for (const auto& r : sim::RequestLog()) {
        if (r.request == REQ_SET_CLOCK) out.push_back(r.data);
    }
    return out;
}

}  // namespace

TEST(LinkClockSync, SendsLocalTimeAsBcdAndShowsTheResult) {
    LinkHarness h;
    h.Connect();
    // Move the worker's clock to 31 December 2006, 23:59:58 local (UTC here)
    // by running it from an epoch just before.
    const std::int64_t target = LocalTime(2006, 12, 31, 23, 59, 58);
    // Its manual clock starts at 0, so Now() gives exactly the target until something waits on it.
    SimLinkClock clock(std::make_shared<sim::ManualClock>(0), target);
    ASSERT_EQ(clock.Now().seconds, target);
    // The harness is not cycled after this, so its worker cannot overwrite the time before the
    // machine reads it.
    LinkStatus.now.store(target);
    // The Sending step takes LinkStatus.now of its own cycle, so drive the
    // clock machine alone on that time.
    RecordingSink sink;
    LinkContext ctx{clock, sink};
    SyncMachine machine;
    LinkRequests.timeSync.store(1);
    // The first step takes the request and enters Sending; the second sends the time and settles
    // the result.
    machine.Step(ctx);
    machine.Step(ctx);
    // Each byte holds two decimal digits, one per half: month 12 goes out as 0x12, not 0x0C. The
    // year is sent as its last two digits, so 2006 becomes 0x06.
    EXPECT_EQ(ClockRequests(),
              (std::vector<std::vector<std::uint8_t>>{{0x06, 0x12, 0x31, 0x23, 0x59, 0x58}}));
    EXPECT_EQ(sim::InstrumentClock(), (sim::DateTime{2006, 12, 31, 23, 59, 58}));
    EXPECT_EQ(LinkStatus.syncState.load(), SyncState::Done);
}

// Follows one synchronisation through sending, result and idle, then a second one requested while
// the first result is still shown. The request flag stays raised until the machine is idle again,
// so the press is delayed, not lost.
TEST(LinkClockSync, ThreePostsAndASecondRequestWaitsForIdle) {
    struct Row {
        const char* name;
        bool fail;
        std::uint32_t result;
    };
    const Row rows[] = {
        {"done", false, kSyncDone},
        {"failed", true, kSyncFailed},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LinkHarness h;
        h.Connect();
        // Just one request is made to fail, so the second synchronisation ends in kSyncDone in
        // both rows.
        if (row.fail) sim::FailRequest(REQ_SET_CLOCK, 1);
        LinkRequests.timeSync.store(1);
        h.Cycle(2);
        EXPECT_EQ(LinkHarness::Params(h.Take(), UWM_TIME_SYNC), (Params{kSyncSending, row.result}));
        // Pressed again while the result shows: served only after Idle.
        LinkRequests.timeSync.store(1);
        // The result stays for kSyncShowCycles cycles: all but the last pass without a notice, and
        // the last one posts kSyncIdle.
        h.Cycle(kSyncShowCycles - 1);
        EXPECT_TRUE(LinkHarness::Params(h.Take(), UWM_TIME_SYNC).empty());
        // This also holds in the failed row, because the simulator logs the request it refuses.
        EXPECT_EQ(ClockRequests().size(), 1u);
        h.Cycle();
        EXPECT_EQ(LinkHarness::Params(h.Take(), UWM_TIME_SYNC), (Params{kSyncIdle}));
        h.Cycle(2);
        EXPECT_EQ(LinkHarness::Params(h.Take(), UWM_TIME_SYNC), (Params{kSyncSending, kSyncDone}));
        EXPECT_EQ(ClockRequests().size(), 2u);
        // A failure is a state, never a failure message.
        EXPECT_TRUE(LinkHarness::Params(h.Take(), UWM_COMM_ERROR).empty());
    }
}

TEST(LinkClockSync, WithoutInstrumentTheStateIsFailed) {
    LinkHarness h;
    // Set after the harness is built, since its constructor resets the simulator.
    sim::SetPresent(false);
    h.Cycle(4);
    // Drops whatever the cycles without an instrument posted, so the check for error notices below
    // covers the synchronisation alone.
    h.Take();
    LinkRequests.timeSync.store(1);
    h.Cycle(2);
    const auto n = h.Take();
    EXPECT_EQ(LinkHarness::Params(n, UWM_TIME_SYNC), (Params{kSyncSending, kSyncFailed}));
    EXPECT_TRUE(LinkHarness::Params(n, UWM_COMM_ERROR).empty());
}

// Each pass builds a new harness, so the second memory is cleared from a fresh simulator and not
// from what the first pass left.
TEST(LinkClear, ClearsEachMemory) {
    for (int selector : {kSelectStdMemory, kSelectAveMemory}) {
        SCOPED_TRACE(selector);
        LinkHarness h;
        h.Connect();
        const bool standard = selector == kSelectStdMemory;
        (standard ? LinkRequests.stdClear : LinkRequests.aveClear).store(1);
        h.Cycle();
        const auto n = h.Take();
        EXPECT_EQ(LinkHarness::Msgs(n), (Params{UWM_MEM_CLEARED}));
        const auto log = sim::RequestLog();
        // One clear makes four logged requests: the memory is selected at index 0 and cleared at
        // index 2. The order matters, as the clear request acts on the selected memory.
        ASSERT_EQ(log.size(), 4u);
        EXPECT_EQ(log[0].request, REQ_SELECT_MEMORY);
        EXPECT_EQ(log[0].data, (std::vector<std::uint8_t>{static_cast<std::uint8_t>(selector)}));
        EXPECT_EQ(log[2].request, REQ_CLEAR_MEMORY);
        EXPECT_EQ((standard ? LinkStatus.stdCount : LinkStatus.aveCount).load(), 0);
        EXPECT_EQ((standard ? LinkStatus.stdHasData : LinkStatus.aveHasData).load(), 0);
        // The other memory is untouched.
        EXPECT_EQ((standard ? LinkStatus.aveCount : LinkStatus.stdCount).load(), standard ? 4 : 3);
        EXPECT_EQ(standard ? sim::StandardMemory().size() : sim::AverageMemory().size(), 0u);
    }
}

// The flags are raised in the opposite order, average first, so the order seen comes from the
// worker and not from the test.
TEST(LinkClear, BothClearsInOneCycleStandardFirst) {
    LinkHarness h;
    h.Connect();
    LinkRequests.aveClear.store(1);
    LinkRequests.stdClear.store(1);
    h.Cycle();
    EXPECT_EQ(LinkHarness::Msgs(h.Take()), (Params{UWM_MEM_CLEARED, UWM_MEM_CLEARED}));
    const auto log = sim::RequestLog();
    ASSERT_EQ(log.size(), 8u);
    // The two notices look alike, so the order shows only in the log: at four requests per clear,
    // the selections stand at 0 and 4, with selector 1 for standard and 2 for average.
    EXPECT_EQ(log[0].data, (std::vector<std::uint8_t>{1}));
    EXPECT_EQ(log[4].data, (std::vector<std::uint8_t>{2}));
}
