// Text form of a display figure: "-----" for no value and over range,
// otherwise the integer with its decimal point, no sign for non-negative
// figures and no thousands separator.
#include <string>

#include "app/data/meas_value.h"

namespace {

// Writes into a caller's buffer, keeping room for the terminator, and counts
// the full length of the text.
template <typename Ch>
struct BufferSink {
    Ch* buf;
    std::size_t size;
    std::size_t length = 0;
    void Put(char c) {
        if (length + 1 < size) buf[length] = static_cast<Ch>(c);
        ++length;
    }
    void Finish() {
        if (size == 0) return;
        buf[length < size ? length : size - 1] = Ch(0);
    }
};

template <typename Str>
struct StringSink {
    Str text;
    void Put(char c) { text.push_back(static_cast<typename Str::value_type>(c)); }
};

// Decimal digits of magnitude, left-padded with zeros to at least width.
template <typename Sink>
void PutDigits(Sink& sink, std::uint64_t magnitude, std::int64_t width) {
    char digits[20];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    for (std::int64_t pad = width - n; pad > 0; --pad) sink.Put('0');
    while (n > 0) sink.Put(digits[--n]);
}

std::uint64_t Magnitude(std::int64_t x) {
    return x < 0 ? static_cast<std::uint64_t>(-(x + 1)) + 1 : static_cast<std::uint64_t>(x);
}

// The figure i with d decimals: the integer part i / 10^d and the fraction
// i % 10^d padded to d digits (C division and remainder).
template <typename Sink>
void PutFigure(Sink& sink, int displayInt, int decimals) {
    if (displayInt == CMeasValue::kNoValue || displayInt == CMeasValue::kOverRange) {
        for (int k = 0; k < 5; ++k) sink.Put('-');
        return;
    }
    const std::int64_t i = displayInt;
    if (decimals <= 0) {
        if (i < 0) sink.Put('-');
        PutDigits(sink, Magnitude(i), 1);
        return;
    }
    if (i >= 0) {
        // Same text as the division rule, for any number of decimals.
        std::uint64_t p = 1;
        for (int k = 0; k < decimals && k < 19; ++k) p *= 10;
        const std::uint64_t m = static_cast<std::uint64_t>(i);
        PutDigits(sink, decimals < 19 ? m / p : 0, 1);
        sink.Put('.');
        PutDigits(sink, decimals < 19 ? m % p : m, decimals);
        return;
    }
    // Negative figures with decimals keep the C rule: both parts carry the
    // sign ("%d.%0Nd" of quotient and remainder).
    std::int64_t p = 1;
    for (int k = 0; k < decimals && k < 18; ++k) p *= 10;
    const std::int64_t q = decimals < 18 ? i / p : 0;
    const std::int64_t r = decimals < 18 ? i % p : i;
    if (q < 0) sink.Put('-');
    PutDigits(sink, Magnitude(q), 1);
    sink.Put('.');
    if (r < 0) {
        sink.Put('-');
        PutDigits(sink, Magnitude(r), static_cast<std::int64_t>(decimals) - 1);
    } else {
        PutDigits(sink, Magnitude(r), decimals);
    }
}

template <typename Ch>
int FormatInto(Ch* buf, std::size_t size, int displayInt, int decimals) {
    BufferSink<Ch> sink{buf, buf == nullptr ? 0 : size};
    PutFigure(sink, displayInt, decimals);
    sink.Finish();
    return static_cast<int>(sink.length);
}

}  // namespace

int CMeasValue::Format(wchar_t* buf, std::size_t size) const {
    return FormatInto(buf, size, displayInt_, decimals_);
}

int CMeasValue::Format(char* buf, std::size_t size) const {
    return FormatInto(buf, size, displayInt_, decimals_);
}

std::string CMeasValue::Format() const {
    StringSink<std::string> sink;
    PutFigure(sink, displayInt_, decimals_);
    return std::move(sink.text);
}

std::wstring CMeasValue::FormatW() const {
    StringSink<std::wstring> sink;
    PutFigure(sink, displayInt_, decimals_);
    return std::move(sink.text);
}
