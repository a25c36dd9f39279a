/*
 * Keeps readings in fixed-size heap chunks reached through a table of pointers, so growth may move
 * the table but not the records. Both ways of adding allocate whole chunks, and truncate, which
 * the destructor also runs, gives them back. Each adjusts one byte count shared by all lists, so
 * new code that allocates or frees chunks must do the same.
 */
#include "app/data/record_list.h"

#include <algorithm>
#include <atomic>

namespace {

std::atomic<std::size_t> storageBytes{0};

constexpr std::size_t kChunkBytes = RealRecordList::kChunkRecords * sizeof(RealRecord);
constexpr std::size_t kSlotBytes = sizeof(std::unique_ptr<RealRecord[]>);

}  // namespace

std::size_t RecordStorageBytes() {
    return storageBytes.load(std::memory_order_relaxed);
}

RealRecordList::~RealRecordList() {
    truncate(0);
}

void RealRecordList::push_back(const RealRecord& r) {
    // Also true for an empty list (0 == 0), so the first record allocates the first chunk.
    if (size_ == chunks_.size() * kChunkRecords) {
        const std::size_t oldCapacity = chunks_.capacity();
        chunks_.emplace_back(new RealRecord[kChunkRecords]);
        storageBytes.fetch_add(kChunkBytes + (chunks_.capacity() - oldCapacity) * kSlotBytes,
                               std::memory_order_relaxed);
    }
    (*this)[size_] = r;
    ++size_;
}

void RealRecordList::append(const float* raws, std::size_t count) {
    if (count == 0) return;
    const std::size_t capacity = chunks_.size() * kChunkRecords;
    const std::size_t end = size_ + count;
    if (end > capacity) {
        // Allocate every new chunk before touching the list, so a failed
        // allocation leaves it as it was.
        const std::size_t oldCapacity = chunks_.capacity();
        const std::size_t needed = (end + kChunkRecords - 1) / kChunkRecords;
        std::vector<std::unique_ptr<RealRecord[]>> fresh;
        fresh.reserve(needed - chunks_.size());
        for (std::size_t i = chunks_.size(); i < needed; ++i)
            fresh.emplace_back(new RealRecord[kChunkRecords]);
        // With this room reserved, the push_backs below cannot reallocate or throw.
        chunks_.reserve(needed);
        for (auto& chunk : fresh) chunks_.push_back(std::move(chunk));
        storageBytes.fetch_add(
            fresh.size() * kChunkBytes + (chunks_.capacity() - oldCapacity) * kSlotBytes,
            std::memory_order_relaxed);
    }
    std::size_t i = size_;
    // With size_ 8190 and count 5, the first pass writes 2 records and the second 3 in the next
    // chunk. size_ must keep its old value until the loop ends, as raws is indexed relative to it.
    while (i < end) {
        RealRecord* chunk = chunks_[i / kChunkRecords].get();
        const std::size_t from = i % kChunkRecords;
        const std::size_t n = std::min(kChunkRecords - from, end - i);
        for (std::size_t k = 0; k < n; ++k) chunk[from + k] = RealRecord{raws[i - size_ + k]};
        i += n;
    }
    size_ = end;
}

void RealRecordList::truncate(std::size_t n) {
    if (n >= size_) return;
    size_ = n;
    const std::size_t needed = (n + kChunkRecords - 1) / kChunkRecords;
    if (needed < chunks_.size()) {
        storageBytes.fetch_sub((chunks_.size() - needed) * kChunkBytes, std::memory_order_relaxed);
        chunks_.resize(needed);
    }
    // resize keeps the table's capacity, so its slots stay counted until the list is empty and the
    // swap frees them.
    if (needed == 0) {
        storageBytes.fetch_sub(chunks_.capacity() * kSlotBytes, std::memory_order_relaxed);
        std::vector<std::unique_ptr<RealRecord[]>>().swap(chunks_);
    }
}
