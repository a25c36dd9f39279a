// FromDisplay's raw figure: literal figures for every setting (display
// figure over the setting's factor, length figures first rounded to their
// step, the over-range code one above the largest display figure), and,
// bit for bit, the computation through the library's pow it used to make:
// every five-digit display form, and random display integers for every
// decimals count from below zero to past the point where 0.1^d underflows.
#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <random>

#include "app/data/meas_tables.h"
#include "app/data/meas_value.h"

namespace {

// What the raw figure of each setting is made from, as the settings are
// designed (display figure per raw unit; length settings round to their
// step), written out here rather than taken from the table under test.
struct SettingFigures {
    bool length;
    float step;
    float factor;
    float displayMax;
};
// clang-format off
constexpr SettingFigures kFigures[kSettingCount] = {
    {false, 0.00001f, 60.0f,      99999.0f},  // 0: non-contact rpm
    {false, 0.00001f, 7.5f,       25000.0f},  // 1: contact rpm
    {false, 0.00001f, 1.143f,     3810.0f},   // 2: m/min
    {false, 0.00001f, 1.25f,      4167.0f},   // 3: yd/min
    {false, 0.00001f, 3.75f,      12500.0f},  // 4: ft/min
    {false, 0.00001f, 45.0f,      99999.0f},  // 5: in/min
    {true,  1.0f,     0.75f,      99999.0f},  // 6: in
    {true,  0.1f,     0.0625f,    99999.0f},  // 7: ft
    {true,  0.02f,    0.0208333f, 99999.0f},  // 8: yd
    {true,  0.02f,    0.01905f,   99999.0f},  // 9: m
};
// clang-format on

// The raw figure as it was computed with std::pow(0.1, decimals).
float ReferenceRaw(int displayInt, int decimals, int setting) {
    static volatile double tenth = 0.1;  // keeps the compiler's own pow out
    const SettingFigures& row = kFigures[IsValidSetting(setting) ? setting : 0];
    if (displayInt == CMeasValue::kOverRange) return row.displayMax + 1.0f;
    double v = static_cast<double>(displayInt) * std::pow(tenth, decimals);
    const double step = static_cast<double>(row.step);
    if (row.length && v > 0.0) {
        const double t = v / step + 0.5;
        if (t < 4294967296.0)
            v = step * static_cast<double>(t > 0.0 ? static_cast<std::uint32_t>(t) : 0u);
    }
    return static_cast<float>(v / static_cast<double>(row.factor));
}

float RawOf(int displayInt, int decimals, int setting) {
    CMeasValue value;
    value.FromDisplay(displayInt, decimals, setting);
    return value.Raw();
}

TEST(MeasValueDisplayRaw, LiteralFiguresOfEverySetting) {
    const struct {
        int setting, displayInt, decimals;
        float raw;
    } rows[] = {
        // clang-format off
        {0, 6000, 0, 100.0f},          // 6000 rpm / 60
        {0, 12345, 1, 20.5750008f},    // 1234.5 rpm / 60
        {-1, 12345, 1, 20.5750008f},   // an invalid setting reads as setting 0
        {10, 6000, 0, 100.0f},
        {0, -1, 0, -0.0166666675f},    // -1 / 60
        {0, 5, -2, 8.33333302f},       // 500 / 60
        {0, 1, 4, 1.66666666e-06f},    // 0.0001 / 60
        {0, 99999, 400, 0.0f},         // 0.1^400 is 0
        {0, CMeasValue::kOverRange, 0, 100000.0f},  // one above 99999
        {2, CMeasValue::kOverRange, 2, 3811.0f},    // one above 3810
        {1, 7500, 1, 100.0f},          // 750 / 7.5
        {2, 1143, 2, 10.0f},           // 11.43 / 1.143
        {3, 12500, 2, 100.0f},         // 125 / 1.25
        {4, 375, 1, 10.0f},            // 37.5 / 3.75
        {5, 4500, 0, 100.0f},          // 4500 / 45
        {6, 75, 0, 100.0f},            // 75 / 0.75
        {6, 754, 1, 100.0f},           // 75.4 rounds to 75
        {6, 755, 1, 101.333336f},      // 75.5 rounds to 76
        {6, -6, 0, -8.0f},             // negative figures are not rounded
        {7, 625, 1, 1000.0f},          // 62.5 / 0.0625
        {7, 6254, 2, 1000.0f},         // 62.54 rounds to 62.5
        {7, 6255, 2, 1000.0f},         // 62.55 too: 0.1f is a little above 0.1
        {8, 48, 0, 2304.00366f},       // 48 (2400 steps of 0.02f) / 0.0208333
        {8, 2083, 2, 1000.32153f},     // 20.83 rounds to 20.84
        {9, 1905, 2, 1000.5249f},      // 19.05 rounds to 19.06
        {9, 99999, 2, 52493.4375f},    // 999.99 rounds to 1000
        // clang-format on
    };
    for (const auto& row : rows) {
        EXPECT_EQ(std::bit_cast<std::uint32_t>(RawOf(row.displayInt, row.decimals, row.setting)),
                  std::bit_cast<std::uint32_t>(row.raw))
            << "setting " << row.setting << ", " << row.displayInt << " with " << row.decimals
            << " decimals: " << RawOf(row.displayInt, row.decimals, row.setting) << " for "
            << row.raw;
    }
}

std::uint32_t RawBits(int displayInt, int decimals, int setting) {
    return std::bit_cast<std::uint32_t>(RawOf(displayInt, decimals, setting));
}

std::uint32_t ReferenceBits(int displayInt, int decimals, int setting) {
    return std::bit_cast<std::uint32_t>(ReferenceRaw(displayInt, decimals, setting));
}

TEST(MeasValueDisplayRaw, EveryFiveDigitFormMatchesThePowComputation) {
    for (int setting = 0; setting < kSettingCount; ++setting) {
        for (int decimals = 0; decimals <= 4; ++decimals) {
            int mismatches = 0;
            for (int n = -3; n <= 99999 && mismatches < 5; ++n) {
                if (RawBits(n, decimals, setting) != ReferenceBits(n, decimals, setting)) {
                    ADD_FAILURE() << "setting " << setting << ", " << n << " with " << decimals
                                  << " decimals";
                    ++mismatches;
                }
            }
        }
    }
}

TEST(MeasValueDisplayRaw, RandomFormsOfEveryDecimalsCountMatch) {
    std::mt19937 random(20261218u);
    std::uniform_int_distribution<int> anyInt(INT_MIN, INT_MAX);
    const int edges[] = {INT_MIN, INT_MIN + 1, -100000, -1, 1, 99999, 100000, INT_MAX - 1, INT_MAX};
    for (int decimals = -40; decimals <= 400; ++decimals) {
        const int draws = decimals >= 0 && decimals <= 30 ? 4000 : 100;
        int mismatches = 0;
        for (int i = 0; i < draws + static_cast<int>(std::size(edges)) && mismatches < 5; ++i) {
            const int n = i < draws ? anyInt(random) : edges[i - draws];
            // Setting -1 and 10 are invalid and computed as setting 0.
            for (int setting = -1; setting <= kSettingCount; ++setting) {
                if (RawBits(n, decimals, setting) != ReferenceBits(n, decimals, setting)) {
                    ADD_FAILURE() << "setting " << setting << ", " << n << " with " << decimals
                                  << " decimals";
                    ++mismatches;
                }
            }
        }
    }
}

}  // namespace
