// The measurement and display-refresh intervals an acquisition can use,
// indexed as AcqSettings holds them.  The USB Mode window shows the same
// tables.
#pragma once

#include <array>

inline constexpr std::array<int, 5> kMeasIntervalsMs = {50, 100, 500, 1000, 5000};
inline constexpr std::array<int, 8> kDisplayIntervalsMs = {50,   100,  500,   1000,
                                                           2000, 5000, 10000, 30000};
