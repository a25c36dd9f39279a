#include "app/link/real_machine.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "app/data/acq_settings.h"
#include "app/data/meas_tables.h"
#include "app/data/meas_value.h"
#include "app/data/real_store.h"
#include "app/link/intervals.h"
#include "app/link/messages.h"
#include "app/link/protocol.h"
#include "app/link/run_limits.h"
#include "usblib/korvinusb.h"

namespace {

// The window writes the display-refresh index through an atomic reference
// too, so the worker may read it in every cycle.
int CurrentDisplayIntervalMs() {
    const int index = std::atomic_ref<std::int32_t>(acqSettings.displayIntervalIndex)
                          .load(std::memory_order_relaxed);
    return kDisplayIntervalsMs[static_cast<std::size_t>(
        std::clamp(index, 0, int{kDisplayIntervalsMs.size()} - 1))];
}

bool IsStopState(RealState s) {
    return s == RealState::Stopping || s == RealState::TimeUp;
}

}  // namespace

void RealMachine::Reset() {
    *this = RealMachine();
}

void RealMachine::Step(LinkContext& ctx) {
    const LinkTime now = ctx.clock.Now();
    const RealState state = LinkStatus.realState.load();
    eventBits_ = 0;
    bool eventCheck = true;
    RealState next = state;

    switch (state) {
        case RealState::Ready:
            if (TakeRequest(LinkRequests.realStop) || !DeviceIsOpen()) {
                next = RealState::Offline;
            } else if (LinkRequests.realStart.load() != 0) {
                // The run is starting before its request is taken: a window
                // that finds the request gone finds the link starting, and
                // leaves the settings this run reads alone.
                LinkStatus.realState.store(RealState::Starting);
                (void)TakeRequest(LinkRequests.realStart);
                recording_ = 1;
                failureReported_ = false;
                next = RealState::Starting;
            } else {
                eventCheck = false;
            }
            break;
        case RealState::Starting:
            if (TakeRequest(LinkRequests.realStop) || !DeviceIsOpen()) {
                next = RealState::Stopping;
            } else {
                next = StartSequence(ctx, now);
            }
            break;
        case RealState::Running: {
            const std::int64_t elapsed = now.seconds - runStart_;
            if (TakeRequest(LinkRequests.realStop) || !DeviceIsOpen()) {
                next = RealState::Stopping;
                break;
            }
            if (run_.timeLimit != 0 && elapsed > run_.timeLimit) next = RealState::TimeUp;
            SamplingStep(ctx, now);
            break;
        }
        case RealState::Stopping:
        case RealState::TimeUp:
            next = StopStep(ctx, now, state);
            break;
        case RealState::Offline:
            // A START asked for as the instrument went is void: the next
            // plug-in does not start a run by itself.
            (void)TakeRequest(LinkRequests.realStart);
            if (DeviceIsOpen()) next = RealState::Ready;
            break;
    }

    if (next != state) {
        if (IsStopState(next) && !IsStopState(state)) stopAttempts_ = 0;
        LinkStatus.realState.store(next);
        ctx.Post(UWM_REAL_STATE, static_cast<std::uint32_t>(next));
    }
    if (eventCheck) {
        const std::uint32_t word = eventBits_ | (recording_ == 0 ? kEventNotRecording : 0u);
        if (word != lastPostedEvent_) {
            lastPostedEvent_ = word;
            ctx.Post(UWM_REAL_EVENT, word);
        }
    }
}

NextStep RealMachine::Next(const LinkTime& cycle) const {
    switch (LinkStatus.realState.load()) {
        case RealState::Ready:
            if (LinkRequests.realStart.load() != 0 || LinkRequests.realStop.load() != 0) {
                return NextStep::Now();
            }
            return DeviceIsOpen() ? NextStep::Never() : NextStep::Soon(cycle);
        case RealState::Offline:
            return DeviceIsOpen() ? NextStep::Soon(cycle) : NextStep::Never();
        case RealState::Starting:
            return NextStep::Now();
        case RealState::Running: {
            if (!DeviceIsOpen() || LinkRequests.realStop.load() != 0) return NextStep::Now();
            // The budget carries what the last cycle was late by, so the
            // sample is due when the rest of the interval has passed.  A run
            // behind (a slow read, a stalled worker) makes up one sample per
            // former cycle, as it always did.
            NextStep next = NextStep::Never();
            if (run_.measMs > 0) {
                next = sampleBudget_ >= run_.measMs
                           ? NextStep::Soon(cycle)
                           : NextStep::At(AddMillis(mark_, run_.measMs - sampleBudget_));
            }
            // The time limit counts whole seconds: the worker wakes on every
            // calendar second for UWM_CLOCK, which is when it can pass.
            return next;
        }
        case RealState::Stopping:
        case RealState::TimeUp:
            if (DeviceIsOpen() && stopAttempts_ > 0) return NextStep::At(nextStopAttempt_);
            return NextStep::Now();
    }
    return NextStep::Now();
}

RealState RealMachine::StartSequence(LinkContext& ctx, const LinkTime& now) {
    sampleCount_ = 0;
    runStart_ = now.seconds;

    // The run works with the setting, intervals, trigger and limits as they
    // are now; the window does not change them while a run goes on.  Only the
    // display-refresh index is read again for every reading.
    const int setting = std::clamp(currentSetting.load(), 0, kSettingCount - 1);
    // The window writes the interval indexes through an atomic reference at
    // any time (browsing a block shows its intervals), so they are read so.
    const int measIndex = std::clamp(std::atomic_ref<std::int32_t>(acqSettings.measIntervalIndex)
                                         .load(std::memory_order_relaxed),
                                     0, int{kMeasIntervalsMs.size()} - 1);
    run_.setting = setting;
    run_.trigger = acqSettings.triggerLevel.Raw();
    run_.upper = acqSettings.upperLimit.Raw();
    run_.lower = acqSettings.lowerLimit.Raw();
    run_.timeLimit = acqSettings.timeLimit;
    run_.measMs = kMeasIntervalsMs[static_cast<std::size_t>(measIndex)];
    run_.displayMs = CurrentDisplayIntervalMs();
    const float analog = acqSettings.analogScale.Raw();
    const std::int32_t hold = acqSettings.displayHold;
    PublishRunLimits(RunLimits{0, setting, acqSettings.triggerLevel, acqSettings.upperLimit,
                               acqSettings.lowerLimit, run_.timeLimit, hold});

    auto fail = [&](std::uint32_t code) {
        failureReported_ = true;
        ctx.Post(UWM_COMM_ERROR, code);
        return RealState::Stopping;
    };
    if (!RequestOut(REQ_SET_SETTING, setting)) return fail(kFailSend);
    DeviceStatus status;
    if (!RequestStatus(status)) return fail(kFailReceive);
    const std::uint8_t intervalByte = static_cast<std::uint8_t>(measIndex);
    if (!RequestOut(REQ_SET_INTERVAL, 0, &intervalByte, 1)) return fail(kFailSend);
    std::uint8_t four[4];
    FloatToBE(analog, four);
    if (!RequestOut(REQ_SET_ANALOG_OUT, 0, four, 4)) return fail(kFailSend);
    U32ToBE(static_cast<std::uint32_t>(hold), four);
    if (!RequestOut(REQ_SET_HOLD, 0, four, 4)) return fail(kFailSend);
    if (!RequestOut(REQ_RT_START_1) || !RequestOut(REQ_RT_START_2)) return fail(kFailSend);
    if (OpenPipe(kSamplePipe) != 1) return fail(kFailReceive);

    // The id from the hold that adds the block: the operator may delete an
    // older block at any time, and the index would then be another's.
    int block = -1;
    runBlock_ = AddBlockWithId(setting, run_.measMs, run_.displayMs, 0, 0, 0, &block);
    recording_ = 1;
    triggered_ = 0;
    mark_ = now;
    sampleBudget_ = 0;
    displayBudget_ = 0;
    ctx.Post(UWM_REAL_DATA, static_cast<std::uint32_t>(block), sampleCount_);
    return RealState::Running;
}

void RealMachine::SamplingStep(LinkContext& ctx, const LinkTime& now) {
    const std::int64_t passed = std::max<std::int64_t>(0, MillisBetween(mark_, now));
    mark_ = now;
    sampleBudget_ += passed;
    displayBudget_ += passed;

    const int interval = run_.measMs;
    if (interval <= 0 || sampleBudget_ < interval) return;
    sampleBudget_ -= interval;

    std::uint8_t bytes[kSampleSize];
    const bool delivered = ReadPipe(kSampleSize, bytes) == kSampleSize;
    // A sample the pipe did not deliver is kept as a gap, so the record list
    // keeps one record per interval without a made-up reading.
    const float raw = delivered ? FloatFromBE(bytes) : kGapRaw;

    if (triggered_ == 0) {
        if (delivered && raw >= run_.trigger) {
            recording_ = 1;
            runStart_ = now.seconds;
        } else {
            recording_ = 0;
        }
    }
    if (recording_ == 0) {
        displayBudget_ = 0;
        return;
    }

    triggered_ = 1;
    // The operator may delete an older block while the pipe read waits, which
    // moves the run's block down, so its index is found by its id under the
    // same hold of the lock as the append.  A run whose block was deleted
    // records nothing more: its readings have no block, and the block that
    // is now the last is another run's.
    const int block = AppendAndPublishById(runBlock_, raw);
    if (block < 0) return;
    ++sampleCount_;

    if (delivered) {
        if (raw > run_.upper) eventBits_ |= kEventAboveUpper;
        const CMeasValue value(raw, run_.setting);
        if (value.DisplayInt() >= 0 && raw < run_.lower) eventBits_ |= kEventBelowLower;
    }

    // The display-refresh index may change at any time during a run.
    const int displayMs = CurrentDisplayIntervalMs();
    if (displayBudget_ >= displayMs) {
        displayBudget_ -= displayMs;
        ctx.Post(UWM_REAL_DATA, static_cast<std::uint32_t>(block), sampleCount_);
    }
}

RealState RealMachine::StopStep(LinkContext& ctx, const LinkTime& now, RealState state) {
    if (!DeviceIsOpen()) {
        // The instrument is gone: nothing can be sent.  The pipe is closed
        // all the same so that the next run can open it again.
        ClosePipe();
        ReportFailure(ctx);
        return EndRun(ctx, state == RealState::TimeUp ? RealState::Offline : RealState::Ready);
    }
    if (stopAttempts_ > 0 && MillisBetween(now, nextStopAttempt_) > 0) return state;

    ClosePipe();
    if (!RequestOut(REQ_RT_STOP)) return StopFailed(ctx, now, state);
    return EndRun(ctx, RealState::Ready);
}

RealState RealMachine::StopFailed(LinkContext& ctx, const LinkTime& now, RealState state) {
    ++stopAttempts_;
    ReportFailure(ctx);
    if (stopAttempts_ < kStopAttempts) {
        nextStopAttempt_ = AddMillis(now, kStopRetryMs);
        return state;
    }
    return EndRun(ctx, RealState::Ready);
}

void RealMachine::ReportFailure(LinkContext& ctx) {
    if (failureReported_) return;
    failureReported_ = true;
    ctx.Post(UWM_COMM_ERROR, kFailSend);
}

RealState RealMachine::EndRun(LinkContext& ctx, RealState next) {
    // Found, ended and counted in one hold: the operator may delete an
    // older block at any time, which moves the run's block down.
    int n = -1;
    int records = 0;
    const bool found = EndLiveRunById(runBlock_, &n, &records);
    runBlock_ = 0;
    if (found) ctx.Post(UWM_REAL_DATA, static_cast<std::uint32_t>(n), records);
    return next;
}
