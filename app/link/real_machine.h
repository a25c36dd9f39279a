// The real-time acquisition machine: starts a run on the instrument, reads
// one sample per measurement interval from pipe 0 into a new block of the
// real-time store, watches the trigger level and the limits, and stops on
// request, at the time limit or when the instrument goes away.
#pragma once

#include <cstdint>

#include "app/link/link_context.h"
#include "app/link/next_step.h"

// A stop request that fails is tried again after kStopRetryMs, at most
// kStopAttempts times in all; after the last attempt the machine gives up
// and ends the run in Ready.  A run posts at most one UWM_COMM_ERROR: the
// failures of its start sequence, its stop requests and a lost instrument
// are one failure to the operator.
inline constexpr int kStopRetryMs = 1000;
inline constexpr int kStopAttempts = 5;

// The raw figure stored for a sample the pipe did not deliver: the store's
// no-reading marker.
inline constexpr float kGapRaw = -1.0f;

class RealMachine {
public:
    // Worker start: recording 1, no event posted yet.
    void Reset();
    // One step per worker cycle, after the connection machine.
    void Step(LinkContext& ctx);
    // After the cycle that began at cycle: at once on a request, while
    // starting and while stopping; soon when the instrument came or went or
    // a run is behind; a run's next sample; a stop's next retry; else when a
    // request comes.
    NextStep Next(const LinkTime& cycle) const;

private:
    struct Run {
        int setting = 0;
        float trigger = 0.0f;
        float upper = 0.0f;
        float lower = 0.0f;
        int timeLimit = 0;
        int measMs = 0;
        int displayMs = 100;
    };

    RealState StartSequence(LinkContext& ctx, const LinkTime& now);
    void SamplingStep(LinkContext& ctx, const LinkTime& now);
    RealState StopStep(LinkContext& ctx, const LinkTime& now, RealState state);
    // Handles a failed REQ_RT_STOP; returns the state to stay in or end in.
    RealState StopFailed(LinkContext& ctx, const LinkTime& now, RealState state);
    RealState EndRun(LinkContext& ctx, RealState next);
    // Posts UWM_COMM_ERROR kFailSend unless this run has posted a failure.
    void ReportFailure(LinkContext& ctx);

    Run run_;
    // The id of the block the run records into (0 before its start).
    std::uint64_t runBlock_ = 0;
    int recording_ = 1;
    int triggered_ = 0;
    int sampleCount_ = 0;
    std::int64_t runStart_ = 0;
    LinkTime mark_;
    std::int64_t sampleBudget_ = 0;
    std::int64_t displayBudget_ = 0;
    std::uint32_t eventBits_ = 0;
    std::uint32_t lastPostedEvent_ = 0;
    int stopAttempts_ = 0;
    bool failureReported_ = false;
    LinkTime nextStopAttempt_;
};
