// A block's readings: chunked record storage with its own allocation
// accounting, the list the real-time store keeps for each block.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

// One reading: raw as the instrument sent it (-1.0 = no reading, a gap in a
// restored file). 4 bytes: the painted rectangle of a record is not kept
// with it but derived from the list's geometry (list_geometry.h).
struct RealRecord {
    float raw = 0.0f;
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
    // Chunk c: records c x kChunkRecords on (those below size() exist).
    std::size_t chunkCount() const { return chunks_.size(); }
    const RealRecord* chunk(std::size_t c) const { return chunks_[c].get(); }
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
