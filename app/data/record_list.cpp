// Chunked record storage with its own allocation accounting.
#include <atomic>

#include "data/real_store.h"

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
    if (size_ == chunks_.size() * kChunkRecords) {
        const std::size_t oldCapacity = chunks_.capacity();
        chunks_.emplace_back(new RealRecord[kChunkRecords]);
        storageBytes.fetch_add(kChunkBytes + (chunks_.capacity() - oldCapacity) * kSlotBytes,
                               std::memory_order_relaxed);
    }
    (*this)[size_] = r;
    ++size_;
}

void RealRecordList::truncate(std::size_t n) {
    if (n >= size_) return;
    size_ = n;
    const std::size_t needed = (n + kChunkRecords - 1) / kChunkRecords;
    if (needed < chunks_.size()) {
        storageBytes.fetch_sub((chunks_.size() - needed) * kChunkBytes, std::memory_order_relaxed);
        chunks_.resize(needed);
    }
    if (needed == 0) {
        storageBytes.fetch_sub(chunks_.capacity() * kSlotBytes, std::memory_order_relaxed);
        std::vector<std::unique_ptr<RealRecord[]>>().swap(chunks_);
    }
}
