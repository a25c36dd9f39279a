#include <chrono>

#include "app/link/link_clock.h"

namespace {

class SystemClock final : public LinkClock {
public:
    LinkTime Now() override {
        using namespace std::chrono;
        const auto ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
        return AddMillis({}, ms);
    }
    void WaitUntil(const LinkTime& deadline, LinkWake& wake) override {
        using namespace std::chrono;
        const system_clock::time_point at(milliseconds(deadline.seconds * 1000 + deadline.millis));
        for (;;) {
            const auto left = at - system_clock::now();
            if (left <= system_clock::duration::zero()) {
                wake.TakePending();
                return;
            }
            // Waited for as a span on the steady clock: a calendar clock set
            // back meanwhile cannot hold the worker for longer.  The calendar
            // clock may be slewed against the steady one; the margin keeps
            // the worker from waking just before its deadline and having to
            // wait again.
            if (wake.WaitFor(duration_cast<nanoseconds>(left) + kSlewMargin)) return;
        }
    }

private:
    static constexpr std::chrono::microseconds kSlewMargin{1000};
};

}  // namespace

LinkClock& SystemLinkClock() {
    static SystemClock clock;
    return clock;
}
