// Raw-to-display conversion across the ten settings.
#include "app/data/meas_value.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>

namespace {

struct RawRow {
    int setting;
    float raw;
    int prevRange;
    const char* text;
    int rangeState;
    int decimals;
};

// Conversions worked out by hand from each setting's factor and display
// rules: a plain value of each setting (1.0 at setting 0 shows 60.0), both
// sides of every band of base decimals 1 and 2, the hysteresis bands with the
// previous row coarse and fine, step rounding of the length settings, over
// range and the no-value raw.
const RawRow kRawRows[] = {
    // Setting 0: rpm, one base decimal.
    {0, 1.0f, 1, "60.0", 1, 1},
    {0, 0.0f, 1, "0.0", 1, 1},
    {0, 200.0f, 1, "12000", 3, 0},
    {0, 1666.65f, 1, "99999", 3, 0},
    {0, 1666.67f, 1, "-----", 3, 0},
    {0, 165.8f, 1, "9948.0", 1, 1},
    {0, 165.8f, 3, "9948.0", 1, 1},  // band 1 ignores the previous row
    {0, 166.0f, 1, "9960.0", 1, 1},  // hysteresis band, previous row fine
    {0, 166.0f, 3, "9960", 3, 0},    // ... previous row coarse
    {0, 166.0f, 2, "9960", 3, 0},    // band equal to the previous state counts as coarse
    // 9999.98 at one decimal rounds to six digits: over range after a fine
    // row, although the coarse resolution would show it.
    {0, 166.6655f, 1, "-----", 1, 0},
    {0, 166.6655f, 3, "9999", 3, 0},
    {0, 166.7f, 1, "10002", 3, 0},
    {0, 12345.67f / 60.0f, 1, "12345", 3, 0},  // reduced resolution cuts, not rounds
    {0, -1.0f, 1, "-599", 1, 0},               // no value: negative, base-scaled
    // Setting 1, 4: contact rpm and ft/min.
    {1, 3333.34f, 1, "25000", 3, 0},
    {4, 1.0f, 1, "3.8", 1, 1},
    // Setting 2: m/min, two base decimals.
    {2, 10.0f, 1, "11.43", 1, 2},
    {2, 900.0f, 1, "1028.7", 3, 1},
    {2, 872.0f, 1, "996.70", 1, 2},  // 995 < v < 1000
    {2, 872.0f, 3, "996.7", 3, 1},
    {2, 8720.0f, 3, "9966.9", 3, 1},  // 9950 <= v < 10000, cut at one decimal
    {2, 8720.0f, 5, "9966", 5, 0},
    {2, 8800.0f, 1, "10058", 5, 0},
    {2, 3810.0f, 1, "4354.8", 3, 1},  // default upper limit of setting 2
    {3, 3333.6f, 1, "4167.0", 3, 1},
    // Setting 5: no decimals; v + 0.5 decides over range.
    {5, 10.0f, 1, "450", 1, 0},
    {5, 2222.19f, 1, "99999", 1, 0},
    {5, 2222.2f, 1, "-----", 1, 0},
    // Length settings: figures rounded to the step first.
    {6, 3.0f, 1, "2", 1, 0},  // 2.25 in
    {6, 0.0f, 1, "0", 1, 0},
    {6, 133331.312f, 1, "99998", 1, 0},  // full scale: 99998.48 in to the step, then cut
    {7, 100.0f, 1, "6.3", 1, 1},         // 6.25 ft to the 0.1 step
    {7, 99.0f, 1, "6.2", 1, 1},          // 6.1875 ft
    {8, 49.5f, 1, "1.04", 1, 2},         // 1.0312 yd to the 0.02 step
    {9, 100.0f, 1, "1.90", 1, 2},        // 1.905 m to the 0.02 step
    {9, 1e9f, 1, "-----", 5, 0},
};

TEST(MeasValueFromRaw, TableOfConversions) {
    for (const RawRow& row : kRawRows) {
        SCOPED_TRACE(testing::Message() << "setting " << row.setting << " raw " << row.raw
                                        << " prev " << row.prevRange);
        CMeasValue v;
        const int shown = v.FromRaw(row.raw, row.setting, row.prevRange);
        EXPECT_EQ(v.Format(), row.text);
        EXPECT_EQ(shown, v.DisplayInt());
        EXPECT_EQ(v.RangeState(), row.rangeState);
        EXPECT_EQ(v.Decimals(), row.decimals);
        EXPECT_EQ(v.Raw(), row.raw);
        EXPECT_EQ(v.Setting(), row.setting);
        EXPECT_EQ(v.IsOverRange(), std::string(row.text) == "-----");
    }
}

// A raw figure whose converted figure (raw x factor + half unit, in single
// precision) is exactly target, searched near the ideal value.
float RawHitting(int setting, float target) {
    const MeasSetting& s = kMeasSettings[setting];
    const float half = s.baseDecimals == 1 ? 0.05f : 0.005f;
    float raw = (target - half) / s.factor;
    float lo = raw, hi = raw;
    for (int i = 0; i < 4096; ++i) {
        for (float r : {lo, hi}) {
            float v = r * s.factor;
            v = v + half;
            if (v == target) return r;
        }
        lo = std::nextafter(lo, 0.0f);
        hi = std::nextafter(hi, 1e9f);
    }
    return std::numeric_limits<float>::quiet_NaN();
}

struct EdgeRow {
    int setting;
    float v;  // the converted figure, exactly on a band edge
    int prevRange;
    const char* text;
    int rangeState;
};

TEST(MeasValueFromRaw, BandEdgesExactly) {
    const EdgeRow rows[] = {
        {0, 9950.0f, 1, "9950.0", 1},  // one decimal: 9950 still fine
        {0, 9950.0f, 3, "9950.0", 1},
        {0, 10000.0f, 1, "10000", 3},
        {3, 995.0f, 3, "995.00", 1},  // two decimals: 995 still fine
        {3, 1000.0f, 1, "1000.0", 3},
        {3, 9950.0f, 1, "9950.0", 3},  // 9950 opens the hysteresis band
        {3, 9950.0f, 5, "9950", 5},
        {3, 10000.0f, 1, "10000", 5},
    };
    for (const EdgeRow& row : rows) {
        SCOPED_TRACE(testing::Message() << "setting " << row.setting << " v " << row.v);
        const float raw = RawHitting(row.setting, row.v);
        ASSERT_FALSE(std::isnan(raw));
        CMeasValue value;
        value.FromRaw(raw, row.setting, row.prevRange);
        EXPECT_EQ(value.Format(), row.text);
        EXPECT_EQ(value.RangeState(), row.rangeState);
    }
}

TEST(MeasValueFromRaw, ConsecutiveRowsKeepCoarseResolutionInsideTheBand) {
    // A list drawn top to bottom passes each row's range state to the next.
    const float raws[] = {167.0f, 166.0f, 165.9f, 165.0f, 166.0f};
    const char* expected[] = {"10020", "9960", "9954", "9900.0", "9960.0"};
    int range = 1;
    for (int i = 0; i < 5; ++i) {
        CMeasValue v;
        v.FromRaw(raws[i], 0, range);
        range = v.RangeState();
        EXPECT_EQ(v.Format(), expected[i]) << "row " << i;
    }
}

TEST(MeasValueFromRaw, NoValueRawInEverySetting) {
    // The gap raw -1.0 is scaled like any figure and then cut: the CSV writer
    // writes this text and the face checks the sign of the integer. Length
    // settings skip the step rounding (v is negative), and in the coarse ones
    // the cut figure is 0; in the fine ones it is -1, which shows as dashes.
    struct Row {
        int setting;
        int displayInt;
        const char* text;
    };
    const Row rows[] = {
        // clang-format off
        {0, -599, "-599"},
        {1, -74, "-74"},
        {2, -113, "-113"},
        {3, -124, "-124"},
        {4, -37, "-37"},
        {5, -44, "-44"},
        {6, 0, "0"},
        {7, 0, "0"},
        {8, -1, "-----"},
        {9, -1, "-----"},
        // clang-format on
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.setting);
        CMeasValue v;
        EXPECT_EQ(v.FromRaw(-1.0f, row.setting), row.displayInt);
        EXPECT_EQ(v.Decimals(), 0);
        EXPECT_EQ(v.RangeState(), 1);
        EXPECT_FALSE(v.IsOverRange());
        EXPECT_EQ(v.Format(), row.text);
    }
}

TEST(MeasValueFromRaw, UnusualInputsStayDefined) {
    CMeasValue v;
    v.FromRaw(std::numeric_limits<float>::quiet_NaN(), 0);
    EXPECT_TRUE(v.IsOverRange());
    v.FromRaw(std::numeric_limits<float>::infinity(), 6);
    EXPECT_TRUE(v.IsOverRange());
    v.FromRaw(1e30f, 6);  // step rounding beyond 32 bits
    EXPECT_TRUE(v.IsOverRange());
    v.FromRaw(-1e30f, 0);
    EXPECT_EQ(v.DisplayInt(), INT_MIN);
    EXPECT_EQ(v.Decimals(), 0);
    // An index outside the table converts as setting 0.
    v.FromRaw(1.0f, 42);
    EXPECT_EQ(v.Setting(), 0);
    EXPECT_EQ(v.Format(), "60.0");
    v.FromRaw(1.0f, -1);
    EXPECT_EQ(v.Setting(), 0);
}

TEST(MeasValue, FreshCopiedAndAssignedValues) {
    const CMeasValue fresh;
    EXPECT_EQ(fresh.Raw(), 0.0f);
    EXPECT_EQ(fresh.RangeState(), 1);
    EXPECT_EQ(fresh.Setting(), 0);
    EXPECT_EQ(fresh.DisplayInt(), 0);
    EXPECT_EQ(fresh.Decimals(), 0);

    CMeasValue coarse;
    coarse.FromRaw(8800.0f, 2);  // range state 5
    const CMeasValue copy(coarse);
    EXPECT_EQ(copy.RangeState(), 5);

    CMeasValue target;  // range state 1
    target = coarse;
    EXPECT_EQ(target.RangeState(), 1);
    EXPECT_EQ(target.Raw(), coarse.Raw());
    EXPECT_EQ(target.Setting(), 2);
    EXPECT_EQ(target.DisplayInt(), coarse.DisplayInt());
    EXPECT_EQ(target.Decimals(), coarse.Decimals());
}

TEST(MeasValueOrder, LessGreaterAlign) {
    const CMeasValue nineThousand(150.0f, 0);    // 9000.0
    const CMeasValue twelveThousand(200.0f, 0);  // 12000
    const auto [a, b] = CMeasValue::Align(nineThousand, twelveThousand);
    EXPECT_EQ(a, 90000);
    EXPECT_EQ(b, 120000);
    EXPECT_TRUE(CMeasValue::Less(nineThousand, twelveThousand));
    EXPECT_FALSE(CMeasValue::Less(twelveThousand, nineThousand));
    EXPECT_TRUE(CMeasValue::Greater(twelveThousand, nineThousand));
    EXPECT_FALSE(CMeasValue::Greater(nineThousand, twelveThousand));

    // Equal figures at different resolutions are neither.
    CMeasValue fine, coarse;
    fine.FromDisplay(120000, 1, 0);
    coarse.FromDisplay(12000, 0, 0);
    EXPECT_FALSE(CMeasValue::Less(fine, coarse));
    EXPECT_FALSE(CMeasValue::Greater(fine, coarse));

    // Different settings never order, whatever the figures.
    const CMeasValue otherSetting(1000.0f, 1);
    for (const CMeasValue* x : {&nineThousand, &twelveThousand}) {
        EXPECT_FALSE(CMeasValue::Less(*x, otherSetting));
        EXPECT_FALSE(CMeasValue::Less(otherSetting, *x));
        EXPECT_FALSE(CMeasValue::Greater(*x, otherSetting));
        EXPECT_FALSE(CMeasValue::Greater(otherSetting, *x));
    }

    // Over range takes part with its integer -3; the raw float is ignored.
    const CMeasValue over(5000.0f, 0);
    ASSERT_TRUE(over.IsOverRange());
    EXPECT_TRUE(CMeasValue::Less(over, nineThousand));

    // Widely different decimal counts saturate instead of overflowing.
    CMeasValue big, tiny;
    big.FromDisplay(INT_MAX, 0, 0);
    tiny.FromDisplay(1, 30, 0);
    EXPECT_TRUE(CMeasValue::Greater(big, tiny));
}

TEST(MeasTables, UnitCodesAndSettings) {
    for (int i = 0; i < kUnitCount; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(std::char_traits<char>::length(kUnitCodes[i]), 3u);
        ASSERT_EQ(std::wcslen(kUnitCodesW[i]), 3u);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(static_cast<wchar_t>(kUnitCodes[i][k]), kUnitCodesW[i][k]);
        const std::string name = kUnitNames[i];
        EXPECT_EQ(std::wstring(name.begin(), name.end()), kUnitNamesW[i]);
    }
    EXPECT_STREQ(kUnitCodes[25], "   ");
    EXPECT_STREQ(kUnitCodes[kMeasSettings[9].unitIndex], " m ");
    EXPECT_STREQ(kUnitNames[13], "m/min");
    EXPECT_EQ(kMeasSettings[8].rawMax, 479995.781f);
    EXPECT_EQ(kMeasSettings[8].factor, 0.0208333f);
    EXPECT_EQ(kMeasSettings[6].rawMax, 133331.312f);
}

TEST(MeasTables, SettingLookups) {
    for (int s = 0; s < kSettingCount; ++s) {
        SCOPED_TRACE(s);
        const MeasSetting& row = kMeasSettings[s];
        const int expected = s == 1 ? 0 : s;  // "RPM" always means setting 0
        EXPECT_EQ(CMeasValue::SettingFromCode(kUnitCodesW[row.unitIndex]), expected);
        EXPECT_EQ(CMeasValue::SettingFromCode(kUnitCodes[row.unitIndex]), expected);
        EXPECT_EQ(CMeasValue::SettingFromWire(row.kind, row.unitIndex), s);
    }
    for (const wchar_t* code : {L"rpm", L"RP", L"RPM ", L"", L"m", L" CM"}) {
        EXPECT_EQ(CMeasValue::SettingFromCode(code), -1);
    }
    EXPECT_EQ(CMeasValue::SettingFromCode(static_cast<const wchar_t*>(nullptr)), -1);
    EXPECT_EQ(CMeasValue::SettingFromWire(12, 19), 0);
    EXPECT_EQ(CMeasValue::SettingFromWire(0, 0), 0);
}

}  // namespace
