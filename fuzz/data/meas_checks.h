// Checks shared by the measurement-value harnesses.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/data/meas_value.h"

namespace meas_fuzz {

[[noreturn]] inline void Fail(const char* what, const CMeasValue& v) {
    std::fprintf(stderr, "invariant broken: %s (raw %a, setting %d, display %d, decimals %d)\n",
                 what, static_cast<double>(v.Raw()), v.Setting(), v.DisplayInt(), v.Decimals());
    std::abort();
}

inline void Check(bool ok, const char* what, const CMeasValue& v) {
    if (!ok) Fail(what, v);
}

// Every text form of one value: the narrow and wide strings, and the buffer
// forms at every size up to one past the text, which must return the full
// length (like snprintf) and keep a terminated prefix.
inline std::string CheckFormats(const CMeasValue& v) {
    const std::string text = v.Format();
    const std::wstring wide = v.FormatW();
    Check(wide.size() == text.size(), "wide and narrow text differ in length", v);
    for (size_t i = 0; i < text.size(); ++i)
        Check(wide[i] == static_cast<wchar_t>(text[i]), "wide and narrow text differ", v);
    if (v.DisplayInt() == CMeasValue::kNoValue || v.DisplayInt() == CMeasValue::kOverRange)
        Check(text == "-----", "no value or over range not shown as dashes", v);

    const int len = static_cast<int>(text.size());
    Check(v.Format(static_cast<char*>(nullptr), 0) == len, "null buffer length differs", v);
    Check(v.Format(static_cast<wchar_t*>(nullptr), 0) == len, "null wide buffer length differs", v);
    char buf[64];
    wchar_t wbuf[64];
    const size_t top = text.size() + 2 < sizeof buf ? text.size() + 2 : sizeof buf;
    for (size_t size = 0; size <= top; ++size) {
        buf[0] = 'x';
        wbuf[0] = L'x';
        Check(v.Format(buf, size) == len, "buffer form returns a different length", v);
        Check(v.Format(wbuf, size) == len, "wide buffer form returns a different length", v);
        if (size == 0) {
            Check(buf[0] == 'x' && wbuf[0] == L'x', "a zero-size buffer was written", v);
            continue;
        }
        const size_t kept = text.size() < size - 1 ? text.size() : size - 1;
        Check(text.compare(0, kept, buf, kept) == 0 && buf[kept] == '\0',
              "buffer form is not a terminated prefix", v);
        Check(wide.compare(0, kept, wbuf, kept) == 0 && wbuf[kept] == L'\0',
              "wide buffer form is not a terminated prefix", v);
    }
    return text;
}

// A value with a non-negative display integer reads back from its own text
// (narrow and wide) as the same display integer and decimals; the dashes of
// no value and over range read back as over range.
inline void CheckReadsBack(const CMeasValue& v, const std::string& text) {
    if (v.DisplayInt() == CMeasValue::kNoValue || v.DisplayInt() == CMeasValue::kOverRange) {
        CMeasValue dashes;
        dashes.Parse(text.c_str(), v.Setting());
        Check(dashes.IsOverRange(), "dashes do not read back as over range", v);
        return;
    }
    if (v.DisplayInt() < 0) return;
    CMeasValue back;
    back.Parse(text.c_str(), v.Setting());
    Check(back.DisplayInt() == v.DisplayInt() && back.Decimals() == v.Decimals(),
          "text does not read back as the same figure", v);
    const std::wstring wide(text.begin(), text.end());
    CMeasValue wback;
    wback.Parse(wide.c_str(), v.Setting());
    Check(wback.DisplayInt() == v.DisplayInt() && wback.Decimals() == v.Decimals(),
          "wide text does not read back as the same figure", v);
}

}  // namespace meas_fuzz
