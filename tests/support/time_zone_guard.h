// The process's time zone pinned for a test: a guard that sets TZ and puts
// the previous zone back (an unset TZ included) when it goes, and POSIX zone
// rules, so that tests do not depend on the installed zone files.
#pragma once

#include <stdlib.h>
#include <time.h>

#include <optional>
#include <string>

inline constexpr char kZoneWithDst[] = "CET-1CEST,M3.5.0,M10.5.0/3";  // central Europe
inline constexpr char kZoneWithoutDst[] = "JST-9";                    // Japan

class TimeZoneGuard {
public:
    explicit TimeZoneGuard(const char* zone) {
        if (const char* old = getenv("TZ")) previous_ = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~TimeZoneGuard() {
        if (previous_) {
            setenv("TZ", previous_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    TimeZoneGuard(const TimeZoneGuard&) = delete;
    TimeZoneGuard& operator=(const TimeZoneGuard&) = delete;

private:
    std::optional<std::string> previous_;
};
