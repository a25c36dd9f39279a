/*
 * Wraps control transfers into requests that succeed only on an exact byte count, and converts the
 * big-endian numbers and BCD dates they carry. Floats travel as their 32-bit pattern through the
 * integer converters; dates go field by field through the BCD helpers and local calendar time. The
 * converters check no lengths, so callers must supply enough bytes.
 */
#include "app/link/protocol.h"

#include <cstring>
#include <ctime>

#include "app/data/calendar_time.h"
#include "usblib/korvinusb.h"

namespace {
// Every request is a vendor request (type 2) to the device, option 0,
// index 0.
constexpr int kTypeVendor = 2;
}  // namespace

bool RequestIn(int request, std::uint8_t* data, int length, int selector) {
    const int got = ControlTransfer(0, kTypeVendor, selector, 0, request, 0, 0, length, data);
    return got == length;
}

bool RequestOut(int request, int value, const std::uint8_t* data, int length) {
    std::uint8_t buffer[64] = {};
    // More than 64 bytes would overrun the buffer, so such a request is refused before anything is
    // sent.
    if (length < 0 || length > static_cast<int>(sizeof buffer)) return false;
    if (length > 0) std::memcpy(buffer, data, static_cast<std::size_t>(length));
    const int sent = ControlTransfer(1, kTypeVendor, 0, 0, request, value, 0, length, buffer);
    return sent == length;
}

bool RequestStatus(DeviceStatus& status) {
    return RequestIn(REQ_GET_STATUS, status.bytes.data(), kStatusSize);
}

std::uint16_t U16FromBE(const std::uint8_t* p) {
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

std::uint32_t U32FromBE(const std::uint8_t* p) {
    // Each byte is widened to unsigned first: shifted as int, a top byte of 0x80 or more would
    // reach the sign bit.
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

float FloatFromBE(const std::uint8_t* p) {
    const std::uint32_t bits = U32FromBE(p);
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

void U32ToBE(std::uint32_t v, std::uint8_t* p) {
    p[0] = static_cast<std::uint8_t>(v >> 24);
    p[1] = static_cast<std::uint8_t>(v >> 16);
    p[2] = static_cast<std::uint8_t>(v >> 8);
    p[3] = static_cast<std::uint8_t>(v);
}

void FloatToBE(float v, std::uint8_t* p) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    U32ToBE(bits, p);
}

int FromBcd(std::uint8_t b) {
    return (b >> 4) * 10 + (b & 0x0F);
}

std::uint8_t ToBcd(int v) {
    // Wraps into 0..99 before packing the digits: 125 gives 0x25 and -1 gives 0x99.
    v %= 100;
    if (v < 0) v += 100;
    return static_cast<std::uint8_t>(((v / 10) << 4) | (v % 10));
}

std::int64_t LocalTime(int year, int month, int day, int hour, int minute, int second) {
    return LocalCalendarTime(year, month, day, hour, minute, second).value_or(-1);
}

std::int64_t BcdToTime(const std::uint8_t* bcd) {
    int f[kBcdTimeSize];
    bool allZero = true;
    for (int i = 0; i < kBcdTimeSize; ++i) {
        f[i] = FromBcd(bcd[i]);
        if (f[i] != 0) allZero = false;
    }
    // Without this test, month 0 and day 0 of 2000 would be normalised into a real date in late
    // 1999.
    if (allZero) return 0;
    return LocalTime(2000 + f[0], f[1], f[2], f[3], f[4], f[5]);
}

std::array<std::uint8_t, kBcdTimeSize> TimeToBcd(std::int64_t t) {
    std::tm tm{};
    LocalFields(t, tm);
    // tm_year counts from 1900 and tm_mon from 0, so January 2025 arrives as 125 and 0 and leaves
    // as 0x25 and 0x01.
    return {ToBcd((tm.tm_year + 1900) % 100),
            ToBcd(tm.tm_mon + 1),
            ToBcd(tm.tm_mday),
            ToBcd(tm.tm_hour),
            ToBcd(tm.tm_min),
            ToBcd(tm.tm_sec)};
}
