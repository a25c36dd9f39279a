// The worker's clock on the simulator's manual clock, running ahead as fast
// as the worker cycles (ten milliseconds a wait, whatever the deadline): it
// appends records well ahead of the notices korvin-cli reads them by, which
// reach it long after the states they announce have passed.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "app/link/link_clock.h"
#include "sim/korvin_sim.h"

namespace korvincli::test {

class RacingClock final : public LinkClock {
public:
    explicit RacingClock(std::shared_ptr<korvin::sim::ManualClock> clock)
        : clock_(std::move(clock)) {}
    LinkTime Now() override {
        const std::int64_t ms = 1797584400000 + clock_->NowMs();
        return {ms / 1000, static_cast<int>(ms % 1000)};
    }
    void WaitUntil(const LinkTime&, LinkWake& wake) override {
        wake.TakePending();
        clock_->AdvanceMs(10);
    }

private:
    std::shared_ptr<korvin::sim::ManualClock> clock_;
};

}  // namespace korvincli::test
