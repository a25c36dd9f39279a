// The process-wide list of real-time blocks and its operations.
#include "app/data/real_store.h"

#include <algorithm>
#include <atomic>
#include <ctime>

namespace {

// Holds the process-wide list of real-time blocks, reached by index or by id. Apart from the clock
// functions, the public functions take the StoreLock before they look up a block, and several call
// each other while holding it, so the lock must allow nesting. Indexes shift as blocks come and
// go, so the ById functions find the index and act on it in one hold. Appended records count as
// shown once publishedCount covers them. A block's screen positions come from its list layout,
// overridden by rectangles set for single records.
std::vector<std::unique_ptr<RealBlock>>& Blocks() {
    static std::vector<std::unique_ptr<RealBlock>> blocks;
    return blocks;
}

// Null selects the system time in StoreNow. It is atomic because it is set and read without the
// store lock.
std::atomic<StoreClock> storeClock{nullptr};
// One counter serves all blocks, so a version number is not given out twice, even to different
// blocks.
std::atomic<std::uint64_t> lastVersion{0};
// Incremented before use, so ids start at 1 and 0 is free to mean no block. Deleting a block does
// not release its id.
std::uint64_t lastId = 0;  // under the store lock
// Under the store lock, as every call of SignalChange is.
std::vector<BlockChangeObserver*>& Observers() {
    static std::vector<BlockChangeObserver*> observers;
    return observers;
}

void SignalChange() {
    // Observers run inside the caller's lock hold. They must not add or remove observers from
    // OnBlockChange, because this loop walks the list itself.
    for (BlockChangeObserver* observer : Observers()) observer->OnBlockChange();
}

std::uint64_t NewVersion() {
    // fetch_add returns the old value, so the first version is 1 and BlockVersion can use 0 for a
    // missing block.
    return lastVersion.fetch_add(1, std::memory_order_relaxed) + 1;
}

// The block at index, or nullptr. Caller holds the store lock.
RealBlock* Find(int block) {
    auto& blocks = Blocks();
    // A -1 from FindIndexOfId ends here as nullptr, so callers can pass its result on without
    // testing it.
    if (block < 0 || static_cast<std::size_t>(block) >= blocks.size()) return nullptr;
    return blocks[static_cast<std::size_t>(block)].get();
}

// The index of the block with that id, or -1. Caller holds the store lock.
int FindIndexOfId(std::uint64_t id) {
    const auto& blocks = Blocks();
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        if (blocks[i]->id == id) return static_cast<int>(i);
    }
    return -1;
}

// The pointer is meant for the caller's own lock hold, since KeepSelection may later move or drop
// the record.
RealRecord* FindRecord(int block, int record) {
    RealBlock* b = Find(block);
    if (b == nullptr || record < 0 || static_cast<std::size_t>(record) >= b->records.size())
        return nullptr;
    return &b->records[static_cast<std::size_t>(record)];
}

// A recorded block that gains records holds what its file does not: it is
// no longer saved (a save of a live block, asked for as its run began,
// marked it so).  A restored block is filled from its file.
void UnsaveOnAppend(RealBlock& b) {
    // Returning early for an unsaved block means that observers hear of the change from saved to
    // unsaved, not of each record.
    if (b.saved == 0 || b.restored != 0) return;
    b.saved = 0;
    SignalChange();
}

void AppendLocked(RealBlock& b, float raw) {
    // The stop time of a recorded block follows its latest record; a restored block keeps the one
    // it was added with.
    if (b.restored == 0) b.stopTime = StoreNow();
    b.records.push_back(RealRecord{raw});
    UnsaveOnAppend(b);
}

}  // namespace

void SetStoreClock(StoreClock clock) {
    storeClock.store(clock);
}

std::int64_t StoreNow() {
    // Loaded once, so the null test and the call use the same pointer even if SetStoreClock runs
    // in between.
    StoreClock clock = storeClock.load();
    return clock != nullptr ? clock() : static_cast<std::int64_t>(std::time(nullptr));
}

int BlockCount() {
    StoreLock lock;
    return static_cast<int>(Blocks().size());
}

// Keeps at most one restored block, at index 0, with recorded blocks behind it in the order they
// were added. With blocks R, A, B, where R is restored, adding another restored block drops R and
// returns 0, and A and B stay at 1 and 2. Without R, A and B would move up from 0 and 1. The time
// arguments count only for a restored block.
int AddBlock(int setting, int measInterval, int displayInterval, int restored,
             std::int64_t startTime, std::int64_t stopTime) {
    StoreLock lock;
    auto& blocks = Blocks();
    if (restored != 0 && !blocks.empty() && blocks.front()->restored != 0) {
        blocks.erase(blocks.begin());
    }
    auto block = std::make_unique<RealBlock>();
    block->id = ++lastId;
    block->version = NewVersion();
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
    if (restored != 0) {
        blocks.insert(blocks.begin(), std::move(block));
        return 0;
    }
    block->live = 1;
    blocks.push_back(std::move(block));
    SignalChange();
    return static_cast<int>(blocks.size()) - 1;
}

std::uint64_t AddBlockWithId(int setting, int measInterval, int displayInterval, int restored,
                             std::int64_t startTime, std::int64_t stopTime, int* index) {
    // Held across both calls, so the index cannot shift before BlockId reads it.
    StoreLock lock;
    const int added =
        AddBlock(setting, measInterval, displayInterval, restored, startTime, stopTime);
    if (index != nullptr) *index = added;
    return BlockId(added);
}

// Later blocks move down by one, so an index kept from before may now mean another block. An index
// without a block changes nothing and signals nothing.
void DeleteBlock(int block) {
    StoreLock lock;
    if (Find(block) == nullptr) return;
    auto& blocks = Blocks();
    blocks.erase(blocks.begin() + block);
    SignalChange();
}

int DeleteBlockById(std::uint64_t id, int* blocks) {
    StoreLock lock;
    const int index = FindIndexOfId(id);
    // An unknown id passes -1, which DeleteBlock ignores; the count and the -1 are still reported.
    DeleteBlock(index);
    if (blocks != nullptr) *blocks = static_cast<int>(Blocks().size());
    return index;
}

void FreeAllBlocks() {
    StoreLock lock;
    // The swap hands the blocks to a temporary that dies at the end of this statement, so they are
    // gone before observers are told, and the list's own capacity goes with them.
    std::vector<std::unique_ptr<RealBlock>>().swap(Blocks());
    SignalChange();
}

std::uint64_t BlockId(int block) {
    StoreLock lock;
    const RealBlock* b = Find(block);
    return b != nullptr ? b->id : 0;
}

int BlockIndexOfId(std::uint64_t id) {
    StoreLock lock;
    return FindIndexOfId(id);
}

int IsLive(int block) {
    StoreLock lock;
    const RealBlock* b = Find(block);
    return b != nullptr ? b->live : 0;
}

void EndLiveRun(int block) {
    StoreLock lock;
    RealBlock* b = Find(block);
    // A second end of the same run stops here, so observers are told once.
    if (b == nullptr || b->live == 0) return;
    b->live = 0;
    SignalChange();
}

// The outputs are filled even for an unknown id, with index -1 and count 0. True means that the
// block exists, even if its run had already ended.
bool EndLiveRunById(std::uint64_t id, int* index, int* count) {
    StoreLock lock;
    const int found = FindIndexOfId(id);
    RealBlock* b = Find(found);
    if (index != nullptr) *index = found;
    if (count != nullptr) *count = b != nullptr ? static_cast<int>(b->records.size()) : 0;
    if (b == nullptr) return false;
    EndLiveRun(found);
    return true;
}

// An observer added twice is told twice for each change; one removal takes out both entries.
void AddBlockChangeObserver(BlockChangeObserver* observer) {
    StoreLock lock;
    if (observer != nullptr) Observers().push_back(observer);
}

void RemoveBlockChangeObserver(BlockChangeObserver* observer) {
    // Observers are told under the lock: once this returns, none of them
    // is being told.
    StoreLock lock;
    auto& observers = Observers();
    observers.erase(std::remove(observers.begin(), observers.end(), observer), observers.end());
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
    // Returns -1 because 0 is a valid setting index.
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
    if (RealBlock* b = Find(block)) {
        b->displayInterval = value;
        // Creation, this function and KeepSelection renew the version. Appending does not, so
        // growth has to be noticed by the record count.
        b->version = NewVersion();
    }
}

int IsSaved(int block) {
    StoreLock lock;
    const RealBlock* b = Find(block);
    // Here -1 tells a missing block from an unsaved one, which gives 0.
    return b != nullptr ? b->saved : -1;
}

void SetSaved(int block, int flag) {
    StoreLock lock;
    if (RealBlock* b = Find(block)) {
        b->saved = flag;
        SignalChange();
    }
}

bool SetSavedById(std::uint64_t id, int flag) {
    StoreLock lock;
    const int index = FindIndexOfId(id);
    if (index < 0) return false;
    SetSaved(index, flag);
    return true;
}

bool SetDisplayIntervalById(std::uint64_t id, int value) {
    StoreLock lock;
    const int index = FindIndexOfId(id);
    RealBlock* b = Find(index);
    // Setting the value the block already has returns false and leaves its version and scroll
    // position alone.
    if (b == nullptr || b->displayInterval == value) return false;
    SetDisplayInterval(index, value);
    b->view.firstVisibleRow = 0;
    return true;
}

RealBlockView* BlockView(int block) {
    StoreLock lock;
    RealBlock* b = Find(block);
    // Blocks are held by unique_ptr, so this address survives changes to the list and ends only
    // with the block itself.
    return b != nullptr ? &b->view : nullptr;
}

int PublishedCount(int block) {
    StoreLock lock;
    const RealBlock* b = Find(block);
    return b != nullptr ? b->view.publishedCount : 0;
}

void SetPublishedCount(int block, int count) {
    StoreLock lock;
    if (RealBlock* b = Find(block)) b->view.publishedCount = count;
}

std::uint64_t BlockVersion(int block) {
    StoreLock lock;
    const RealBlock* b = Find(block);
    return b != nullptr ? b->version : 0;
}

namespace {

BlockSnapshot SnapshotLocked(const RealBlock& b, int index) {
    // The count and the view are read in one lock hold, so they describe the same moment.
    return BlockSnapshot{{b}, index, static_cast<int>(b.records.size()), b.view};
}

}  // namespace

std::optional<BlockSnapshot> SnapshotOf(int block) {
    StoreLock lock;
    const RealBlock* b = Find(block);
    if (b == nullptr) return std::nullopt;
    return SnapshotLocked(*b, block);
}

std::optional<BlockSnapshot> SnapshotById(std::uint64_t id) {
    StoreLock lock;
    const int index = FindIndexOfId(id);
    const RealBlock* b = Find(index);
    if (b == nullptr) return std::nullopt;
    return SnapshotLocked(*b, index);
}

// A non-negative index picks the block, and a non-zero id must then match it; a negative index
// leaves the search to the id. The call runs on the view inside the lock hold, with f passed
// through as given.
bool real_store_detail::WithView(int index, std::uint64_t id, ViewCall call, void* f) {
    StoreLock lock;
    RealBlock* b = Find(index >= 0 ? index : FindIndexOfId(id));
    if (b == nullptr || (id != 0 && b->id != id)) return false;
    call(f, b->view);
    return true;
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
    // The whole batch costs one lock hold, one clock reading and at most one signal. It is not
    // published here: publishedCount stays as it was.
    b->records.append(raws, static_cast<std::size_t>(count));
    if (b->restored == 0) b->stopTime = StoreNow();
    UnsaveOnAppend(*b);
}

void AppendAndPublish(int block, float raw) {
    StoreLock lock(kWorkerStep);
    if (RealBlock* b = Find(block)) {
        AppendLocked(*b, raw);
        // Published in the same hold as the append, so other holders of the lock see the record
        // and the new count together.
        b->view.publishedCount = static_cast<std::int32_t>(b->records.size());
    }
}

int AppendAndPublishById(std::uint64_t id, float raw) {
    StoreLock lock(kWorkerStep);
    // Looked up for each record, because the block may have moved since the last one. The caller
    // gets its present index, or -1 once it is gone.
    const int index = FindIndexOfId(id);
    RealBlock* b = Find(index);
    if (b == nullptr) return -1;
    AppendLocked(*b, raw);
    b->view.publishedCount = static_cast<std::int32_t>(b->records.size());
    return index;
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
    // Cuts the request at the last record: with 100 records, first 95 and count 10 copy 5.
    const std::size_t end = std::min(size, begin + static_cast<std::size_t>(count));
    // A chunk at a time: its records lie side by side.
    constexpr std::size_t kChunk = RealRecordList::kChunkRecords;
    for (std::size_t i = begin; i < end;) {
        // A run stops at the end of the request or of the chunk, whichever is nearer, since r[k]
        // may not step into another chunk. Starting at record 3, the first run has at most kChunk
        // - 3 records, and later runs start on a chunk border.
        const std::size_t run = std::min(end - i, kChunk - i % kChunk);
        const RealRecord* r = &b->records[i];
        for (std::size_t k = 0; k < run; ++k) out[k] = r[k].raw;
        out += run;
        i += run;
    }
    return static_cast<int>(end - begin);
}

int RecordChunksById(std::uint64_t id, std::vector<const RealRecord*>& chunks) {
    StoreLock lock;
    chunks.clear();
    const RealBlock* b = Find(FindIndexOfId(id));
    if (b == nullptr) return 0;
    // These pointers do not own the chunks, so the records must be kept alive while they are used.
    // The count returned tells how many records the chunks hold.
    for (std::size_t c = 0; c < b->records.chunkCount(); ++c) chunks.push_back(b->records.chunk(c));
    return static_cast<int>(b->records.size());
}

RealRect RecordRect(int block, int record) {
    StoreLock lock;
    const RealBlock* b = Find(block);
    if (b == nullptr || FindRecord(block, record) == nullptr) return {};
    const auto set = b->rectOverrides.find(record);
    // A rectangle set for this record takes precedence over the cell the layout computes.
    if (set != b->rectOverrides.end()) return set->second;
    return b->listLayout.CellOf(record);
}

void SetRecordRect(int block, int record, const RealRect& rect) {
    StoreLock lock;
    if (FindRecord(block, record) == nullptr) return;
    // FindRecord has already found the block, so Find cannot return nullptr here.
    Find(block)->rectOverrides[record] = rect;
}

void SetListLayout(int block, const ListGeometry& layout) {
    StoreLock lock;
    RealBlock* b = Find(block);
    if (b == nullptr) return;
    b->listLayout = layout;
    auto& set = b->rectOverrides;
    // The new layout speaks for the records below its count, so their single rectangles go. With
    // layout.records 40, those of records 0 to 39 are erased and that of record 40 stays.
    set.erase(set.begin(), set.lower_bound(layout.records));
}

namespace {

bool Contains(const RealRect& r, int x, int y) {
    // Right and bottom edges are outside, as in ListGeometry, so adjoining cells do not share a
    // point.
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

}  // namespace

int RecordAtPoint(int block, int x, int y) {
    StoreLock lock;
    const RealBlock* b = Find(block);
    if (b == nullptr) return -1;
    // Records not yet published, or no longer stored, cannot be hit.
    const std::int64_t below = std::min<std::int64_t>(b->view.publishedCount,
                                                      static_cast<std::int64_t>(b->records.size()));
    // The one drawn cell under the point, if any ...
    std::int64_t found = b->listLayout.RecordAt(x, y);
    // A record with its own rectangle is not where the layout puts it, so its layout cell does not
    // count as a hit.
    if (found >= below || b->rectOverrides.count(static_cast<std::int32_t>(found)) != 0) found = -1;
    // ... unless a rectangle set one by one comes first.
    for (const auto& [record, rect] : b->rectOverrides) {
        // The map is in record order, so the lowest matching record wins and the search can stop
        // early. With found 12, a set rectangle of record 7 under the point returns 7, and one of
        // record 15 is not examined.
        if (record >= below || (found >= 0 && record >= found)) break;
        if (Contains(rect, x, y)) return record;
    }
    return static_cast<int>(found);
}

ListGeometry ListLayout(int block) {
    StoreLock lock;
    const RealBlock* b = Find(block);
    return b != nullptr ? b->listLayout : ListGeometry{};
}

// Cuts the block down to its selected records, renumbers them from 0 and carries their screen
// rectangles along, so that RecordAtPoint still finds them before the next SetListLayout.
void KeepSelection(int block) {
    StoreLock lock;
    RealBlock* b = Find(block);
    if (b == nullptr) return;
    // The rectangles of the drawn rows move with their records: they are
    // set one by one from here on, like any other set rectangle.
    const ListGeometry& layout = b->listLayout;
    for (std::int64_t column = 0; column < layout.Columns(); ++column) {
        const SampleRange drawn = layout.DrawnSamples(column);
        for (std::int64_t sample = drawn.first; sample <= drawn.last; ++sample) {
            const auto record = static_cast<std::int32_t>(layout.RecordOf(sample));
            // try_emplace leaves a rectangle that was already set, the same precedence RecordRect
            // gives it.
            b->rectOverrides.try_emplace(record, layout.CellOfSample(sample));
        }
    }
    // The layout computes cells from the old record numbers, so it is emptied once its cells are
    // in the map.
    b->listLayout = ListGeometry{};
    std::map<std::int32_t, RealRect> movedRects;
    auto setRect = b->rectOverrides.begin();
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
        const bool keep = pos >= first && pos <= last;
        // The map and the loop both ascend, so one iterator keeps pace with i and no lookup is
        // needed.
        if (setRect != b->rectOverrides.end() && setRect->first == static_cast<std::int64_t>(i)) {
            if (keep) movedRects.emplace(static_cast<std::int32_t>(kept), setRect->second);
            ++setRect;
        }
        if (keep) {
            // kept never passes i, so the copy overwrites no record that is still to be read.
            if (kept != i) b->records[kept] = b->records[i];
            ++kept;
        } else {
            if (pos < first) --first;
            if (pos < last) --last;
        }
    }
    // A block that lost records no longer holds what a file was written from.
    if (kept != n) b->saved = 0;
    b->records.truncate(kept);
    b->rectOverrides = std::move(movedRects);
    // Record numbers now mean other records, so anything remembered under the old version no
    // longer applies.
    b->version = NewVersion();
    b->view.selectionFirst = 0;
    // When nothing is kept this is -1, which makes the selection an empty range.
    b->view.selectionLast = static_cast<std::int32_t>(kept) - 1;
    b->view.publishedCount = static_cast<std::int32_t>(kept);
    SignalChange();
}

bool KeepSelectionById(std::uint64_t id) {
    StoreLock lock;
    const int index = FindIndexOfId(id);
    if (index < 0) return false;
    KeepSelection(index);
    return true;
}
