// Conversions between raw samples, display figures and typed text.
#include "app/data/meas_value.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <cwchar>

namespace {

// Half a unit of the last decimal of each base resolution.
constexpr float kHalfUnit[5] = {0.5f, 0.05f, 0.005f, 0.0005f, 0.00005f};

// 2^32: converting a float at or above it to 32 bits unsigned would overflow.
constexpr float kUint32Limit = 4294967296.0f;

// Resolution band of v for base decimals 1..4 (odd = fixed, even =
// hysteresis, -2 = the extra fine band of four decimals).
int BandOf(float v, int d) {
    // With one base decimal, 9950 to 10000 is the band where the previous row decides: up to 9950
    // the decimal is shown, from 10000 it is dropped.
    if (d == 1) {
        if (v <= 9950.0f) return 1;
        if (v < 10000.0f) return 2;
        return 3;
    }
    if (d == 2) {
        if (v <= 995.0f) return 1;
        if (v < 1000.0f) return 2;
        if (v < 9950.0f) return 3;
        if (v < 10000.0f) return 4;
        return 5;
    }
    if (d == 4 && v < 10.0f) return -2;
    if (v <= 99.5f) return 1;
    if (v < 100.0f) return 2;
    if (v < 995.0f) return 3;
    if (v < 1000.0f) return 4;
    if (v < 9950.0f) return 5;
    if (v < 10000.0f) return 6;
    return 7;
}

// Keeps every table access in range: an invalid index reads row 0, matching the setting_ of 0 that
// the callers store.
const MeasSetting& RowOf(int setting) {
    return kMeasSettings[IsValidSetting(setting) ? setting : 0];
}

template <typename Ch>
void ParseText(CMeasValue& value, const Ch* text, int setting) {
    if (text == nullptr || text[0] == Ch(0)) {
        value.FromDisplay(0, 0, setting);
        return;
    }
    if (text[0] == Ch('-')) {
        value.FromDisplay(CMeasValue::kOverRange, 0, setting);
        return;
    }
    // Kept in 64 bits so that one more digit on a value up to INT_MAX cannot overflow before the
    // check below.
    std::int64_t number = 0;
    int decimals = 0;
    bool point = false;
    for (const Ch* p = text; *p != Ch(0); ++p) {
        if (*p == Ch('.')) {
            point = true;
        } else if (*p >= Ch('0') && *p <= Ch('9')) {
            number = number * 10 + static_cast<int>(*p - Ch('0'));
            if (number > INT_MAX) {
                // More digits than any display figure can hold.
                value.FromDisplay(CMeasValue::kOverRange, 0, setting);
                return;
            }
            // Digits after the first point count as decimals and later points change nothing, so
            // "12.50" becomes 1250 with 2 decimals.
            if (point) ++decimals;
        }
    }
    value.FromDisplay(static_cast<int>(number), decimals, setting);
}

}  // namespace

int CMeasValue::FromRaw(float raw, int setting, int prevRange) {
    const MeasSetting& row = RowOf(setting);
    raw_ = raw;
    setting_ = IsValidSetting(setting) ? setting : 0;
    rangeState_ = prevRange;
    const int d = row.baseDecimals;
    const float c = kHalfUnit[d];
    decimals_ = d;

    float v = raw * row.factor;
    // Adding half of the finest unit up front lets the final cast round by truncating. Setting 0
    // with raw 20.5 gives 1230, then 1230.05, then 12300.5 after scaling, which is stored as 12300
    // with 1 decimal.
    v = v + c;

    if (row.kind == kKindLength && v > 0.0f) {
        // Length figures snap to the nearest multiple of step, so the half unit is taken off first
        // and put back afterwards. Setting 8 with raw 10 gives 0.208333, about 10.4 steps, so n is
        // 10 and the figure shown is 0.20.
        float t = v - c;
        t = t / row.step;
        t = t + 0.5f;
        if (t < kUint32Limit) {
            const auto n = t > 0.0f ? static_cast<std::uint32_t>(t) : 0u;
            float s = row.step * static_cast<float>(n);
            v = c + s;
        }
    }

    if (d >= 1) {
        const int band = BandOf(v, d);
        if (band == -2 || (band & 1) != 0) {
            rangeState_ = band;
        } else {
            // In an even band the previous row picks the neighbouring odd state, which stops the
            // decimals from flickering between rows. In setting 0 a v of 9970 after state 1 stays
            // in state 1 and shows one decimal; after state 3 it stays in state 3 and shows none.
            rangeState_ = band <= prevRange ? band + 1 : band - 1;
        }
        // Each step to the next odd state costs one decimal. Base 4 counts from 3, and only state
        // -2 brings the fourth decimal back, since -2 / 2 is -1.
        decimals_ = (d == 4 ? 3 : d) - rangeState_ / 2;
    }

    for (int i = 0; i < decimals_; ++i) {
        v = v * 10.0f;
    }

    // v + 0.5 truncated exceeds 99999 exactly when v + 0.5 >= 100000; a NaN
    // is over range as well.
    const float rounded = v + 0.5f;
    if (!(rounded < 100000.0f)) {
        // rangeState_ is left as chosen above, so a caller drawing consecutive rows can still pass
        // it on after an over-range row.
        displayInt_ = kOverRange;
        decimals_ = 0;
        return displayInt_;
    }
    if (v < 0.0f) decimals_ = 0;
    // Casting a float below the int range is undefined, so such figures are pinned to INT_MIN; the
    // upper end was already cut off by the over-range test.
    displayInt_ = v <= static_cast<float>(INT_MIN) ? INT_MIN : static_cast<std::int32_t>(v);
    return displayInt_;
}

namespace {

// std::pow(0.1, d) for the decimals a display form can carry, as the library
// computes it (not the nearest doubles to 10^-d, which differ from d = 2 on):
// the raw figure FromDisplay gives must not depend on whether the table or
// the library was used. Other exponents go to the library.
constexpr double kTenthPowers[] = {
    0x1p+0,
    0x1.999999999999ap-4,
    0x1.47ae147ae147cp-7,
    0x1.0624dd2f1a9fdp-10,
    0x1.a36e2eb1c432ep-14,
    0x1.4f8b588e368f2p-17,
    0x1.0c6f7a0b5ed8fp-20,
    0x1.ad7f29abcaf4bp-24,
    0x1.5798ee2308c3dp-27,
    0x1.12e0be826d697p-30,
    0x1.b7cdfd9d7bdbfp-34,
    0x1.5fd7fe1796499p-37,
    0x1.19799812dea14p-40,
    0x1.c25c268497687p-44,
    0x1.6849b86a12bap-47,
    0x1.203af9ee7561ap-50,
    0x1.cd2b297d889c3p-54,
    0x1.70ef54646d49dp-57,
    0x1.2725dd1d243b1p-60,
    0x1.d83c94fb6d2b5p-64,
    0x1.79ca10c92422bp-67,
    0x1.2e3b40a0e9b56p-70,
    0x1.e392010175efp-74,
};

double TenthPower(int decimals) {
    constexpr int kCount = static_cast<int>(sizeof kTenthPowers / sizeof kTenthPowers[0]);
    // The table covers 0 to 22 decimals; negative or larger counts, which parsed text with a long
    // fraction can produce, go to the library.
    if (decimals >= 0 && decimals < kCount) return kTenthPowers[decimals];
    return std::pow(0.1, decimals);
}

}  // namespace

void CMeasValue::FromDisplay(int displayInt, int decimals, int setting) {
    const MeasSetting& row = RowOf(setting);
    displayInt_ = displayInt;
    decimals_ = decimals;
    setting_ = IsValidSetting(setting) ? setting : 0;
    rangeState_ = 1;
    if (displayInt == kOverRange) {
        raw_ = row.displayMax + 1.0f;
        return;
    }
    // The reverse of FromRaw: 12300 with 1 decimal in setting 0 is 1230, and dividing by the
    // factor 60 gives raw 20.5.
    double v = static_cast<double>(displayInt) * TenthPower(decimals);
    const double step = static_cast<double>(row.step);
    if (row.kind == kKindLength && v > 0.0) {
        const double t = v / step + 0.5;
        if (t < 4294967296.0) {
            // Typed lengths snap to the step as well, so the raw figure matches a length the
            // setting can show: 0.21 in setting 8 becomes 11 steps of 0.02, or 0.22.
            v = step * static_cast<double>(t > 0.0 ? static_cast<std::uint32_t>(t) : 0u);
        }
    }
    raw_ = static_cast<float>(v / static_cast<double>(row.factor));
}

void CMeasValue::Parse(const wchar_t* text, int setting) {
    ParseText(*this, text, setting);
}
void CMeasValue::Parse(const char* text, int setting) {
    ParseText(*this, text, setting);
}

std::pair<std::int64_t, std::int64_t> CMeasValue::Align(const CMeasValue& a, const CMeasValue& b) {
    auto scale = [](std::int64_t x, int times) {
        for (int i = 0; i < times; ++i) {
            // Tested before multiplying, because signed overflow is undefined; a value that would
            // pass the limit stays at it.
            if (x > INT64_MAX / 10) return INT64_MAX;
            if (x < INT64_MIN / 10) return INT64_MIN;
            x *= 10;
        }
        return x;
    };
    std::int64_t ai = a.displayInt_;
    std::int64_t bi = b.displayInt_;
    // Only the side with fewer decimals is scaled: 1230.0 (12300, 1 decimal) against 1231 (no
    // decimals) compares as 12300 and 12310.
    if (a.decimals_ < b.decimals_) {
        ai = scale(ai, b.decimals_ - a.decimals_);
    } else if (b.decimals_ < a.decimals_) {
        bi = scale(bi, a.decimals_ - b.decimals_);
    }
    return {ai, bi};
}

bool CMeasValue::Less(const CMeasValue& a, const CMeasValue& b) {
    // Figures in different settings have no order: Less and Greater both return false for them, so
    // a false Less does not mean greater or equal.
    if (a.setting_ != b.setting_) return false;
    const auto [ai, bi] = Align(a, b);
    return ai < bi;
}

bool CMeasValue::Greater(const CMeasValue& a, const CMeasValue& b) {
    if (a.setting_ != b.setting_) return false;
    const auto [ai, bi] = Align(a, b);
    return ai > bi;
}

int CMeasValue::SettingFromWire(int kind, int unitIndex) {
    for (int s = 0; s < kSettingCount; ++s) {
        // Both kind and unit have to match because settings 0 and 1 share unit 19 and differ only
        // in kind. The fallback 0 looks the same as a real match of setting 0.
        if (kMeasSettings[s].kind == kind && kMeasSettings[s].unitIndex == unitIndex) return s;
    }
    return 0;
}

int CMeasValue::SettingFromCode(const wchar_t* code) {
    if (code == nullptr) return -1;
    for (int s = 0; s < kSettingCount; ++s) {
        // The comparison is exact, spaces included: " m " finds setting 9 while "m" finds nothing.
        if (std::wcscmp(kUnitCodesW[kMeasSettings[s].unitIndex], code) == 0) return s;
    }
    return -1;
}

int CMeasValue::SettingFromCode(const char* code) {
    if (code == nullptr) return -1;
    for (int s = 0; s < kSettingCount; ++s) {
        if (std::strcmp(kUnitCodes[kMeasSettings[s].unitIndex], code) == 0) return s;
    }
    return -1;
}
