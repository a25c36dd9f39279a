// libFuzzer harness: raw samples through CMeasValue::FromRaw and Format, as a
// column of consecutive rows.
//
// Input: rows of six bytes - a 32-bit float (or, with flag bit 7, a figure of
// 0..200000 in steps of 0.001, where the resolution bands lie), a signed
// setting index and a flag byte.  Flag bit 0 clear: the previous row's range
// state carries over (the first row starts with 1); set: the flag byte
// shifted right gives any previous range state.
//
// Checked: FromRaw's result, the fields it fills and the treatment of an
// invalid setting; a NaN is over range; a non-negative sample gives over
// range or at most five digits with 0..4 decimals; the text forms and their
// length; the text reads back; assignment keeps the range state; the order
// of two rows.
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/data/meas_checks.h"

namespace {

using meas_fuzz::Check;

bool SameFields(const CMeasValue& a, const CMeasValue& b) {
    const float ra = a.Raw();
    const float rb = b.Raw();
    return std::memcmp(&ra, &rb, sizeof ra) == 0 && a.Setting() == b.Setting() &&
           a.DisplayInt() == b.DisplayInt() && a.Decimals() == b.Decimals() &&
           a.RangeState() == b.RangeState();
}

void CheckOrder(const CMeasValue& a, const CMeasValue& b) {
    const bool less = CMeasValue::Less(a, b);
    const bool greater = CMeasValue::Greater(a, b);
    if (a.Setting() != b.Setting()) {
        Check(!less && !greater, "values of different settings are ordered", a);
        return;
    }
    Check(!(less && greater), "a value both less and greater than another", a);
    Check(less == CMeasValue::Greater(b, a), "Less and Greater are not mirror images", a);
    if (a.Decimals() == b.Decimals())
        Check(less == (a.DisplayInt() < b.DisplayInt()), "order differs from the figures", a);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t kRow = 6;
    CMeasValue prev;
    bool havePrev = false;
    int carried = 1;
    for (std::size_t at = 0; at + kRow <= size && at < 64 * kRow; at += kRow) {
        std::uint32_t bits;
        std::memcpy(&bits, data + at, sizeof bits);
        const int setting = static_cast<std::int8_t>(data[at + 4]);
        const std::uint8_t flags = data[at + 5];
        float raw;
        if ((flags & 0x80) != 0) {
            raw = static_cast<float>(bits % 200000000u) / 1000.0f;
        } else {
            std::memcpy(&raw, &bits, sizeof raw);
        }
        const int prevRange = (flags & 1) != 0 ? static_cast<std::int8_t>(flags) >> 1 : carried;

        CMeasValue v;
        const int shown = v.FromRaw(raw, setting, prevRange);
        Check(shown == v.DisplayInt(), "FromRaw returns another figure than it keeps", v);
        const float kept = v.Raw();
        Check(std::memcmp(&kept, &raw, sizeof raw) == 0, "raw figure not kept as given", v);
        Check(v.Setting() == (IsValidSetting(setting) ? setting : 0), "setting not kept", v);
        if (!IsValidSetting(setting)) {
            CMeasValue zero;
            zero.FromRaw(raw, 0, prevRange);
            Check(SameFields(v, zero), "an invalid setting is not setting 0", v);
        }
        if (prevRange == 1) {
            const CMeasValue built(raw, setting);
            Check(SameFields(v, built), "constructor differs from FromRaw", v);
        }

        if (std::isnan(raw)) Check(v.IsOverRange(), "NaN not over range", v);
        if (raw >= 0.0f && !v.IsOverRange()) {
            Check(v.DisplayInt() >= 0 && v.DisplayInt() <= 99999,
                  "display integer beyond five digits", v);
            Check(v.Decimals() >= 0 && v.Decimals() <= 4, "decimals out of 0..4", v);
        }

        const std::string text = meas_fuzz::CheckFormats(v);
        Check(text.size() <= 11, "text longer than any 32-bit figure", v);
        if (v.DisplayInt() >= 0) Check(text.size() <= 6, "text longer than five digits", v);
        meas_fuzz::CheckReadsBack(v, text);

        // Assigning takes the figure and keeps the target's range state.
        CMeasValue target;
        target.FromRaw(0.0f, 0, (flags >> 1) & 7);
        const int targetRange = target.RangeState();
        target = v;
        Check(target.RangeState() == targetRange, "assignment changed the range state", v);
        Check(target.DisplayInt() == v.DisplayInt() && target.Decimals() == v.Decimals() &&
                  target.Setting() == v.Setting(),
              "assignment lost the figure", v);
        const CMeasValue copy(v);
        Check(SameFields(copy, v), "copy differs", v);

        if (havePrev) CheckOrder(prev, v);
        prev = v;
        havePrev = true;
        carried = v.RangeState();
    }
    return 0;
}
