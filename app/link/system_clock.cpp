#include <chrono>

#include "app/link/link_clock.h"

namespace {

class SystemClock final : public LinkClock {
public:
    explicit SystemClock(CalendarNow calendarNow) : calendarNow_(calendarNow) {}

    LinkTime Now() override {
        using namespace std::chrono;
        const auto ms = duration_cast<milliseconds>(calendarNow_().time_since_epoch()).count();
        return AddMillis({}, ms);
    }
    void WaitUntil(const LinkTime& deadline, LinkWake& wake) override {
        using namespace std::chrono;
        const system_clock::time_point at(milliseconds(deadline.seconds * 1000 + deadline.millis));
        // The wait is a span of the steady clock, fixed once: a calendar
        // clock set back meanwhile cannot hold the worker for longer.  The
        // calendar clock may be slewed against the steady one; the margin
        // keeps the worker from waking just before its deadline and having
        // to wait again.
        const auto end = steady_clock::now() + (at - calendarNow_()) + kSlewMargin;
        for (;;) {
            const auto left = end - steady_clock::now();
            if (calendarNow_() >= at || left <= steady_clock::duration::zero()) {
                wake.TakePending();
                return;
            }
            if (wake.WaitFor(duration_cast<nanoseconds>(left))) return;
        }
    }

private:
    static constexpr std::chrono::microseconds kSlewMargin{1000};
    CalendarNow calendarNow_;
};

}  // namespace

LinkClock& SystemLinkClock() {
    static SystemClock clock(&std::chrono::system_clock::now);
    return clock;
}

std::unique_ptr<LinkClock> MakeSystemLinkClock(CalendarNow calendarNow) {
    return std::make_unique<SystemClock>(calendarNow);
}
