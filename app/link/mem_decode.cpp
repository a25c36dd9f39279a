/*
 * Turns raw dump bytes into summaries and timed readings at fixed offsets. The image decoders walk
 * the buffer record by record; a Standard record has its summary decoded first, as the start time
 * found there dates its readings, while an Average record is just a summary. Lengths are not
 * checked here, so callers must pass whole records.
 */
#include "app/link/mem_decode.h"

#include <algorithm>

#include "app/data/meas_value.h"

namespace {
constexpr int kSummaryKindOffset = 18;
constexpr int kSummaryUnitOffset = 19;
constexpr int kSummaryStartOffset = 20;
constexpr int kSummaryStopOffset = 26;
constexpr int kStdSummaryOffset = 80;
constexpr int kReadingSize = 8;
constexpr int kSecondsPerDay = 86400;
}  // namespace

MemSummary DecodeSummary(const std::uint8_t* bytes) {
    MemSummary s;
    s.last = FloatFromBE(bytes + 0);
    s.max = FloatFromBE(bytes + 4);
    s.min = FloatFromBE(bytes + 8);
    s.ave = FloatFromBE(bytes + 12);
    s.setting = CMeasValue::SettingFromWire(bytes[kSummaryKindOffset], bytes[kSummaryUnitOffset]);
    s.startTime = BcdToTime(bytes + kSummaryStartOffset);
    s.stopTime = BcdToTime(bytes + kSummaryStopOffset);
    return s;
}

std::int64_t ReadingTime(const std::uint8_t* time, const std::uint8_t* blockStartBcd,
                         std::int64_t blockStart) {
    if (blockStart == 0 || (time[0] == 0 && time[1] == 0 && time[2] == 0)) return 0;
    std::int64_t t =
        LocalTime(2000 + FromBcd(blockStartBcd[0]), FromBcd(blockStartBcd[1]),
                  FromBcd(blockStartBcd[2]), FromBcd(time[0]), FromBcd(time[1]), FromBcd(time[2]));
    // A block started at 23:59:50 with a reading at 00:00:10 first gives a time 86380 s before the
    // start; adding 86400 puts it 20 s after.
    if (t < blockStart) t += kSecondsPerDay;
    return t;
}

StdMemBlock DecodeStdRecord(const std::uint8_t* bytes) {
    StdMemBlock block;
    const std::uint8_t* summary = bytes + kStdSummaryOffset;
    block.summary = DecodeSummary(summary);
    for (int j = 0; j < kStdRecordsPerBlock; ++j) {
        // The value is in bytes 0 to 3, the BCD hour, minute and second in 4 to 6; byte 7 is not
        // used.
        const std::uint8_t* reading = bytes + kReadingSize * j;
        block.records[j].raw = FloatFromBE(reading);
        block.records[j].time =
            ReadingTime(reading + 4, summary + kSummaryStartOffset, block.summary.startTime);
    }
    return block;
}

void DecodeStdImage(const std::uint8_t* data, std::size_t count, StdMemImage& image) {
    image = StdMemImage{};
    const std::size_t n = std::min(count, image.size());
    for (std::size_t i = 0; i < n; ++i) image[i] = DecodeStdRecord(data + i * kStdRecordSize);
}

void DecodeAveImage(const std::uint8_t* data, std::size_t count, AveMemImage& image) {
    image = AveMemImage{};
    // With a count of 0 the loop does not run and the image stays zero-filled.
    const std::size_t n = std::min(count, image.size());
    for (std::size_t i = 0; i < n; ++i) image[i] = DecodeSummary(data + i * kAveRecordSize);
}
