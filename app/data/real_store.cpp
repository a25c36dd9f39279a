// The process-wide list of real-time blocks and its operations.
#include "app/data/real_store.h"

#include <algorithm>
#include <atomic>
#include <ctime>

namespace {

std::vector<std::unique_ptr<RealBlock>>& Blocks() {
    static std::vector<std::unique_ptr<RealBlock>> blocks;
    return blocks;
}

std::atomic<StoreClock> storeClock{nullptr};

// Serials of the blocks; the store lock guards it like the blocks.
std::uint64_t lastSerial = 0;

// The block at index, or nullptr. Caller holds the store lock.
RealBlock* Find(int block) {
    auto& blocks = Blocks();
    if (block < 0 || static_cast<std::size_t>(block) >= blocks.size()) return nullptr;
    return blocks[static_cast<std::size_t>(block)].get();
}

RealRecord* FindRecord(int block, int record) {
    RealBlock* b = Find(block);
    if (b == nullptr || record < 0 || static_cast<std::size_t>(record) >= b->records.size())
        return nullptr;
    return &b->records[static_cast<std::size_t>(record)];
}

void AppendLocked(RealBlock& b, float raw) {
    if (b.restored == 0) b.stopTime = StoreNow();
    b.records.push_back(RealRecord{raw, RealRect{}});
}

}  // namespace

void SetStoreClock(StoreClock clock) {
    storeClock.store(clock);
}

std::int64_t StoreNow() {
    StoreClock clock = storeClock.load();
    return clock != nullptr ? clock() : static_cast<std::int64_t>(std::time(nullptr));
}

int BlockCount() {
    StoreLock lock;
    return static_cast<int>(Blocks().size());
}

int AddBlock(int setting, int measInterval, int displayInterval, int restored,
             std::int64_t startTime, std::int64_t stopTime) {
    StoreLock lock;
    auto& blocks = Blocks();
    if (restored != 0 && !blocks.empty() && blocks.front()->restored != 0) {
        blocks.erase(blocks.begin());
    }
    auto block = std::make_unique<RealBlock>();
    if (restored != 0) {
        block->startTime = startTime;
        block->stopTime = stopTime;
    } else {
        block->startTime = block->stopTime = StoreNow();
    }
    block->setting = setting;
    block->measInterval = measInterval;
    block->displayInterval = displayInterval;
    block->saved = block->restored = restored != 0 ? 1 : 0;
    block->serial = ++lastSerial;
    if (restored != 0) {
        blocks.insert(blocks.begin(), std::move(block));
        return 0;
    }
    blocks.push_back(std::move(block));
    return static_cast<int>(blocks.size()) - 1;
}

void DeleteBlock(int block) {
    StoreLock lock;
    if (Find(block) == nullptr) return;
    auto& blocks = Blocks();
    blocks.erase(blocks.begin() + block);
}

void FreeAllBlocks() {
    StoreLock lock;
    std::vector<std::unique_ptr<RealBlock>>().swap(Blocks());
}

int FirstBlockRestored() {
    StoreLock lock;
    const RealBlock* b = Find(0);
    return b != nullptr && b->restored != 0 ? 1 : 0;
}

std::int64_t StartTime(int block) {
    StoreLock lock;
    const RealBlock* b = Find(block);
    return b != nullptr ? b->startTime : 0;
}

std::int64_t StopTime(int block) {
    StoreLock lock;
    const RealBlock* b = Find(block);
    return b != nullptr ? b->stopTime : 0;
}

int BlockSetting(int block) {
    StoreLock lock;
    const RealBlock* b = Find(block);
    return b != nullptr ? b->setting : -1;
}

int MeasInterval(int block) {
    StoreLock lock;
    const RealBlock* b = Find(block);
    return b != nullptr ? b->measInterval : -1;
}

int DisplayInterval(int block) {
    StoreLock lock;
    const RealBlock* b = Find(block);
    return b != nullptr ? b->displayInterval : -1;
}

void SetDisplayInterval(int block, int value) {
    StoreLock lock;
    if (RealBlock* b = Find(block)) b->displayInterval = value;
}

int IsSaved(int block) {
    StoreLock lock;
    const RealBlock* b = Find(block);
    return b != nullptr ? b->saved : -1;
}

void SetSaved(int block, int flag) {
    StoreLock lock;
    if (RealBlock* b = Find(block)) b->saved = flag;
}

RealBlockView* BlockView(int block) {
    StoreLock lock;
    RealBlock* b = Find(block);
    return b != nullptr ? &b->view : nullptr;
}

int PublishedCount(int block) {
    StoreLock lock;
    const RealBlock* b = Find(block);
    return b != nullptr ? b->view.publishedCount : 0;
}

std::uint64_t BlockSerial(int block) {
    StoreLock lock;
    const RealBlock* b = Find(block);
    return b != nullptr ? b->serial : 0;
}

void SetPublishedCount(int block, int count) {
    StoreLock lock;
    if (RealBlock* b = Find(block)) b->view.publishedCount = count;
}

void AppendRecord(int block, float raw) {
    StoreLock lock;
    if (RealBlock* b = Find(block)) AppendLocked(*b, raw);
}

void AppendRecords(int block, const float* raws, int count) {
    if (raws == nullptr || count <= 0) return;
    StoreLock lock;
    RealBlock* b = Find(block);
    if (b == nullptr) return;
    b->records.append(raws, static_cast<std::size_t>(count));
    if (b->restored == 0) b->stopTime = StoreNow();
}

void AppendAndPublish(int block, float raw) {
    StoreLock lock(kWorkerStep);
    if (RealBlock* b = Find(block)) {
        AppendLocked(*b, raw);
        b->view.publishedCount = static_cast<std::int32_t>(b->records.size());
    }
}

int RecordCount(int block) {
    StoreLock lock;
    const RealBlock* b = Find(block);
    return b != nullptr ? static_cast<int>(b->records.size()) : 0;
}

float RecordRaw(int block, int record) {
    StoreLock lock;
    const RealRecord* r = FindRecord(block, record);
    return r != nullptr ? r->raw : -1.0f;
}

int CopyRecordRaws(int block, int first, int count, float* out) {
    StoreLock lock;
    const RealBlock* b = Find(block);
    if (b == nullptr || out == nullptr || first < 0 || count <= 0) return 0;
    const auto size = b->records.size();
    const auto begin = static_cast<std::size_t>(first);
    if (begin >= size) return 0;
    const std::size_t end = std::min(size, begin + static_cast<std::size_t>(count));
    for (std::size_t i = begin; i < end; ++i) *out++ = b->records[i].raw;
    return static_cast<int>(end - begin);
}

RealRect RecordRect(int block, int record) {
    StoreLock lock;
    const RealRecord* r = FindRecord(block, record);
    return r != nullptr ? r->rect : RealRect{};
}

void SetRecordRect(int block, int record, const RealRect& rect) {
    StoreLock lock;
    if (RealRecord* r = FindRecord(block, record)) r->rect = rect;
}

void KeepSelection(int block) {
    StoreLock lock;
    RealBlock* b = Find(block);
    if (b == nullptr) return;
    // Walk the records as if each one outside the selection were removed in
    // turn: the position stays put on a removal and the selection bounds
    // shift down with the records before them. Kept records are compacted
    // towards the front in the same pass.
    std::int64_t first = b->view.selectionFirst;
    std::int64_t last = b->view.selectionLast;
    std::size_t kept = 0;
    const std::size_t n = b->records.size();
    for (std::size_t i = 0; i < n; ++i) {
        const auto pos = static_cast<std::int64_t>(kept);
        if (pos >= first && pos <= last) {
            if (kept != i) b->records[kept] = b->records[i];
            ++kept;
        } else {
            if (pos < first) --first;
            if (pos < last) --last;
        }
    }
    if (kept != n) b->serial = ++lastSerial;
    b->records.truncate(kept);
    b->view.selectionFirst = 0;
    b->view.selectionLast = static_cast<std::int32_t>(kept) - 1;
    b->view.publishedCount = static_cast<std::int32_t>(kept);
}
