// The worker's sense of time, replaceable so that tests can run hours of
// acquisition in a moment with the simulator on the same clock.
#pragma once

#include <cstdint>

// Calendar time in seconds plus the milliseconds within that second.
struct LinkTime {
    std::int64_t seconds = 0;
    int millis = 0;  // 0..999
};

// Milliseconds from a to b (negative if b is earlier).
inline std::int64_t MillisBetween(const LinkTime& a, const LinkTime& b) {
    return (b.seconds - a.seconds) * 1000 + (b.millis - a.millis);
}

class LinkClock {
public:
    virtual ~LinkClock() = default;
    // The calendar time now (seconds since 1970-01-01 UTC) with milliseconds.
    virtual LinkTime Now() = 0;
    // Blocks the worker for about ms milliseconds.
    virtual void Sleep(int ms) = 0;
};

// The operating system's wall clock and sleep.
LinkClock& SystemLinkClock();
