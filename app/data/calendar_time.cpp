#include "app/data/calendar_time.h"

#include <ctime>

std::optional<std::int64_t> LocalCalendarTime(int year, int month, int day, int hour, int minute,
                                              int second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // Lets mktime work out whether daylight saving applies; the 0 left by tm{} would declare
    // standard time and shift summer times.
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    // -1 is also one second before the epoch, which no caller needs.
    if (t == static_cast<std::time_t>(-1)) return std::nullopt;
    return static_cast<std::int64_t>(t);
}

bool LocalFields(std::int64_t time, std::tm& out) {
    const std::time_t t = static_cast<std::time_t>(time);
#if defined(_WIN32)
    return localtime_s(&out, &t) == 0;
#else
    return localtime_r(&t, &out) != nullptr;
#endif
}

long LocalUtcOffset(std::int64_t time, const std::tm& fields) {
#if defined(_WIN32)
    // The same fields read as universal time, less the moment itself.
    std::tm copy = fields;
    return static_cast<long>(static_cast<std::int64_t>(_mkgmtime64(&copy)) - time);
#else
    (void)time;
    return fields.tm_gmtoff;
#endif
}
