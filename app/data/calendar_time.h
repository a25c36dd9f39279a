// Calendar time (64-bit seconds) of a local date and time, with daylight
// saving time as the zone's rules say.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>

// Nothing when the platform cannot represent the moment.  Fields out of
// their ranges are carried over as mktime does (the 32nd of a month is the
// 1st of the next); callers that must reject them check them first.
std::optional<std::int64_t> LocalCalendarTime(int year, int month, int day, int hour, int minute,
                                              int second);

// The local date and time fields of a calendar time; false when the
// platform cannot convert it.
bool LocalFields(std::int64_t time, std::tm& out);

// How far the local time of fields (as LocalFields gave them for time) is
// ahead of universal time, in seconds.
long LocalUtcOffset(std::int64_t time, const std::tm& fields);
