// libFuzzer harness: typed or restored text through CMeasValue::Parse, narrow
// and wide.
//
// Input: one byte of setting index (signed, so that invalid indexes come up),
// one byte of mode, then the text.  Mode bit 0 clear: the wide text is the
// narrow one widened; set: the wide text is the input taken as 32-bit units
// of any value.
//
// Checked against the rule of CMeasValue::Parse (meas_value.h), written here
// without the parser's loop: "" gives 0; a leading '-' gives over range; otherwise only digits and
// points count, the display integer is the digits as a number (over range
// when it does not fit an int) and the decimals are the digits after the
// first point.  Then the value's text forms and that the text reads back.
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/data/meas_checks.h"

namespace {

using meas_fuzz::Check;

struct Expected {
    bool overRange;
    int displayInt;
    int decimals;
};

template <typename Ch>
Expected ByRule(const std::basic_string<Ch>& text) {
    if (text.empty()) return {false, 0, 0};
    if (text[0] == Ch('-')) return {true, 0, 0};
    std::string digits;
    int decimals = 0;
    bool point = false;
    for (Ch c : text) {
        if (c == Ch('.')) point = true;
        if (c < Ch('0') || c > Ch('9')) continue;
        digits.push_back(static_cast<char>('0' + (c - Ch('0'))));
        if (point) ++decimals;
    }
    const size_t first = digits.find_first_not_of('0');
    const std::string significant = first == std::string::npos ? "" : digits.substr(first);
    const std::string limit = std::to_string(INT_MAX);
    if (significant.size() > limit.size() ||
        (significant.size() == limit.size() && significant > limit))
        return {true, 0, 0};
    return {false, significant.empty() ? 0 : std::stoi(significant), decimals};
}

void CheckParsed(const CMeasValue& v, const Expected& e, int setting) {
    if (e.overRange) {
        Check(v.IsOverRange(), "text should read as over range", v);
        const float max = kMeasSettings[IsValidSetting(setting) ? setting : 0].displayMax;
        Check(v.Raw() == max + 1.0f, "over range raw is not the display maximum + 1", v);
    } else {
        Check(v.DisplayInt() == e.displayInt, "display integer differs from the text", v);
        Check(v.Decimals() == e.decimals, "decimals differ from the text", v);
        Check(std::isfinite(v.Raw()) && v.Raw() >= 0.0f, "raw figure negative or not finite", v);
    }
    const std::string text = meas_fuzz::CheckFormats(v);
    meas_fuzz::CheckReadsBack(v, text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const int setting = static_cast<std::int8_t>(data[0]);
    const bool wideUnits = (data[1] & 1) != 0;
    const std::uint8_t* body = data + 2;
    const std::size_t n = size - 2;

    // The parser reads up to the terminator.
    std::string narrow(reinterpret_cast<const char*>(body), n);
    narrow.resize(std::strlen(narrow.c_str()));
    CMeasValue v;
    v.Parse(narrow.c_str(), setting);
    CheckParsed(v, ByRule(narrow), setting);

    std::wstring wide;
    if (wideUnits) {
        for (std::size_t i = 0; i + sizeof(wchar_t) <= n; i += sizeof(wchar_t)) {
            wchar_t c;
            std::memcpy(&c, body + i, sizeof c);
            if (c == L'\0') break;
            wide.push_back(c);
        }
    } else {
        wide.assign(narrow.begin(), narrow.end());
    }
    CMeasValue w;
    w.Parse(wide.c_str(), setting);
    CheckParsed(w, ByRule(wide), setting);
    const float wRaw = w.Raw();
    const float vRaw = v.Raw();
    if (!wideUnits)
        Check(w.DisplayInt() == v.DisplayInt() && w.Decimals() == v.Decimals() &&
                  w.Setting() == v.Setting() && w.RangeState() == v.RangeState() &&
                  std::memcmp(&wRaw, &vRaw, sizeof vRaw) == 0,
              "wide and narrow parse differ", w);
    return 0;
}
