// A virtual clock shared by the worker and the simulated instrument, paced
// from the user-interface thread, so that a day of acquisition runs in
// minutes with the worker on its own thread and the windows drawing as the
// block grows.
//
// The worker's waits move the simulator's manual clock to their deadline,
// as a PC's wake-up would, up to 4 ms late and now and then 20..60 ms late
// (the late wake-ups can be switched off); a wait whose deadline lies beyond
// the horizon blocks until the pacing thread moves the horizon on.  A
// wake-up signalled meanwhile (a request flag, a slot change) ends the wait
// at once with the time unchanged, as the worker's contract asks.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <random>

#include "app/link/link_clock.h"
#include "sim/korvin_sim.h"

namespace korvin::test {

class PacedClock final : public LinkClock {
public:
    PacedClock(std::shared_ptr<korvin::sim::ManualClock> clock, std::int64_t epochSeconds,
               std::uint32_t seed);
    ~PacedClock() override;

    LinkTime Now() override;
    void WaitUntil(const LinkTime& deadline, LinkWake& wake) override;

    // The pacing thread.  Lets the worker's time run up to ms (manual clock
    // milliseconds; never back).
    void SetHorizon(std::int64_t ms);
    // Waits (real time) until the worker waits for a moment beyond the
    // horizon, i.e. it has done everything due up to it.  False when that
    // did not happen within timeoutMs of real time.
    bool WaitSettled(int timeoutMs);
    // Late wake-ups on or off.
    void SetJitter(bool on);
    // Ends every wait at once from now on, whatever the horizon (so the
    // worker can run to its end).
    void Release();

    std::int64_t NowMs() const { return clock_->NowMs(); }
    std::int64_t Horizon();
    // Waits that returned late, and the latest of them (ms).
    std::int64_t LateWaits();
    std::int64_t LongestLateMs();

private:
    std::shared_ptr<korvin::sim::ManualClock> clock_;
    std::int64_t epochMs_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::int64_t horizon_ = 0;
    bool waiting_ = false;
    std::int64_t target_ = 0;
    bool jitter_ = true;
    bool released_ = false;
    std::mt19937 rng_;
    std::int64_t lateWaits_ = 0;
    std::int64_t longestLate_ = 0;
};

}  // namespace korvin::test
