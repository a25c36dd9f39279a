// The wire formats: big-endian numbers, BCD dates in two time zones, and
// the memory record decoder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "app/link/mem_decode.h"
#include "app/link/protocol.h"
#include "sim/korvin_sim.h"
#include "tests/support/time_zone_guard.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

}  // namespace

TEST(LinkProtocol, BigEndianNumbers) {
    // Sign 0, exponent 130 - 127 = 3 and mantissa 1.25 give 1.25 * 8 = 10. The -2.5 below is the
    // same mantissa with the sign bit set and exponent 1.
    const std::uint8_t ten[] = {0x41, 0x20, 0x00, 0x00};
    EXPECT_EQ(FloatFromBE(ten), 10.0f);
    std::uint8_t out[4];
    FloatToBE(-2.5f, out);
    EXPECT_EQ(Bytes(out, out + 4), (Bytes{0xC0, 0x20, 0x00, 0x00}));
    U32ToBE(0x01020304u, out);
    EXPECT_EQ(Bytes(out, out + 4), (Bytes{1, 2, 3, 4}));
    const std::uint8_t three[] = {0x00, 0x03};
    EXPECT_EQ(U16FromBE(three), 3);
    // The top bit is set, so a signed 16-bit reading would give -2 here.
    const std::uint8_t big[] = {0xFF, 0xFE};
    EXPECT_EQ(U16FromBE(big), 65534);
}

TEST(LinkProtocol, BcdBytes) {
    struct Row {
        std::uint8_t byte;
        int value;
    };
    // Each row is checked in both directions, for example 0x59 as 5 * 10 + 9 = 59 and back.
    for (const Row& r : {Row{0x00, 0}, Row{0x09, 9}, Row{0x10, 10}, Row{0x59, 59}, Row{0x99, 99}}) {
        EXPECT_EQ(FromBcd(r.byte), r.value);
        EXPECT_EQ(ToBcd(r.value), r.byte);
    }
    // Bytes that are not BCD still decode as high * 10 + low.
    EXPECT_EQ(FromBcd(0x1A), 20);
}

TEST(LinkProtocol, BcdDateInZonesWithAndWithoutDaylightSaving) {
    struct Row {
        const char* zone;
        Bytes bcd;
        std::int64_t utc;  // the expected calendar time
    };
    // The BCD fields are local time, so the expected value is the same clock reading in UTC less
    // the zone's offset: one hour for Berlin in December, two in July, nine for Tokyo. Six zero
    // bytes mean no date and give 0, not a day in 2000.
    const Row rows[] = {
        {"UTC", {0x06, 0x12, 0x31, 0x23, 0x59, 0x58}, 1167609598},
        {"UTC", {0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, 0},
        // Out-of-range fields are normalised: month 13 of 2006 is January 2007.
        {"UTC", {0x06, 0x13, 0x01, 0x00, 0x00, 0x00}, 1167609600},
        {"Europe/Berlin", {0x06, 0x12, 0x31, 0x23, 0x59, 0x58}, 1167609598 - 3600},
        {"Europe/Berlin", {0x26, 0x07, 0x01, 0x12, 0x00, 0x00}, 1782907200 - 7200},
        {"Asia/Tokyo", {0x26, 0x07, 0x01, 0x12, 0x00, 0x00}, 1782907200 - 9 * 3600},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.zone);
        // Has to outlive both conversions of the row, since decoding and encoding each depend on
        // the current zone.
        TimeZoneGuard zone(r.zone);
        EXPECT_EQ(BcdToTime(r.bcd.data()), r.utc);
        // Two rows cannot make the round trip: the one without a date, and month 13, which would
        // come back normalised as 07 01 01.
        if (r.utc != 0 && r.bcd[1] <= 0x12) {
            const auto back = TimeToBcd(r.utc);
            EXPECT_EQ(Bytes(back.begin(), back.end()), r.bcd);
        }
    }
}

TEST(LinkProtocol, ClockBytesKeepTwoYearDigits) {
    TimeZoneGuard zone("UTC");
    struct Row {
        std::int64_t t;
        Bytes bcd;
    };
    // Only the year modulo 100 is sent, so 2000 and 2100 both give 0x00, and 2123 gives 0x23.
    const Row rows[] = {
        {LocalTime(2006, 12, 31, 23, 59, 58), {0x06, 0x12, 0x31, 0x23, 0x59, 0x58}},
        {LocalTime(2000, 1, 1, 0, 0, 0), {0x00, 0x01, 0x01, 0x00, 0x00, 0x00}},
        {LocalTime(2099, 12, 31, 23, 59, 59), {0x99, 0x12, 0x31, 0x23, 0x59, 0x59}},
        {LocalTime(2100, 3, 4, 5, 6, 7), {0x00, 0x03, 0x04, 0x05, 0x06, 0x07}},
        {LocalTime(2123, 1, 2, 3, 4, 5), {0x23, 0x01, 0x02, 0x03, 0x04, 0x05}},
    };
    for (const Row& r : rows) {
        const auto got = TimeToBcd(r.t);
        EXPECT_EQ(Bytes(got.begin(), got.end()), r.bcd) << r.t;
    }
}

TEST(LinkProtocol, SummaryDecoding) {
    TimeZoneGuard zone("UTC");
    namespace sim = korvin::sim;
    // Three readings one second apart, the first a second after the start, put the stop at
    // 07:08:12. Setting 4 is used because it differs from the fallback of 0 checked at the end.
    sim::Summary s = sim::MakeAveRecord(4, {2026, 5, 6, 7, 8, 9}, {10.0f, 20.0f, 30.0f});
    auto bytes = sim::EncodeSummary(s);
    MemSummary got = DecodeSummary(bytes.data());
    EXPECT_EQ(got.setting, 4);
    EXPECT_EQ(got.last, s.last);
    EXPECT_EQ(got.max, 30.0f);
    EXPECT_EQ(got.min, 10.0f);
    EXPECT_EQ(got.ave, s.ave);
    EXPECT_EQ(got.startTime, LocalTime(2026, 5, 6, 7, 8, 9));
    EXPECT_EQ(got.stopTime, LocalTime(2026, 5, 6, 7, 8, 12));

    // Byte 18 of the encoded summary holds the kind. Only this byte changes, so the drop from
    // setting 4 to 0 comes from the failed lookup.
    bytes[18] = 0xEE;  // a kind no setting has
    EXPECT_EQ(DecodeSummary(bytes.data()).setting, 0);
}

TEST(LinkProtocol, StandardReadingTimes) {
    TimeZoneGuard zone("UTC");
    const Bytes start = {0x06, 0x12, 0x31, 0x23, 0x59, 0x50};
    const std::int64_t startTime = BcdToTime(start.data());
    // The start's bytes are the same for every row. blockStart is that start already converted,
    // and a 0 there means the block has no start, which leaves its readings without a time as
    // well.
    struct Row {
        Bytes time;
        std::int64_t blockStart;
        std::int64_t expect;
    };
    const Row rows[] = {
        {{0x00, 0x00, 0x05}, startTime, LocalTime(2007, 1, 1, 0, 0, 5)},  // next day
        {{0x23, 0x59, 0x50}, startTime, startTime},                       // same moment
        {{0x23, 0x59, 0x55}, startTime, startTime + 5},
        {{0x00, 0x00, 0x00}, startTime, 0},  // empty slot
        {{0x12, 0x00, 0x00}, 0, 0},          // block without a start
    };
    for (const Row& r : rows) {
        // A time of day equal to the start's stays on the start's date; only an earlier one moves
        // to the next day. Thus 23:59:50 gives the start itself, and 00:00:05 gives 1 January
        // 2007.
        EXPECT_EQ(ReadingTime(r.time.data(), start.data(), r.blockStart), r.expect);
    }
}

TEST(LinkProtocol, StandardRecordKeepsValueOfEmptySlot) {
    std::uint8_t rec[kStdRecordSize] = {};
    const std::uint8_t start[] = {0x06, 0x12, 0x31, 0x23, 0x59, 0x50};
    // The summary begins at byte 80, after the 8-byte readings, and its start date lies 20 bytes
    // into it. Without a start no reading would get a time, and the check on reading 2 would fail.
    std::copy(start, start + 6, rec + 80 + 20);
    FloatToBE(7.5f, rec + 8 * 3);  // reading 3: a value, but no time
    FloatToBE(8.5f, rec + 8 * 2);
    // One nonzero time byte is enough for the slot to count as filled.
    rec[8 * 2 + 6] = 0x51;
    const StdMemBlock b = DecodeStdRecord(rec);
    // Value and time are decoded independently: an empty slot loses its time but keeps its value.
    EXPECT_EQ(b.records[3].raw, 7.5f);
    EXPECT_EQ(b.records[3].time, 0);
    EXPECT_EQ(b.records[2].raw, 8.5f);
    EXPECT_NE(b.records[2].time, 0);
}

TEST(LinkProtocol, ImagesKeepTheirCapacity) {
    std::vector<std::uint8_t> data(40 * kStdRecordSize);
    // One buffer serves both layouts. The index i is written where each decoder looks for the last
    // value of entry i: at the very start of an Average record, and at the summary, 80 bytes in,
    // of a Standard one.
    for (int i = 0; i < 40; ++i) {
        FloatToBE(static_cast<float>(i), data.data() + i * kAveRecordSize);
        FloatToBE(static_cast<float>(i), data.data() + i * kStdRecordSize + 80);
    }
    AveMemImage ave;
    ave[0].last = 99.0f;
    DecodeAveImage(data.data(), 40, ave);
    // Slot 29 holds record 29 although 40 were passed: entries are stored from the front and the
    // surplus at the end is dropped. Slot 23 of the Standard image shows the same.
    EXPECT_EQ(ave[29].last, 29.0f);
    StdMemImage std;
    DecodeStdImage(data.data(), 40, std);
    EXPECT_EQ(std[23].summary.last, 23.0f);
    DecodeAveImage(data.data(), 0, ave);
    EXPECT_EQ(ave[0].last, 0.0f);
}
