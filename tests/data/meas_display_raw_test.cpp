// FromDisplay's raw figure compared bit for bit with the computation through
// the library's pow it used to make: every five-digit display form, and
// random display integers for every decimals count from below zero to past
// the point where 0.1^d underflows.
#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <random>

#include "app/data/meas_tables.h"
#include "app/data/meas_value.h"

namespace {

// The raw figure as it was computed with std::pow(0.1, decimals).
float ReferenceRaw(int displayInt, int decimals, int setting) {
    static volatile double tenth = 0.1;  // keeps the compiler's own pow out
    const MeasSetting& row = kMeasSettings[IsValidSetting(setting) ? setting : 0];
    if (displayInt == CMeasValue::kOverRange) return row.displayMax + 1.0f;
    double v = static_cast<double>(displayInt) * std::pow(tenth, decimals);
    const double step = static_cast<double>(row.step);
    if (row.kind == kKindLength && v > 0.0) {
        const double t = v / step + 0.5;
        if (t < 4294967296.0)
            v = step * static_cast<double>(t > 0.0 ? static_cast<std::uint32_t>(t) : 0u);
    }
    return static_cast<float>(v / static_cast<double>(row.factor));
}

std::uint32_t RawBits(int displayInt, int decimals, int setting) {
    CMeasValue value;
    value.FromDisplay(displayInt, decimals, setting);
    return std::bit_cast<std::uint32_t>(value.Raw());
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
