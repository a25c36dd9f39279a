// The worker's waits: what wakes it, and what it waits for.  With the
// manual clock stepping to each wait's deadline, an idle worker wakes on the
// calendar seconds only, a run on its samples and its time limit, a clock
// result on its end; a request ends a wait at once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "app/data/acq_settings.h"
#include "app/data/real_store.h"
#include "app/link/maintenance.h"
#include "app/link/messages.h"
#include "app/link/protocol.h"
#include "app/link/real_machine.h"
#include "tests/link/link_harness.h"

namespace sim = korvin::sim;
using Params = std::vector<std::uint32_t>;
using namespace std::chrono_literals;

namespace {

void SetSamples(std::vector<float> values) {
    sim::SampleModel model;
    model.sequence = std::move(values);
    sim::SetSampleModel(model);
}

void StartRun(int measIndex, int displayIndex, int timeLimit) {
    acqSettings.measIntervalIndex = measIndex;
    acqSettings.displayIntervalIndex = displayIndex;
    acqSettings.timeLimit = timeLimit;
    LinkRequests.realStart.store(1);
}

int Count(const std::vector<Notice>& n, std::uint32_t msg) {
    return static_cast<int>(LinkHarness::Params(n, msg).size());
}

// A connected harness whose waits step to their deadlines from now on.
struct DeadlineHarness : LinkHarness {
    DeadlineHarness() {
        Connect();
        LinkClockRef().StepToDeadlines(true);
    }
    std::int64_t Ms() { return Clock().NowMs(); }
};

}  // namespace

TEST(LinkWake, RequestFlagsAndWindowSlotsSignalTheWorker) {
    struct Row {
        const char* name;
        void (*act)();
        bool signals;
    };
    // clang-format off
    const Row rows[] = {
        {"a request set", [] { LinkRequests.stdDownload.store(1); }, true},
        {"a request set by exchange", [] { (void)LinkRequests.aveClear.exchange(1); }, true},
        {"a request cleared", [] { LinkRequests.realStop.store(0); }, false},
        {"a request taken", [] { (void)LinkRequests.connect.exchange(0); }, false},
        {"a request read", [] { (void)LinkRequests.timeSync.load(); }, false},
        {"the main window gone", [] { NotifyWindows[kSlotMain].store(0); }, true},
        {"a window registered", [] { NotifyWindows[kSlotGraph].store(0x3000); }, true},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WorkerWake().TakePending();
        row.act();
        EXPECT_EQ(WorkerWake().TakePending(), row.signals);
        EXPECT_FALSE(WorkerWake().TakePending());  // taken once
    }
    for (auto& slot : NotifyWindows) slot.store(0);
    ResetLinkWords();
    WorkerWake().TakePending();
}

TEST(LinkWake, SystemClockWaitEndsOnASignalOrAPassedDeadline) {
    LinkClock& clock = SystemLinkClock();
    WorkerWake().TakePending();
    // A deadline that has passed returns at once and takes a signal given
    // before, so the next wait is not cut short by it.
    LinkRequests.timeSync.store(1);
    clock.WaitUntil(AddMillis(clock.Now(), -1000), WorkerWake());
    EXPECT_FALSE(WorkerWake().TakePending());

    // A wait of an hour ends when another thread sets a request.
    auto waited = std::async(std::launch::async, [&clock] {
        clock.WaitUntil(AddMillis(clock.Now(), 3600 * 1000), WorkerWake());
    });
    std::this_thread::sleep_for(20ms);
    LinkRequests.realStart.store(1);
    EXPECT_EQ(waited.wait_for(60s), std::future_status::ready);
    ResetLinkWords();
}

namespace {

// A calendar an hour behind once a wait has begun.
std::atomic<bool> g_calendarSetBack{false};
std::chrono::system_clock::time_point CalendarSetBack() {
    const auto now = std::chrono::system_clock::now();
    return g_calendarSetBack.exchange(true) ? now - std::chrono::hours(1) : now;
}

}  // namespace

TEST(LinkWake, CalendarSetBackDuringAWaitDoesNotHoldTheWorker) {
    const std::unique_ptr<LinkClock> clock = MakeSystemLinkClock(&CalendarSetBack);
    WorkerWake().TakePending();
    const LinkTime deadline = AddMillis(clock->Now(), 200);
    g_calendarSetBack.store(false);
    auto waited = std::async(std::launch::async,
                             [&clock, deadline] { clock->WaitUntil(deadline, WorkerWake()); });
    // About 200 ms of steady time; an hour if the calendar's deadline held.
    EXPECT_EQ(waited.wait_for(60s), std::future_status::ready);
    if (waited.wait_for(0s) != std::future_status::ready) {
        LinkRequests.realStart.store(1);
        waited.wait();
    }
    ResetLinkWords();
}

TEST(LinkWait, IdleConnectedWorkerWakesOnTheSecondsOnly) {
    DeadlineHarness h;
    h.Take();
    // Connected, nothing requested: every wait ends on a whole second with
    // its clock tick, the minute flag where the minute turns.
    const int waits = h.LinkClockRef().Waits();
    for (int i = 0; i < 120; ++i) {
        h.Cycle();
        const LinkTime now = h.LinkClockRef().Now();
        ASSERT_EQ(now.millis, 0) << i;
        const auto n = h.Take();
        ASSERT_EQ(LinkHarness::Msgs(n), (Params{UWM_CLOCK})) << i;
        EXPECT_EQ(n[0].wparam, now.seconds % 60 == 0 ? 1u : 0u) << i;
    }
    EXPECT_EQ(h.LinkClockRef().Waits() - waits, 120);
    EXPECT_TRUE(sim::RequestLog().empty());
}

TEST(LinkWait, RunsWakeForTheirSamplesAndKeepTheRate) {
    struct Row {
        int measIndex, displayIndex;
        int expectRecords, expectDataPosts;
    };
    // 10 s of running: as many records and UWM_REAL_DATA as with a 10 ms
    // cycle, with one wait per sample and per clock second at most.
    const Row rows[] = {
        {1, 3, 100, 10},
        {3, 3, 10, 10},
        {0, 1, 200, 100},
        {4, 1, 2, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.measIndex * 10 + row.displayIndex);
        DeadlineHarness h;
        SetSamples({100.0f});
        StartRun(row.measIndex, row.displayIndex, 0);
        h.Cycle(2);
        ASSERT_EQ(LinkStatus.realState.load(), RealState::Running);
        h.Take();
        const int waits = h.LinkClockRef().Waits();
        h.RunForMs(10000);
        EXPECT_EQ(RecordCount(0), row.expectRecords);
        EXPECT_EQ(Count(h.Take(), UWM_REAL_DATA), row.expectDataPosts);
        EXPECT_LE(h.LinkClockRef().Waits() - waits, row.expectRecords + 10 + 1);

        // A stop is acted on at once, without the clock moving.
        const std::int64_t before = h.Ms();
        LinkRequests.realStop.store(1);
        h.Cycle(2);
        EXPECT_EQ(h.Ms(), before);
        EXPECT_EQ(LinkHarness::Params(h.Take(), UWM_REAL_STATE),
                  (Params{kRealStopping, kRealReady}));
        EXPECT_LE(h.LinkClockRef().LongestStandstill(), 8);
    }
}

TEST(LinkWait, TimeLimitWakesTheWorkerBetweenSlowSamples) {
    DeadlineHarness h;
    SetSamples({100.0f});
    // Align the run to a whole second; 5 s samples and a 2 s limit, counted
    // from the start until a sample reaches the trigger: TimeUp at the first
    // second more than 2 s after the start, 3 s in, before any sample.
    h.Clock().AdvanceMs((1000 - h.Ms() % 1000) % 1000);
    const std::int64_t start = h.Ms();
    StartRun(4, 1, 2);
    ASSERT_TRUE(h.CycleUntil([] { return LinkStatus.realState.load() == RealState::TimeUp; }, 50));
    EXPECT_EQ(h.Ms() - start, 3000);
    EXPECT_EQ(RecordCount(0), 0);
    h.Cycle();
    EXPECT_EQ(LinkStatus.realState.load(), RealState::Ready);
    EXPECT_FALSE(sim::State().streaming);
}

TEST(LinkWait, ClockResultShowsForItsTimeAndRequestsAreServedAtOnce) {
    DeadlineHarness h;
    h.Take();
    const std::int64_t sent = h.Ms();
    LinkRequests.timeSync.store(1);
    h.Cycle(2);
    EXPECT_EQ(h.Ms(), sent);
    EXPECT_EQ(LinkHarness::Params(h.Take(), UWM_TIME_SYNC), (Params{kSyncSending, kSyncDone}));
    h.RunForMs(kSyncShowMs - 1);
    EXPECT_TRUE(LinkHarness::Params(h.Take(), UWM_TIME_SYNC).empty());
    EXPECT_GT(LinkStatus.syncCountdown.load(), 0);
    h.Cycle();
    EXPECT_EQ(h.Ms(), sent + kSyncShowMs);
    EXPECT_EQ(LinkHarness::Params(h.Take(), UWM_TIME_SYNC), (Params{kSyncIdle}));
    EXPECT_EQ(LinkStatus.syncCountdown.load(), 0);

    // A download and a clear, each served in the moment it is asked for.
    LinkRequests.stdDownload.store(1);
    LinkRequests.aveClear.store(1);
    h.Cycle(3);
    EXPECT_EQ(h.Ms(), sent + kSyncShowMs);
    const auto n = h.Take();
    EXPECT_EQ(LinkHarness::Params(n, UWM_STD_STATE),
              (Params{kMemStarting, kMemReading, kMemOffline}));
    EXPECT_EQ(Count(n, UWM_MEM_CLEARED), 1);
    // The memory machine goes back to Ready one former cycle later.
    h.Cycle();
    EXPECT_EQ(h.Ms(), sent + kSyncShowMs + kCycleMs);
    EXPECT_EQ(LinkHarness::Params(h.Take(), UWM_STD_STATE), (Params{kMemReady}));
}

TEST(LinkWait, CalendarClockSetBackKeepsWhatWasLeftOfTheClockResult) {
    struct Row {
        bool toDeadlines;
        int lateByAtMostMs;  // the step after the change may come that late
    };
    for (const Row& row : {Row{false, 0}, Row{true, 1000}}) {
        SCOPED_TRACE(row.toDeadlines ? "to deadlines" : "10 ms waits");
        LinkHarness h;
        h.Connect();
        h.LinkClockRef().StepToDeadlines(row.toDeadlines);
        LinkRequests.timeSync.store(1);
        h.Cycle(2);
        h.Take();
        h.RunForMs(2000);
        // An hour back: the result shows for the 3 s it had left (give or
        // take the step in which the change is seen), not for an hour more.
        h.LinkClockRef().ShiftCalendarMs(-3600 * 1000);
        h.RunForMs(kSyncShowMs - 2000 - 2 * kCycleMs);
        EXPECT_TRUE(LinkHarness::Params(h.Take(), UWM_TIME_SYNC).empty());
        h.RunForMs(2 * kCycleMs + row.lateByAtMostMs);
        EXPECT_EQ(LinkHarness::Params(h.Take(), UWM_TIME_SYNC), (Params{kSyncIdle}));
    }
}

TEST(LinkWait, FailingStopIsRetriedOnItsTimer) {
    DeadlineHarness h;
    SetSamples({100.0f});
    StartRun(1, 3, 0);
    h.RunForMs(500);
    sim::FailRequest(REQ_RT_STOP, 0);
    LinkRequests.realStop.store(1);
    const int waits = h.LinkClockRef().Waits();
    h.RunForMs(kStopAttempts * kStopRetryMs);
    int stops = 0;
    for (const auto& r : sim::RequestLog()) stops += r.request == REQ_RT_STOP ? 1 : 0;
    EXPECT_EQ(stops, kStopAttempts);
    EXPECT_EQ(LinkStatus.realState.load(), RealState::Ready);
    EXPECT_EQ(LinkHarness::Params(h.Take(), UWM_COMM_ERROR), (Params{kFailSend}));
    // The retries and the clock seconds, not a 10 ms pace.
    EXPECT_LE(h.LinkClockRef().Waits() - waits, 2 * kStopAttempts + 10);
    sim::ClearFaults();
}
