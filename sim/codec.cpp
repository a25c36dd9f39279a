// Wire forms of the simulated instrument: BCD dates, memory records, the
// setting table's kind and unit bytes, and configuration descriptor sets.
#include <algorithm>
#include <cstring>

#include "sim/sim_state.h"

namespace korvin::sim {
namespace {

// Turns the instrument's values into the bytes that go over the wire and builds the records to be
// encoded. MakeStdBlock and MakeAveRecord work out a summary and times from raw values;
// EncodeSummary and EncodeStdBlock then lay these out in 32 and 128 bytes. Floats go out high byte
// first and dates as BCD, with all zeros standing for an unset date or an empty slot. Kind, unit
// and raw maximum come from one table indexed by the setting.
struct SettingRow {
    uint8_t kind;
    uint8_t unit;
    float rawMax;
};

constexpr SettingRow kSettings[10] = {
    {13, 19, 1666.65f},    {11, 19, 3333.34f},   {11, 13, 3333.34f},   {11, 23, 3333.6f},
    {11, 4, 3333.34f},     {11, 7, 2222.19f},    {12, 9, 133331.312f}, {12, 2, 1599984.0f},
    {12, 21, 479995.781f}, {12, 11, 5249291.5f},
};

// A setting outside the table takes the nearest row: -1 reads row 0, 12 reads row 9.
const SettingRow& Row(int setting) {
    return kSettings[std::clamp(setting, 0, 9)];
}

// Shifts make the byte order independent of the host: 1.0f, bits 0x3F800000, is written 3F 80 00
// 00.
void PutFloat(uint8_t* p, float f) {
    uint32_t u = 0;
    std::memcpy(&u, &f, sizeof u);
    p[0] = static_cast<uint8_t>(u >> 24);
    p[1] = static_cast<uint8_t>(u >> 16);
    p[2] = static_cast<uint8_t>(u >> 8);
    p[3] = static_cast<uint8_t>(u);
}

bool InRange(int v, int lo, int hi) {
    return v >= lo && v <= hi;
}

// A block that runs over midnight goes on into the next day.  Without a
// date (no time set) only the time of day moves, and stays within the day.
DateTime PlusSeconds(const DateTime& t, int seconds) {
    if (t.year != 0) return detail::SecondsToCivil(detail::CivilToSeconds(t) + seconds);
    DateTime r = t;
    int total = t.hour * 3600 + t.minute * 60 + t.second + seconds;
    // 23:59:55 plus 10 seconds is 86405, held at 86399, which is 23:59:59.
    total = std::clamp(total, 0, 86399);
    r.hour = total / 3600;
    r.minute = total / 60 % 60;
    r.second = total % 60;
    return r;
}

Summary Summarise(int setting, const DateTime& start, const std::vector<float>& values) {
    Summary s;
    s.kind = Row(setting).kind;
    s.unit = Row(setting).unit;
    s.start = start;
    // Each value counts as one second, so five values from 11:00:00 stop at 11:00:05.
    s.stop = PlusSeconds(start, static_cast<int>(values.size()));
    // Without values the four figures keep their defaults; back() and the division by the size
    // need at least one.
    if (!values.empty()) {
        s.last = values.back();
        s.max = *std::max_element(values.begin(), values.end());
        s.min = *std::min_element(values.begin(), values.end());
        double sum = 0.0;
        for (float v : values) sum += v;
        s.ave = static_cast<float>(sum / static_cast<double>(values.size()));
    }
    return s;
}

}  // namespace

uint8_t SettingKind(int setting) {
    return Row(setting).kind;
}
uint8_t SettingUnit(int setting) {
    return Row(setting).unit;
}
float SettingRawMax(int setting) {
    return Row(setting).rawMax;
}

// One decimal digit goes in each half of the byte, so 26 becomes 0x26. Clamping to 0..99 keeps the
// tens digit within its four bits.
uint8_t ToBcd(int value) {
    value = std::clamp(value, 0, 99);
    return static_cast<uint8_t>((value / 10) << 4 | (value % 10));
}

int FromBcd(uint8_t byte) {
    int hi = byte >> 4;
    int lo = byte & 0x0F;
    // A half above 9 is no decimal digit, so 0x1A gives -1, which DecodeBcdDateTime takes as a
    // refusal.
    if (hi > 9 || lo > 9) return -1;
    return hi * 10 + lo;
}

std::array<uint8_t, 6> EncodeBcdDateTime(const DateTime& t) {
    std::array<uint8_t, 6> b{};
    if (t == DateTime{}) return b;
    // One byte holds two digits: a year before 2000 is written as 00 and one after 2099 as 99.
    b[0] = ToBcd(t.year - 2000);
    b[1] = ToBcd(t.month);
    b[2] = ToBcd(t.day);
    b[3] = ToBcd(t.hour);
    b[4] = ToBcd(t.minute);
    b[5] = ToBcd(t.second);
    return b;
}

bool DecodeBcdDateTime(const uint8_t* bytes, DateTime* out) {
    int f[6];
    for (int i = 0; i < 6; ++i) {
        f[i] = FromBcd(bytes[i]);
        if (f[i] < 0) return false;
    }
    // Has to come before the range check, which would refuse month 0 and day 0.
    if (f[0] == 0 && f[1] == 0 && f[2] == 0 && f[3] == 0 && f[4] == 0 && f[5] == 0) {
        *out = DateTime{};
        return true;
    }
    // The year needs no check, as FromBcd has already limited it to 0..99. On a refusal *out is
    // left untouched.
    if (!InRange(f[1], 1, 12) || !InRange(f[2], 1, 31) || !InRange(f[3], 0, 23) ||
        !InRange(f[4], 0, 59) || !InRange(f[5], 0, 59))
        return false;
    *out = DateTime{2000 + f[0], f[1], f[2], f[3], f[4], f[5]};
    return true;
}

StdBlock MakeStdBlock(int setting, const DateTime& start, const std::vector<float>& values) {
    // Values after the tenth are ignored, in the summary as well as in the readings.
    std::vector<float> used(values.begin(), values.begin() + std::min<size_t>(values.size(), 10));
    StdBlock b;
    for (size_t i = 0; i < used.size(); ++i) {
        // Reading i is stamped i + 1 seconds after the start, so the last one carries the same
        // time as the summary's stop.
        DateTime t = PlusSeconds(start, static_cast<int>(i) + 1);
        b.readings[i].raw = used[i];
        b.readings[i].hour = static_cast<uint8_t>(t.hour);
        b.readings[i].minute = static_cast<uint8_t>(t.minute);
        b.readings[i].second = static_cast<uint8_t>(t.second);
        // EncodeStdBlock takes 00:00:00 for an empty slot, so a reading at midnight is moved to
        // 00:00:01 to survive.
        if (t.hour == 0 && t.minute == 0 && t.second == 0) b.readings[i].second = 1;
    }
    b.summary = Summarise(setting, start, used);
    return b;
}

Summary MakeAveRecord(int setting, const DateTime& start, const std::vector<float>& values) {
    return Summarise(setting, start, values);
}

std::array<uint8_t, 32> EncodeSummary(const Summary& s) {
    std::array<uint8_t, 32> b{};
    PutFloat(&b[0], s.last);
    PutFloat(&b[4], s.max);
    PutFloat(&b[8], s.min);
    PutFloat(&b[12], s.ave);
    b[18] = s.kind;
    b[19] = s.unit;
    auto start = EncodeBcdDateTime(s.start);
    auto stop = EncodeBcdDateTime(s.stop);
    std::copy(start.begin(), start.end(), b.begin() + 20);
    std::copy(stop.begin(), stop.end(), b.begin() + 26);
    return b;
}

std::array<uint8_t, 128> EncodeStdBlock(const StdBlock& blk) {
    std::array<uint8_t, 128> b{};
    for (size_t i = 0; i < blk.readings.size(); ++i) {
        const Reading& r = blk.readings[i];
        // Each reading takes 8 bytes, the last of them zero, so ten readings end at 80, where the
        // summary begins.
        uint8_t* p = &b[8 * i];
        bool empty = r.hour == 0 && r.minute == 0 && r.second == 0;
        if (empty) continue;  // an empty slot is all zero
        PutFloat(p, r.raw);
        p[4] = ToBcd(r.hour);
        p[5] = ToBcd(r.minute);
        p[6] = ToBcd(r.second);
    }
    auto s = EncodeSummary(blk.summary);
    std::copy(s.begin(), s.end(), b.begin() + 80);
    return b;
}

std::vector<uint8_t> MakeDescriptors(const std::vector<int>& endpointsPerInterface) {
    // Bytes 2 and 3 hold the total length and stay 0 until all descriptors are in place.
    std::vector<uint8_t> d = {9, 2, 0,    0, static_cast<uint8_t>(endpointsPerInterface.size()),
                              1, 0, 0x80, 50};
    int ep = 1;
    for (size_t i = 0; i < endpointsPerInterface.size(); ++i) {
        int n = std::clamp(endpointsPerInterface[i], 0, 15);
        d.insert(d.end(),
                 {9, 4, static_cast<uint8_t>(i), 0, static_cast<uint8_t>(n), 0xFF, 0, 0, 0});
        // ep runs on across interfaces, so no interface starts again at 1. A single interface of
        // three gives the addresses 0x81, 0x82 and 0x03.
        for (int e = 0; e < n; ++e, ++ep) {
            // The last endpoint of a three-endpoint interface is the OUT pipe.
            bool out = n == 3 && e == 2;
            uint8_t addr = static_cast<uint8_t>((ep & 0x0F) | (out ? 0x00 : 0x80));
            d.insert(d.end(), {7, 5, addr, 2, 64, 0, 0});
        }
    }
    // Low byte first. For {3} the total is 9 + 9 + 3 * 7 = 39.
    d[2] = static_cast<uint8_t>(d.size() & 0xFF);
    d[3] = static_cast<uint8_t>(d.size() >> 8);
    return d;
}

}  // namespace korvin::sim
