// The worker's sense of time, replaceable so that tests can run hours of
// acquisition in a moment with the simulator on the same clock.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

#include "app/link/link_wake.h"

// Calendar time in seconds plus the milliseconds within that second.
struct LinkTime {
    std::int64_t seconds = 0;
    int millis = 0;  // 0..999
};

// Milliseconds from a to b (negative if b is earlier).
inline std::int64_t MillisBetween(const LinkTime& a, const LinkTime& b) {
    return (b.seconds - a.seconds) * 1000 + (b.millis - a.millis);
}

// t moved by ms milliseconds (either way).
inline LinkTime AddMillis(const LinkTime& t, std::int64_t ms) {
    const std::int64_t total = t.seconds * 1000 + t.millis + ms;
    std::int64_t seconds = total / 1000;
    std::int64_t millis = total % 1000;
    if (millis < 0) {
        millis += 1000;
        --seconds;
    }
    return {seconds, static_cast<int>(millis)};
}

class LinkClock {
public:
    virtual ~LinkClock() = default;
    // The calendar time now (seconds since 1970-01-01 UTC) with milliseconds.
    virtual LinkTime Now() = 0;
    // Blocks the worker until deadline or until wake is signalled, whichever
    // comes first, and takes the signal.  Returns at once when the deadline
    // has passed.  Returning early or late is allowed: the worker looks at
    // the time and the requests again in every cycle.
    virtual void WaitUntil(const LinkTime& deadline, LinkWake& wake) = 0;
};

// The operating system's wall clock; waits on the wake-up's condition
// variable.
LinkClock& SystemLinkClock();
// The same clock reading the calendar through calendarNow (a test's
// calendar that is set back during a wait).
using CalendarNow = std::chrono::system_clock::time_point (*)();
std::unique_ptr<LinkClock> MakeSystemLinkClock(CalendarNow calendarNow);
