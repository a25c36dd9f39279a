// The Standard and Average memory images: fixed-size copies of the
// instrument's two memories, always replaced as a whole.
//
// Entries in use are contiguous from index 0: the first block (or Average
// record) with start time 0 ends the data; within a block the first record
// with time 0 ends its records. Read the images only while holding a
// StoreLock; change them only through ReplaceStdImage / ReplaceAveImage or
// the clear operations.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "app/data/store_lock.h"

inline constexpr int kStdBlocks = 24;
inline constexpr int kStdRecordsPerBlock = 10;
inline constexpr int kAveRecords = 30;

// Summary of one measurement: a Standard block header or an Average record.
// The four figures are raw.
struct MemSummary {
    std::int64_t startTime = 0;  // calendar seconds; 0 marks an empty entry
    std::int64_t stopTime = 0;
    std::int32_t setting = 0;
    float last = 0.0f;
    float max = 0.0f;
    float min = 0.0f;
    float ave = 0.0f;
};

struct StdMemRecord {
    std::int64_t time = 0;  // 0 marks an empty record
    float raw = 0.0f;
};

struct StdMemBlock {
    MemSummary summary{};
    StdMemRecord records[kStdRecordsPerBlock]{};
};

using StdMemImage = std::array<StdMemBlock, kStdBlocks>;
using AveMemImage = std::array<MemSummary, kAveRecords>;

extern StdMemImage stdImage;
extern AveMemImage aveImage;

// 1 when the image's content is also in a file (or there is nothing new).
extern std::atomic<int> stdSaved;
extern std::atomic<int> aveSaved;

// Moves on (under the store lock) with every replacement or clearing of the
// image, so that a save can tell whether the image it wrote is still the
// one held.
extern std::atomic<std::uint64_t> stdImageSerial;
extern std::atomic<std::uint64_t> aveImageSerial;

// After an image was written to a file: marks it saved, under the store
// lock, only if no download replaced it since its serial was serialBefore
// (the worker clears the flag after each replacement, so a flag set here
// is never left on an image no file holds).  True when marked.
bool MarkImageSaved(std::atomic<int>& saved, const std::atomic<std::uint64_t>& serial,
                    std::uint64_t serialBefore);

// Index of the first block whose start time is 0; 24 when all are used.
int StdBlockCount();
int StdBlockCount(const StdMemImage& image);
// Records of a block in use (first record with time 0, or 10); for -2 the
// sum over all blocks in use; 0 for any other index.
int StdRecordCount(int block);
int StdRecordCount(const StdMemImage& image, int block);
inline constexpr int kAllStdRecords = -2;
// Index of the first Average record whose start time is 0; 30 when all used.
int AveRecordCount();
int AveRecordCount(const AveMemImage& image);

void ClearStdImage();
void ClearAveImage();

// Whole-image replacement from a scratch image filled outside the lock:
// clears the image and copies the scratch image in, under one hold of the
// store lock. The saved flags are the caller's.
void ReplaceStdImage(const StdMemImage& scratch);
void ReplaceAveImage(const AveMemImage& scratch);

// A downloaded image is in no file: it replaces the image and clears the
// saved flag in the same hold, so that no reader (the exit's questions, a
// save that checks the serial) sees the new image still marked saved.
void TakeDownloadedStdImage(const StdMemImage& scratch);
void TakeDownloadedAveImage(const AveMemImage& scratch);
