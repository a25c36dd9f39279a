// The graph scale ladder: for each measurement setting, eleven entries of
// which entry 0 means Auto and entry i (1..10), truncated to an integer Z,
// makes the graph's Y axis show a raw span of display maximum / Z.  The
// USB Mode window loads the row of the current setting when it opens; the
// graph window reads it.
#pragma once

#include <array>

#include "app/data/meas_tables.h"

namespace korvin::ui {

inline constexpr int kGraphLadderEntries = 11;
using GraphScaleLadder = std::array<float, kGraphLadderEntries>;

// clang-format off
inline constexpr std::array<GraphScaleLadder, kSettingCount> kGraphScaleLadders = {{
    {0.0f, 50.0f,    60.0f,    120.0f,   300.0f,   600.0f,   1200.0f,   2400.0f,   4000.0f,   10000.0f, 20000.0f},
    {0.0f, 6.25f,    7.5f,     15.0f,    37.5f,    75.0f,    156.25f,   312.5f,    625.0f,    1250.0f,  2500.0f},
    {0.0f, 1.0f,     1.0887f,  2.1774f,  5.4435f,  10.887f,  21.7741f,  43.5483f,  87.0966f,  174.193f, 435.483f},
    {0.0f, 1.04175f, 1.3021f,  2.6043f,  6.5109f,  13.0218f, 26.0437f,  52.0875f,  104.175f,  208.35f,  520.875f},
    {0.0f, 3.75f,    4.6875f,  9.375f,   18.75f,   37.5f,    93.75f,    187.5f,    375.0f,    937.5f,   1875.0f},
    {0.0f, 37.5f,    45.0f,    90.0f,    225.0f,   450.0f,   900.0f,    1800.0f,   4500.0f,   9000.0f,  18000.0f},
    {0.0f, 1.0f,     1.5f,     3.75f,    7.5f,     15.0f,    30.0f,     75.0f,     150.0f,    375.0f,   750.0f},
    {0.0f, 1.0f,     2.0833f,  4.1667f,  8.3333f,  15.625f,  31.25f,    62.5f,     125.0f,    312.5f,   625.0f},
    {0.0f, 1.0417f,  2.0833f,  4.1667f,  10.4167f, 20.8333f, 27.7777f,  41.6666f,  83.3332f,  208.333f, 416.666f},
    {0.0f, 1.0f,     1.905f,   2.54f,    3.81f,    7.62f,    19.05f,    25.4f,     38.1f,     76.2f,    190.5f},
}};
// clang-format on

// Loads the row of setting (an invalid index loads setting 0's).
void LoadGraphScaleLadder(int setting);
// The ladder loaded last (setting 0's before the first load).
const GraphScaleLadder& CurrentGraphScaleLadder();

}  // namespace korvin::ui
