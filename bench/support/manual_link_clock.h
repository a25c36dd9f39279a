// The worker's clock on the simulator's manual clock, for the benchmarks that
// run simulated hours in moments: the calendar time is a fixed epoch plus the
// manual clock's milliseconds, and a wait moves the manual clock on to its
// deadline at once (not at all when the worker is woken), plus the lateness
// a benchmark may give each wait.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

#include "app/link/link_clock.h"
#include "sim/korvin_sim.h"

namespace korvin::bench {

class ManualLinkClock final : public LinkClock {
public:
    // Milliseconds a wait ends after its deadline.
    using Lateness = std::function<std::int64_t()>;

    ManualLinkClock(std::shared_ptr<sim::ManualClock> clock, std::int64_t epochSeconds,
                    Lateness late = {})
        : clock_(std::move(clock)), epochMs_(epochSeconds * 1000), late_(std::move(late)) {}

    LinkTime Now() override {
        const std::int64_t ms = epochMs_ + clock_->NowMs();
        return {ms / 1000, static_cast<int>(ms % 1000)};
    }
    void WaitUntil(const LinkTime& deadline, LinkWake& wake) override {
        const std::int64_t ms =
            wake.TakePending() ? 0 : std::max<std::int64_t>(0, MillisBetween(Now(), deadline));
        clock_->AdvanceMs(ms + (late_ ? late_() : 0));
    }

private:
    std::shared_ptr<sim::ManualClock> clock_;
    std::int64_t epochMs_;
    Lateness late_;
};

}  // namespace korvin::bench
