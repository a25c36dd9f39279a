// The real-time store: one RealBlock per acquisition run (or one restored
// from a CSV file at index 0), each an ordered list of raw readings.
//
// Blocks are identified by their current index; deleting a block renumbers
// those after it. Invalid block or record indexes are never errors: getters
// answer the fixed invalid results (0, -1, -1.0, the empty rectangle) and
// setters do nothing. See store_lock.h for who holds the lock when.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/data/store_lock.h"

// The rectangle where the USB Mode list last drew a record's row; all zero
// (the empty rectangle) when it was not drawn.
struct RealRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    bool IsEmpty() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
    friend bool operator==(const RealRect&, const RealRect&) = default;
};

// One reading: raw as the instrument sent it (-1.0 = no reading, a gap in a
// restored file) and its painted rectangle. 20 bytes.
struct RealRecord {
    float raw = 0.0f;
    RealRect rect;
};

// Records of one block, contiguous in fixed-size chunks: an append never moves
// the records already stored and costs one heap allocation per chunk only.
class RealRecordList {
public:
    static constexpr std::size_t kChunkRecords = 8192;

    RealRecordList() = default;
    ~RealRecordList();
    RealRecordList(const RealRecordList&) = delete;
    RealRecordList& operator=(const RealRecordList&) = delete;

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    RealRecord& operator[](std::size_t i) { return chunks_[i / kChunkRecords][i % kChunkRecords]; }
    const RealRecord& operator[](std::size_t i) const {
        return chunks_[i / kChunkRecords][i % kChunkRecords];
    }
    void push_back(const RealRecord& r);
    // Appends count records with these raw figures and empty rectangles. All
    // chunks needed are allocated first: when that fails nothing is added.
    void append(const float* raws, std::size_t count);
    // Keeps the first n records and frees the chunks no longer needed.
    void truncate(std::size_t n);
    void clear() { truncate(0); }

private:
    std::vector<std::unique_ptr<RealRecord[]>> chunks_;
    std::size_t size_ = 0;
};

// Bytes currently held by all record lists (chunks and chunk tables).
std::size_t RecordStorageBytes();

// The published count and the view state of a block. The store initialises
// all of them to 0 and adjusts the selection when records are removed; the
// windows own them otherwise.
struct RealBlockView {
    std::int32_t publishedCount = 0;    // records readers may use
    std::int32_t firstVisibleRow = 0;   // USB Mode list
    std::int32_t visibleRows = 0;       // USB Mode list: rows that fit
    std::int32_t graphXPos = 0;         // graph: first record at the left of the X axis
    std::int32_t graphYPos = 0;         // graph: vertical scroll steps from the bottom
    std::int32_t graphXRangeIndex = 0;  // graph: chosen time range
    std::int32_t graphYScaleIndex = 0;  // graph: chosen value scale
    std::int32_t selectionFirst = 0;    // USB Mode list selection, record indexes
    std::int32_t selectionLast = 0;
};

struct RealBlock {
    std::int64_t startTime = 0;  // calendar seconds
    std::int64_t stopTime = 0;
    std::int32_t setting = 0;
    std::int32_t measInterval = 0;  // ms between readings
    RealRecordList records;
    std::int32_t saved = 0;
    std::int32_t restored = 0;
    std::int32_t displayInterval = 0;  // ms between shown readings
    RealBlockView view;
    // Names the block's records: new for every block, and again whenever
    // records are removed, so a reader that keeps something computed from
    // the records knows when it must start over.
    std::uint64_t serial = 0;
};

// --- Blocks ---------------------------------------------------------------
int BlockCount();
// Adds a block (restored: at index 0, replacing an earlier restored block 0,
// with the given times; live: at the end, start and stop = now). Returns its
// index.
int AddBlock(int setting, int measInterval, int displayInterval, int restored,
             std::int64_t startTime, std::int64_t stopTime);
void DeleteBlock(int block);
void FreeAllBlocks();
int FirstBlockRestored();

std::int64_t StartTime(int block);  // 0 when invalid
std::int64_t StopTime(int block);   // 0 when invalid
int BlockSetting(int block);        // -1 when invalid
int MeasInterval(int block);        // -1 when invalid
int DisplayInterval(int block);     // -1 when invalid
void SetDisplayInterval(int block, int value);
int IsSaved(int block);  // -1 when invalid
void SetSaved(int block, int flag);
// The published count and view state; nullptr when invalid. Use only while
// holding a StoreLock.
RealBlockView* BlockView(int block);
int PublishedCount(int block);  // 0 when invalid
// The block's serial (see RealBlock); 0 when invalid. Appending keeps it.
std::uint64_t BlockSerial(int block);
void SetPublishedCount(int block, int count);

// --- Records --------------------------------------------------------------
// Appends one record (empty rectangle); a live block's stop time becomes now.
// Does not change the published count.
void AppendRecord(int block, float raw);
// AppendRecord for each of the count figures of raws, in order, under one
// hold of the lock: a live block's stop time becomes now, a restored block's
// stays. Nothing happens for an invalid block, a null raws or count <= 0.
void AppendRecords(int block, const float* raws, int count);
// The worker's step: AppendRecord and published count = record count, under
// one hold of the lock.
void AppendAndPublish(int block, float raw);
int RecordCount(int block);              // length of the list; 0 when invalid
float RecordRaw(int block, int record);  // -1.0 when invalid
// Copies the raw figures of the records first .. first + count - 1 that exist
// into out (room for count floats); returns how many were copied, 0 when the
// block is invalid. For passes over many records.
int CopyRecordRaws(int block, int first, int count, float* out);
RealRect RecordRect(int block, int record);  // empty when invalid
void SetRecordRect(int block, int record, const RealRect& rect);
// Keeps only the records of the block's selection; afterwards the selection
// is (0, kept - 1) and the published count is the number kept.
void KeepSelection(int block);

// --- Clock ----------------------------------------------------------------
// The calendar time used for live blocks (seconds). Tests may replace it;
// nullptr restores the system clock.
using StoreClock = std::int64_t (*)();
void SetStoreClock(StoreClock clock);
std::int64_t StoreNow();
