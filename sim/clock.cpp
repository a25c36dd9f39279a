// The simulator's clocks: steady_clock for real use, virtual time for tests.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "sim/sim_state.h"

namespace korvin::sim {

// Gives the simulator its time, either from the real clock or from a counter that stands still
// until SetMs, SleepUntilMs or AdvanceMs moves it and wakes the timer.
Clock::~Clock() = default;

int64_t Clock::RealWaitMs(int64_t t) {
    return std::max<int64_t>(0, t - NowMs());
}

void Clock::Moved() {
    detail::WakeTimer();
}

int64_t RealClock::NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void RealClock::SleepUntilMs(int64_t t) {
    using namespace std::chrono;
    std::this_thread::sleep_until(steady_clock::time_point(milliseconds(t)));
}

struct ManualClock::Impl {
    std::atomic<int64_t> now;
};

ManualClock::ManualClock(int64_t startMs) : impl_(std::make_shared<Impl>()) {
    impl_->now.store(startMs);
}

int64_t ManualClock::NowMs() {
    return impl_->now.load();
}

// A virtual moment has no length in real time, so one still ahead gives -1 rather than a duration.
int64_t ManualClock::RealWaitMs(int64_t t) {
    return NowMs() >= t ? 0 : -1;
}

void ManualClock::SetMs(int64_t t) {
    int64_t cur = impl_->now.load();
    // A failed exchange reloads cur, so the loop also ends when another thread has already reached
    // t.
    while (t > cur && !impl_->now.compare_exchange_weak(cur, t)) {
    }
    // A successful exchange leaves the old time in cur; otherwise nothing moved and nobody is
    // woken.
    if (t > cur) Moved();
}

void ManualClock::SleepUntilMs(int64_t t) {
    SetMs(t);
    // Let other threads run, as a real sleep would.
    std::this_thread::yield();
}

void ManualClock::AdvanceMs(int64_t ms) {
    if (ms <= 0) return;
    impl_->now.fetch_add(ms);
    Moved();
}

}  // namespace korvin::sim
