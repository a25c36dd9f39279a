// The three CSV data sets: kinds, header lines and the plain data a kind 1
// file carries, shared by the writers and the readers.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

// The kind numbers by which every window names a data set.
inline constexpr int kCsvRealBlock = 1;  // one block of the real-time store
inline constexpr int kCsvStdMem = 3;     // the Standard memory image
inline constexpr int kCsvAveMem = 4;     // the Average memory image

// Header lines, without their line break.
inline constexpr std::string_view kRealBlockHeader =
    "\"Start\",\"Stop\",\"Unit\",\"Interval(msec.)\"";
inline constexpr std::string_view kStdMemHeader =
    "\"Memory Block No.\",\"Start\",\"Stop\",\"Unit\",\"Memory No.\",\"Value\",\"Time\"";
inline constexpr std::string_view kAveMemHeader =
    "\"Memory Block No.\",\"Start\",\"Stop\",\"Last\",\"Max.\",\"Min.\",\"Ave.\",\"Unit\"";
inline constexpr std::string_view kRealRecordHeader = "\"Memory No.\",\"Value\"";
inline constexpr std::string_view kCsvLineBreak = "\r\n";

// The shortest display-refresh interval; a restored block never shows its
// readings more often than this.
inline constexpr int kMinDisplayIntervalMs = 50;

// A kind 1 file may ask for at most this many gap records in all (more than
// five days without a reading at the fastest interval), so that a record
// number in a damaged file cannot make the reader allocate without bound.
// Records with a line of their own are bounded by the file's size only, so
// every block the program writes, however long, can be restored.
inline constexpr std::int64_t kMaxRestoredGaps = 10'000'000;
// The most records a block can count.
inline constexpr std::int64_t kMaxRestoredRecords = INT32_MAX;

// One real-time block as a kind 1 file carries it.
struct RealBlockData {
    std::int64_t startTime = 0;
    std::int64_t stopTime = 0;
    int setting = 0;
    int measInterval = 0;
    int displayInterval = 0;  // set by the reader only
    std::vector<float> raws;  // -1.0 marks a record without a reading
};
