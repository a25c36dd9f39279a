// The real-time machine against the simulated instrument: runs, sampling
// rate, trigger and limits, stop and time-up, a lost instrument.
#include <gtest/gtest.h>

#include <cmath>

#include "app/data/acq_settings.h"
#include "app/data/meas_tables.h"
#include "app/data/real_store.h"
#include "app/link/intervals.h"
#include "app/link/messages.h"
#include "app/link/protocol.h"
#include "app/link/real_machine.h"
#include "app/link/run_limits.h"
#include "tests/link/link_harness.h"

namespace sim = korvin::sim;
using Params = std::vector<std::uint32_t>;

namespace {

void SetSamples(std::vector<float> values) {
    sim::SampleModel model;
    model.sequence = std::move(values);
    sim::SetSampleModel(model);
}

// Limits and trigger as raw figures in setting 0.
void SetLevels(float trigger, float upper, float lower) {
    acqSettings.triggerLevel.FromRaw(trigger, 0);
    acqSettings.upperLimit.FromRaw(upper, 0);
    acqSettings.lowerLimit.FromRaw(lower, 0);
}

// Requests a run and steps until it is Running (two cycles); the notices
// up to then are dropped.
void StartRun(LinkHarness& h, int measIndex, int displayIndex, int timeLimit = 0) {
    acqSettings.measIntervalIndex = measIndex;
    acqSettings.displayIntervalIndex = displayIndex;
    acqSettings.timeLimit = timeLimit;
    LinkRequests.realStart.store(1);
    h.Cycle(2);
    ASSERT_EQ(LinkStatus.realState.load(), RealState::Running);
    h.Take();
}

int Count(const std::vector<Notice>& n, std::uint32_t msg) {
    return static_cast<int>(LinkHarness::Params(n, msg).size());
}

}  // namespace

TEST(LinkRealtime, StartSequenceSendsTheRunParameters) {
    LinkHarness h;
    h.Connect();
    currentSetting.store(3);
    ResetAcqDefaults();
    acqSettings.analogScale.FromRaw(10.0f, 3);
    acqSettings.displayHold = 1500;
    acqSettings.measIntervalIndex = 2;
    acqSettings.displayIntervalIndex = 4;
    LinkRequests.realStart.store(1);
    h.Cycle();
    EXPECT_EQ(LinkStatus.realState.load(), RealState::Starting);
    h.Take();
    h.Cycle();

    const auto log = sim::RequestLog();
    ASSERT_EQ(log.size(), 7u);
    const std::vector<int> codes = {REQ_SET_SETTING,    REQ_GET_STATUS, REQ_SET_INTERVAL,
                                    REQ_SET_ANALOG_OUT, REQ_SET_HOLD,   REQ_RT_START_1,
                                    REQ_RT_START_2};
    for (std::size_t i = 0; i < codes.size(); ++i) EXPECT_EQ(log[i].request, codes[i]) << i;
    EXPECT_EQ(log[0].value, 3);
    EXPECT_EQ(log[2].data, (std::vector<std::uint8_t>{2}));
    EXPECT_EQ(log[3].data, (std::vector<std::uint8_t>{0x41, 0x20, 0x00, 0x00}));  // 10.0
    EXPECT_EQ(log[4].data, (std::vector<std::uint8_t>{0x00, 0x00, 0x05, 0xDC}));  // 1500
    EXPECT_TRUE(sim::State().streaming);

    const auto n = h.Take();
    EXPECT_EQ(LinkHarness::Msgs(n), (Params{UWM_REAL_DATA, UWM_REAL_STATE}));
    EXPECT_EQ(n[0].wparam, 0u);
    EXPECT_EQ(n[0].lparam, 0);
    ASSERT_EQ(BlockCount(), 1);
    EXPECT_EQ(BlockSetting(0), 3);
    EXPECT_EQ(MeasInterval(0), 500);
    EXPECT_EQ(DisplayInterval(0), 2000);

    // What the run works with is published for the windows, and stays when
    // the settings are reset for another setting (the main window's dial).
    currentSetting.store(0);
    ResetAcqDefaults();
    acqSettings.displayHold = 0;
    const RunLimits run = LastRunLimits();
    EXPECT_GT(run.run, 0u);
    EXPECT_EQ(run.setting, 3);
    EXPECT_EQ(run.displayHold, 1500);
    EXPECT_EQ(run.upper.Raw(), kMeasSettings[3].displayMax);
    EXPECT_NE(run.upper.Raw(), acqSettings.upperLimit.Raw());
}

TEST(LinkRealtime, RunRateFollowsTheMillisecondClock) {
    struct Row {
        int measIndex, displayIndex;
        int expectRecords, expectDataPosts;
    };
    // 10 s of Running cycles: one record per measurement interval, one
    // UWM_REAL_DATA per display interval.
    const Row rows[] = {
        {1, 3, 100, 10},
        {3, 3, 10, 10},
        {0, 1, 200, 100},
        {3, 1, 10, 10},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.measIndex * 10 + row.displayIndex);
        LinkHarness h;
        SetSamples({100.0f});
        h.Connect();
        StartRun(h, row.measIndex, row.displayIndex);
        h.Cycle(1000);
        const auto running = h.Take();
        EXPECT_EQ(RecordCount(0), row.expectRecords);
        EXPECT_EQ(PublishedCount(0), row.expectRecords);
        EXPECT_EQ(Count(running, UWM_REAL_DATA), row.expectDataPosts);

        LinkRequests.realStop.store(1);
        h.Cycle(2);
        const auto stop = h.Take();
        EXPECT_EQ(LinkHarness::Msgs(stop), (Params{UWM_REAL_STATE, UWM_REAL_DATA, UWM_REAL_STATE}));
        EXPECT_EQ(LinkHarness::Params(stop, UWM_REAL_STATE), (Params{kRealStopping, kRealReady}));
        EXPECT_EQ(stop[1].lparam, row.expectRecords);
        EXPECT_FALSE(sim::State().streaming);
        EXPECT_EQ(RecordCount(0), row.expectRecords);
    }
}

TEST(LinkRealtime, UnevenCyclesKeepTheRateWithOneSamplePerCycle) {
    struct Row {
        const char* name;
        int measIndex;
        int lateMs;   // added to every 10 ms cycle
        int stallMs;  // one cycle this much slower, halfway through
    };
    // However long the cycles take, the budget keeps what is left over an
    // interval: after T ms of running there are T / interval records.  A
    // slow cycle is made up for one sample per cycle, never several at once.
    const Row rows[] = {
        {"13 ms cycles, 50 ms interval", 0, 3, 0},
        {"17 ms cycles, 100 ms interval", 1, 7, 0},
        {"11 ms cycles, 50 ms interval, a 500 ms stall", 0, 1, 500},
        {"10 ms cycles, 1000 ms interval, a 2500 ms stall", 3, 0, 2500},
    };
    constexpr int kCycles = 2000;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LinkHarness h;
        SetSamples({100.0f});
        h.Connect();
        StartRun(h, row.measIndex, 7);
        const std::int64_t mark = h.Clock().NowMs();
        for (int i = 0; i < kCycles; ++i) {
            const bool stall = row.stallMs > 0 && i == kCycles / 2;
            const int before = RecordCount(0);
            h.Clock().AdvanceMs(stall ? row.stallMs : row.lateMs);
            h.Cycle();
            ASSERT_LE(RecordCount(0) - before, 1) << "cycle " << i;
            if (stall) {
                ASSERT_EQ(RecordCount(0) - before, 1);
            }
        }
        const std::int64_t elapsed = h.Clock().NowMs() - mark;
        EXPECT_EQ(RecordCount(0),
                  elapsed / kMeasIntervalsMs[static_cast<std::size_t>(row.measIndex)]);
        EXPECT_TRUE(LinkHarness::Params(h.Take(), UWM_COMM_ERROR).empty());
    }
}

TEST(LinkRealtime, TriggerAndLimitEvents) {
    struct Row {
        const char* name;
        float trigger, upper, lower;
        std::vector<float> samples;
        Params events;  // UWM_REAL_EVENT posts over six 100 ms samples
        int records;
    };
    const Row rows[] = {
        {"above upper, then back", 0, 100, 0, {10, 10, 500, 10}, {kEventAboveUpper, 0}, 6},
        {"equal to upper sets nothing", 0, 100, 0, {100}, {}, 6},
        {"below lower", 0, 1000, 50, {60, 10, 60}, {kEventBelowLower, 0}, 6},
        {"equal to lower sets nothing", 0, 1000, 50, {50}, {}, 6},
        {"equal to trigger records", 20, 1000, 0, {20}, {}, 6},
        {"trigger reached on the third sample",
         20,
         1000,
         0,
         {5, 5, 25},
         {kEventNotRecording, 0},
         4},
        {"trigger never reached", 1e6f, 1e7f, 0, {5}, {kEventNotRecording}, 0},
        {"NaN does not reach the trigger", 0, 100, 50, {NAN, 60}, {kEventNotRecording, 0}, 5},
        {"NaN sets no limit bit", 0, 100, 50, {10, NAN, 60}, {kEventBelowLower, 0}, 6},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LinkHarness h;
        SetSamples(row.samples);
        h.Connect();
        SetLevels(row.trigger, row.upper, row.lower);
        StartRun(h, 1, 1);
        h.Cycle(60);
        EXPECT_EQ(LinkHarness::Params(h.Take(), UWM_REAL_EVENT), row.events);
        EXPECT_EQ(RecordCount(0), row.records);
    }
}

TEST(LinkRealtime, TimeLimitEndsTheRunAfterThatCyclesSample) {
    LinkHarness h;
    SetSamples({100.0f});
    h.Connect();
    // Let the run's first Running cycle fall on a whole second, so that the
    // samples are due on whole seconds as well.
    const std::int64_t t = h.Clock().NowMs();
    h.Clock().AdvanceMs((1000 - (t + 20) % 1000) % 1000);
    StartRun(h, 3, 3, 10);
    ASSERT_EQ(h.LinkClockRef().Now().millis, 0);

    // Trigger reached with the first sample, 1 s in; the limit counts from
    // there, so TimeUp comes with the sample 12 s in.
    ASSERT_TRUE(h.CycleUntil([] { return LinkStatus.realState.load() != RealState::Running; }));
    EXPECT_EQ(LinkStatus.realState.load(), RealState::TimeUp);
    EXPECT_EQ(RecordCount(0), 12);
    h.Take();
    h.Cycle();
    const auto n = h.Take();
    EXPECT_EQ(LinkHarness::Msgs(n), (Params{UWM_REAL_DATA, UWM_REAL_STATE}));
    EXPECT_EQ(n[0].lparam, 12);
    EXPECT_EQ(LinkStatus.realState.load(), RealState::Ready);
    EXPECT_FALSE(sim::State().streaming);
}

TEST(LinkRealtime, StopInReadyGoesOfflineAndBack) {
    LinkHarness h;
    h.Connect();
    LinkRequests.realStop.store(1);
    h.Cycle(2);
    EXPECT_EQ(LinkHarness::Params(h.Take(), UWM_REAL_STATE), (Params{kRealOffline, kRealReady}));
    EXPECT_TRUE(sim::RequestLog().empty());
}

TEST(LinkRealtime, StartAskedForAsTheInstrumentWentIsVoid) {
    LinkHarness h;
    h.Connect();
    sim::SetPresent(false);
    LinkRequests.connect.store(1);
    h.Cycle(4);
    ASSERT_EQ(LinkStatus.realState.load(), RealState::Offline);
    // START pressed as the window still showed the link ready.
    LinkRequests.realStart.store(1);
    h.Cycle(2);
    sim::SetPresent(true);
    h.Connect();
    h.Cycle(4);
    EXPECT_EQ(LinkStatus.realState.load(), RealState::Ready);
    EXPECT_FALSE(sim::State().streaming);
    EXPECT_EQ(BlockCount(), 0);
}

TEST(LinkRealtime, StopWhileStartingSkipsTheStartSequence) {
    LinkHarness h;
    h.Connect();
    LinkRequests.realStart.store(1);
    h.Cycle();
    LinkRequests.realStop.store(1);
    h.Cycle(2);
    EXPECT_EQ(LinkHarness::Params(h.Take(), UWM_REAL_STATE),
              (Params{kRealStarting, kRealStopping, kRealReady}));
    const auto log = sim::RequestLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].request, REQ_RT_STOP);
    EXPECT_EQ(BlockCount(), 0);
}

TEST(LinkRealtime, PulledCableEndsTheRunKeepingItsRecords) {
    LinkHarness h;
    SetSamples({100.0f});
    h.Connect();
    StartRun(h, 1, 3);
    h.Cycle(100);
    const int before = RecordCount(0);
    ASSERT_GT(before, 0);

    sim::SetPresent(false);
    LinkRequests.connect.store(1);  // the main window's device change
    h.Cycle(6);
    const auto n = h.Take();
    EXPECT_EQ(LinkHarness::Params(n, UWM_COMM_ERROR), (Params{kFailSend}));
    EXPECT_EQ(LinkHarness::Params(n, UWM_REAL_STATE),
              (Params{kRealStopping, kRealReady, kRealOffline}));
    EXPECT_GE(RecordCount(0), before);
    EXPECT_EQ(LinkStatus.realState.load(), RealState::Offline);

    // Plugged in again, the next run opens the sample pipe without a failure.
    sim::SetPresent(true);
    h.Connect();
    StartRun(h, 1, 3);
    h.Cycle(20);
    EXPECT_TRUE(LinkHarness::Params(h.Take(), UWM_COMM_ERROR).empty());
    EXPECT_EQ(BlockCount(), 2);
    EXPECT_EQ(RecordCount(1), 2);
}

TEST(LinkRealtime, ARunWhoseBlockIsDeletedRecordsIntoNoOtherBlock) {
    LinkHarness h;
    SetSamples({100.0f});
    h.Connect();
    StartRun(h, 1, 3);
    h.Cycle(20);
    LinkRequests.realStop.store(1);
    ASSERT_TRUE(h.CycleUntil([] { return LinkStatus.realState.load() == RealState::Ready; }, 50));
    const int first = RecordCount(0);
    ASSERT_GT(first, 0);

    StartRun(h, 1, 3);
    h.Cycle(20);
    ASSERT_EQ(BlockCount(), 2);
    // The operator deletes the block being recorded.
    DeleteBlock(1);
    h.Cycle(20);
    EXPECT_EQ(BlockCount(), 1);
    EXPECT_EQ(RecordCount(0), first);
    LinkRequests.realStop.store(1);
    ASSERT_TRUE(h.CycleUntil([] { return LinkStatus.realState.load() == RealState::Ready; }, 50));
    EXPECT_EQ(RecordCount(0), first);
    EXPECT_EQ(IsLive(0), 0);
}

TEST(LinkRealtime, UndeliveredSampleIsRecordedAsGap) {
    LinkHarness h;
    SetSamples({100.0f});
    h.Connect();
    StartRun(h, 1, 3);
    const std::int64_t mark = h.Clock().NowMs();
    h.Cycle(20);
    ASSERT_EQ(RecordCount(0), 2);
    // A stalled read holds the worker for the stall timeout; the samples of
    // that time are read afterwards, one per cycle, and the record list
    // keeps one record per interval, the stalled one a gap.
    sim::StallPipe(0, 1);
    h.Cycle(1000);
    // A short read last: that sample is a gap too.
    sim::ShortPipeRead(0, 2, 1);
    const int before = RecordCount(0);
    ASSERT_TRUE(h.CycleUntil([&] { return RecordCount(0) > before; }, 20));

    const int n = RecordCount(0);
    EXPECT_EQ(n, (h.Clock().NowMs() - mark) / 100);
    for (int i = 0; i < n; ++i) {
        const bool gap = i == 2 || i == n - 1;
        EXPECT_EQ(RecordRaw(0, i), gap ? kGapRaw : 100.0f) << i;
    }
    EXPECT_EQ(PublishedCount(0), n);
    EXPECT_EQ(LinkStatus.realState.load(), RealState::Running);
    EXPECT_TRUE(LinkHarness::Params(h.Take(), UWM_COMM_ERROR).empty());
}

// A short sample read is a short packet: that sample is a gap, and the
// records after it are the samples after it, whole and in order, for every
// length the short packet can have.
TEST(LinkRealtime, ShortSampleReadIsAGapAndTheNextSamplesStayInStep) {
    for (std::uint32_t bytes = 0; bytes < 4; ++bytes) {
        SCOPED_TRACE(bytes);
        LinkHarness h;
        std::vector<float> samples;
        for (int k = 1; k <= 400; ++k) samples.push_back(static_cast<float>(k));
        SetSamples(samples);
        h.Connect();
        StartRun(h, 1, 3);
        ASSERT_TRUE(h.CycleUntil([] { return RecordCount(0) >= 3; }, 100));
        sim::ShortPipeRead(0, bytes, 1);
        const int gap = RecordCount(0);
        ASSERT_TRUE(h.CycleUntil([&] { return RecordCount(0) >= gap + 6; }, 200));

        const int n = RecordCount(0);
        EXPECT_EQ(RecordRaw(0, gap), kGapRaw);
        for (int i = 1; i < n; ++i) {
            if (i == gap || i == gap + 1) continue;
            EXPECT_EQ(RecordRaw(0, i), RecordRaw(0, i - 1) + 1.0f) << i;
        }
        // The gap took the place of one sample.
        EXPECT_EQ(RecordRaw(0, gap + 1), RecordRaw(0, gap - 1) + 2.0f);
        EXPECT_EQ(LinkStatus.realState.load(), RealState::Running);
        EXPECT_TRUE(LinkHarness::Params(h.Take(), UWM_COMM_ERROR).empty());
    }
}

TEST(LinkRealtime, FailingStopIsReportedOnceAndGivenUp) {
    for (bool timeUp : {false, true}) {
        SCOPED_TRACE(timeUp ? "TimeUp" : "Stopping");
        LinkHarness h;
        SetSamples({100.0f});
        h.Connect();
        StartRun(h, 1, 3, timeUp ? 1 : 0);
        h.Cycle(50);
        sim::FailRequest(REQ_RT_STOP, 0);
        if (!timeUp) LinkRequests.realStop.store(1);
        h.Cycle(1000);
        const auto n = h.Take();
        EXPECT_EQ(LinkHarness::Params(n, UWM_COMM_ERROR), (Params{kFailSend}));
        EXPECT_EQ(LinkHarness::Params(n, UWM_REAL_STATE),
                  (Params{timeUp ? kRealTimeUp : kRealStopping, kRealReady}));
        int stops = 0;
        for (const auto& r : sim::RequestLog()) stops += r.request == REQ_RT_STOP ? 1 : 0;
        EXPECT_EQ(stops, kStopAttempts);
        EXPECT_EQ(LinkStatus.realState.load(), RealState::Ready);
        EXPECT_GT(RecordCount(0), 0);
    }
}
