// The vendor requests the instrument understands, the transport rule every
// request follows, and the byte-level formats (big-endian numbers, BCD
// dates) of what travels over the wire.
#pragma once

#include <array>
#include <cstdint>

#include "usblib/vendor_requests.h"

// The 6-byte status reply.
struct DeviceStatus {
    std::array<std::uint8_t, kStatusSize> bytes{};
    bool Streaming() const { return bytes[0] == 1; }
    int SelectedMemory() const { return bytes[1]; }
    bool LowBattery() const { return bytes[3] == 1; }
    int StdCount() const { return bytes[4]; }
    int AveCount() const { return bytes[5]; }
};

// One IN request (the instrument sends length bytes into data).  True only
// if exactly length bytes arrived.
bool RequestIn(int request, std::uint8_t* data, int length, int selector = 0);
// One OUT request with length bytes of data (possibly none) and the given
// value.  True only if the library reports exactly length.
bool RequestOut(int request, int value = 0, const std::uint8_t* data = nullptr, int length = 0);
// REQ_GET_STATUS into status; true if all 6 bytes arrived.
bool RequestStatus(DeviceStatus& status);

// Big-endian numbers.
std::uint16_t U16FromBE(const std::uint8_t* p);
std::uint32_t U32FromBE(const std::uint8_t* p);
float FloatFromBE(const std::uint8_t* p);
void U32ToBE(std::uint32_t v, std::uint8_t* p);
void FloatToBE(float v, std::uint8_t* p);

// BCD: tens in the high nibble, units in the low one.  FromBcd decodes any
// byte as high * 10 + low, as the instrument's own data may hold nibbles
// above 9; ToBcd takes 0..99.
int FromBcd(std::uint8_t b);
std::uint8_t ToBcd(int v);

// A 6-byte BCD date and time (year - 2000, month, day, hour, minute,
// second) as a calendar time, read as local time with the C library deciding
// daylight saving; out-of-range fields are normalised as mktime does.  Six
// zero fields give 0 (no time set).
std::int64_t BcdToTime(const std::uint8_t* bcd);
// The local date and time of t as the 6 BCD bytes REQ_SET_CLOCK sends.  The
// year goes as its last two digits, so 2100 and later still fit.
std::array<std::uint8_t, kBcdTimeSize> TimeToBcd(std::int64_t t);
// Local calendar time of the given fields (mktime with tm_isdst = -1).
std::int64_t LocalTime(int year, int month, int day, int hour, int minute, int second);
