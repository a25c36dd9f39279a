// A worker driven one cycle at a time against the simulated instrument,
// with the simulator, the worker and the real-time store on one manual
// clock, and a sink that records every notice.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "app/link/comm_worker.h"
#include "app/link/link_clock.h"
#include "app/link/link_state.h"
#include "app/link/notice_sink.h"
#include "sim/korvin_sim.h"
#include "tests/support/link_states.h"

// The worker's clock over the simulator's manual clock: calendar time is a
// fixed epoch plus the manual clock's milliseconds; the worker's waits
// advance it.  By default every wait is the former fixed cycle, 10 ms
// whatever is due (a wait may always return early or late); stepping to
// deadlines, a wait moves the time to its deadline, not at all when the
// deadline has passed or the wake-up was signalled.
class SimLinkClock : public LinkClock {
public:
    SimLinkClock(std::shared_ptr<korvin::sim::ManualClock> clock, std::int64_t epochSeconds)
        : clock_(std::move(clock)), epochMs_(epochSeconds * 1000) {}
    LinkTime Now() override {
        const std::int64_t ms = epochMs_ + clock_->NowMs();
        return {ms / 1000, static_cast<int>(ms % 1000)};
    }
    void WaitUntil(const LinkTime& deadline, LinkWake& wake) override;

    void StepToDeadlines(bool on) { toDeadlines_ = on; }
    // Sets the calendar clock back or forward by ms, as an operator or a
    // time service would; the manual clock itself goes on.
    void ShiftCalendarMs(std::int64_t ms) { epochMs_ += ms; }
    // No wait moves the manual clock beyond ms (-1: no limit); a wait cut
    // short is a wait that returned early.
    void SetHorizonMs(std::int64_t ms) { horizonMs_ = ms; }
    // Waits so far, and the longest run of waits in a row that moved the
    // time not at all (a worker spinning would make it grow without end).
    int Waits() const { return waits_; }
    int LongestStandstill() const { return longestStandstill_; }

protected:
    std::shared_ptr<korvin::sim::ManualClock> clock_;
    std::int64_t epochMs_;
    bool toDeadlines_ = false;
    std::int64_t horizonMs_ = -1;
    int waits_ = 0;
    int standstill_ = 0;
    int longestStandstill_ = 0;
};

struct Notice {
    WindowHandle window;
    std::uint32_t msg;
    std::uint32_t wparam;
    std::int32_t lparam;
    bool operator==(const Notice&) const = default;
};

class RecordingSink : public NoticeSink {
public:
    bool Post(WindowHandle window, std::uint32_t msg, std::uint32_t wparam,
              std::int32_t lparam) override;
    // Everything posted since the last Take, oldest first.
    std::vector<Notice> Take();
    std::size_t Size();

private:
    std::mutex mutex_;
    std::vector<Notice> notices_;
};

inline constexpr WindowHandle kMainWindow = 0x1000;
// 2026-12-18 09:00:00 UTC; the tests run with TZ=UTC unless they pin
// another zone.
inline constexpr std::int64_t kEpoch = 1797584400;

class LinkHarness {
public:
    LinkHarness();
    ~LinkHarness();

    void Cycle(int n = 1);
    // Runs cycles until the clock has moved on by exactly ms (no wait goes
    // beyond it).
    void RunForMs(std::int64_t ms);
    // Runs cycles until the connection machine is back in Idle with the
    // instrument open; the notices of the connection are dropped.
    void Connect();
    // Runs cycles until pred() holds, at most limit cycles; false if never.
    template <class Pred>
    bool CycleUntil(Pred pred, int limit = 100000) {
        for (int i = 0; i < limit; ++i) {
            if (pred()) return true;
            Cycle();
        }
        return pred();
    }

    // The notices recorded since the last call (main window only).
    std::vector<Notice> Take();
    // wparams of the given notice among the notices since the last call.
    static std::vector<std::uint32_t> Params(const std::vector<Notice>& notices, std::uint32_t msg);
    static std::vector<std::uint32_t> Msgs(const std::vector<Notice>& notices);

    korvin::sim::ManualClock& Clock() { return *manual_; }
    SimLinkClock& LinkClockRef() { return clock_; }
    RecordingSink& Sink() { return sink_; }

private:
    std::shared_ptr<korvin::sim::ManualClock> manual_;
    SimLinkClock clock_;
    RecordingSink sink_;
    std::unique_ptr<CommWorker> worker_;
};

// Sends the given scenario text to the simulator; fails the test if it does
// not parse.
void LoadScenario(const char* text);
