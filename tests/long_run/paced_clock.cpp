/*
 * Holds the worker inside WaitUntil until the horizon reaches its target, then moves the manual
 * clock there; time advances only through these waits. The pacing thread alternates SetHorizon and
 * WaitSettled, and mutex_ with cv_ guards what both sides share.
 */
#include "tests/long_run/paced_clock.h"

#include <algorithm>
#include <chrono>

namespace korvin::test {

// The clock must not be null: the horizon starts at its present time, so a first wait for anything
// later blocks.
PacedClock::PacedClock(std::shared_ptr<korvin::sim::ManualClock> clock, std::int64_t epochSeconds,
                       std::uint32_t seed)
    : clock_(std::move(clock)),
      epochMs_(epochSeconds * 1000),
      horizon_(clock_->NowMs()),
      rng_(seed) {}

PacedClock::~PacedClock() = default;

LinkTime PacedClock::Now() {
    return AddMillis({}, epochMs_ + clock_->NowMs());
}

void PacedClock::WaitUntil(const LinkTime& deadline, LinkWake& wake) {
    if (wake.TakePending()) return;
    const std::int64_t now = clock_->NowMs();
    // Converts to manual clock milliseconds: with epoch 100 s, a deadline of 101 s 250 ms gives
    // 1250. A past deadline becomes now, so time never runs back.
    std::int64_t target = std::max(now, deadline.seconds * 1000 + deadline.millis - epochMs_);
    std::unique_lock<std::mutex> lock(mutex_);
    if (jitter_) {
        std::int64_t late = static_cast<std::int64_t>(rng_() % 5);
        // The rare delay adds to the small one: 3 + 20 + 15 gives 38 ms, at most 64.
        if (rng_() % 500 == 0) late += 20 + static_cast<std::int64_t>(rng_() % 41);
        if (late > 0) {
            ++lateWaits_;
            longestLate_ = std::max(longestLate_, late);
        }
        target += late;
    }
    waiting_ = true;
    target_ = target;
    cv_.notify_all();
    while (!released_ && horizon_ < target) {
        // The wake-up has its own condition variable; a request set while
        // the worker waits here is seen within a millisecond of real time.
        if (wake.TakePending()) {
            waiting_ = false;
            return;
        }
        cv_.wait_for(lock, std::chrono::milliseconds(1));
    }
    waiting_ = false;
    lock.unlock();
    clock_->SetMs(target);
}

void PacedClock::SetHorizon(std::int64_t ms) {
    std::lock_guard<std::mutex> lock(mutex_);
    horizon_ = std::max(horizon_, ms);
    cv_.notify_all();
}

bool PacedClock::WaitSettled(int timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    // A target equal to the horizon is not settled, since that wait is about to return.
    return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                        [this] { return released_ || (waiting_ && target_ > horizon_); });
}

void PacedClock::SetJitter(bool on) {
    std::lock_guard<std::mutex> lock(mutex_);
    jitter_ = on;
}

void PacedClock::Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
    cv_.notify_all();
}

std::int64_t PacedClock::Horizon() {
    std::lock_guard<std::mutex> lock(mutex_);
    return horizon_;
}

std::int64_t PacedClock::LateWaits() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lateWaits_;
}

std::int64_t PacedClock::LongestLateMs() {
    std::lock_guard<std::mutex> lock(mutex_);
    return longestLate_;
}

}  // namespace korvin::test
