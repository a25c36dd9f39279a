// The real-time store: one RealBlock per acquisition run (or one restored
// from a CSV file at index 0), each an ordered list of raw readings.
//
// Blocks are reached by their current index, which deleting a block
// changes for those after it, or by their id, which never changes. A reader
// takes what it needs of a block in one hold (SnapshotOf, SnapshotById) and
// a writer changes a block's view state in one (WithBlock). Invalid block
// or record indexes are never errors: getters answer the fixed invalid
// results (0, -1, -1.0, the empty rectangle) and setters do nothing. See
// store_lock.h for who holds the lock when.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/data/list_geometry.h"
#include "app/data/record_list.h"
#include "app/data/store_lock.h"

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

// A block's own figures, apart from its records and view state.
struct RealBlockFigures {
    // The block's own number for its whole life, whatever its index: never
    // 0 and never the same for two blocks of the process.
    std::uint64_t id = 0;
    // Changes whenever the block's records change other than by appending,
    // or its display interval changes; never the same for two blocks. Lets
    // readers keep figures worked out from the records (statistics) and
    // bring them up to date with the newly published records only.
    std::uint64_t version = 0;
    std::int64_t startTime = 0;  // calendar seconds
    std::int64_t stopTime = 0;
    std::int32_t setting = 0;
    std::int32_t measInterval = 0;  // ms between readings
    std::int32_t saved = 0;
    std::int32_t restored = 0;
    std::int32_t live = 0;             // 1 from a live block's start until its run ends
    std::int32_t displayInterval = 0;  // ms between shown readings
};

struct RealBlock : RealBlockFigures {
    RealRecordList records;
    RealBlockView view;
    // The list's geometry at its last paint, from which the painted
    // rectangles are derived, and the rectangles set one by one since
    // (SetRecordRect), which take precedence over the derived ones.
    ListGeometry listLayout;
    std::map<std::int32_t, RealRect> rectOverrides;
};

// --- Blocks ---------------------------------------------------------------
int BlockCount();
// Adds a block (restored: at index 0, replacing an earlier restored block 0,
// with the given times; live: at the end, start and stop = now). Returns its
// index.
int AddBlock(int setting, int measInterval, int displayInterval, int restored,
             std::int64_t startTime, std::int64_t stopTime);
// AddBlock, giving the new block's id, and its index in *index (when not
// null), from the same hold: an index looked up by id in a later hold may
// already be another block's.
std::uint64_t AddBlockWithId(int setting, int measInterval, int displayInterval, int restored,
                             std::int64_t startTime, std::int64_t stopTime, int* index);
void DeleteBlock(int block);
// Deletes the block with that id and returns the index it had, with the
// number of blocks left in *blocks (when not null), in one hold; -1 when no
// block has that id.
int DeleteBlockById(std::uint64_t id, int* blocks);
void FreeAllBlocks();
int FirstBlockRestored();

// The stable id of a block (RealBlock::id); 0 when invalid.
std::uint64_t BlockId(int block);
// The current index of the block with that id; -1 when there is none.
int BlockIndexOfId(std::uint64_t id);
// 1 while the worker's run of a live block goes on (it may still append);
// 0 once the run has ended, for a restored block and when invalid.
int IsLive(int block);
// The worker's run of the block has ended.
void EndLiveRun(int block);
// EndLiveRun of the block with that id, giving its index and record count
// as they are then, all under one hold of the lock: a block deleted between
// a look-up by id and EndLiveRun by index would end another block's run,
// or none, and leave this one live. False (index -1, count 0) when no block
// has that id.
bool EndLiveRunById(std::uint64_t id, int* index, int* count);

// Told, with the store lock held, after every change that a keeper of
// copies of the blocks outside the store must look at: a live block added
// or its run ended, a block deleted or all freed, the saved flag set, the
// records changed other than by appending. Appends never tell it.
// OnBlockChange must return at once (it is called on the worker's thread
// too) and must not call into the store.
class BlockChangeObserver {
public:
    virtual ~BlockChangeObserver() = default;
    virtual void OnBlockChange() = 0;
};
// Registers an observer until it is removed. Once RemoveBlockChangeObserver
// returns, the observer is not being told and will not be told again.
void AddBlockChangeObserver(BlockChangeObserver* observer);
void RemoveBlockChangeObserver(BlockChangeObserver* observer);

std::int64_t StartTime(int block);  // 0 when invalid
std::int64_t StopTime(int block);   // 0 when invalid
int BlockSetting(int block);        // -1 when invalid
int MeasInterval(int block);        // -1 when invalid
int DisplayInterval(int block);     // -1 when invalid
void SetDisplayInterval(int block, int value);
int IsSaved(int block);  // -1 when invalid
void SetSaved(int block, int flag);
// SetSaved of the block with that id; false when there is none.
bool SetSavedById(std::uint64_t id, int flag);
// The display interval of the block with that id becomes value and its list
// starts again at its first row, in one hold; false (nothing changed) when
// no block has that id or its interval is value already.
bool SetDisplayIntervalById(std::uint64_t id, int value);
// The published count and view state; nullptr when invalid. Use only while
// holding a StoreLock; SnapshotOf and WithBlock need none.
RealBlockView* BlockView(int block);
int PublishedCount(int block);  // 0 when invalid
void SetPublishedCount(int block, int count);
// The block's version (see RealBlock::version); 0 when invalid.
std::uint64_t BlockVersion(int block);

// What a reader needs of one block, copied in one hold of the lock: a plain
// value, valid however the store changes afterwards.
struct BlockSnapshot : RealBlockFigures {
    int index = -1;
    int recordCount = 0;  // view.publishedCount of them are published
    RealBlockView view;
};
// The block at that index, or with that id; nothing when there is none.
std::optional<BlockSnapshot> SnapshotOf(int block);
std::optional<BlockSnapshot> SnapshotById(std::uint64_t id);

// Runs f(RealBlockView&) on the view state of the block with that id, under
// one hold of the lock; false (f not run) when no block has that id. f must
// not keep the reference. WithBlockAt does the same for an index, when the
// id (if not 0) is still the block's there: false otherwise.
template <class F>
bool WithBlock(std::uint64_t id, F&& f);
template <class F>
bool WithBlockAt(int block, std::uint64_t id, F&& f);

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
// AppendAndPublish on the block with that id, wherever it is now, in one
// worker step; returns the block's index, -1 (nothing appended) when no
// block has that id.
int AppendAndPublishById(std::uint64_t id, float raw);
int RecordCount(int block);              // length of the list; 0 when invalid
float RecordRaw(int block, int record);  // -1.0 when invalid
// Copies the raw figures of the records first .. first + count - 1 that exist
// into out (room for count floats); returns how many were copied, 0 when the
// block is invalid. For passes over many records.
int CopyRecordRaws(int block, int first, int count, float* out);
// Where the records of the block with that id lie in the store: chunks[c]
// holds records c x RealRecordList::kChunkRecords on; returns how many
// records there are (0, chunks empty, when no block has that id). Records
// never move while the block keeps them, and those below the published
// count do not change while its version stays: a reader of its own thread
// may read the records that existed when it asked through these pointers
// without holding the lock, for as long as it removes none.
int RecordChunksById(std::uint64_t id, std::vector<const RealRecord*>& chunks);
RealRect RecordRect(int block, int record);  // empty when invalid
void SetRecordRect(int block, int record, const RealRect& rect);
// The list's paint: every record below layout.records takes its rectangle
// from layout from now on (rectangles set one by one for them are dropped),
// as if the paint had emptied them and set those of the drawn rows.
void SetListLayout(int block, const ListGeometry& layout);
// The layout of the last paint; records = 0 when there was none (or the
// block is invalid).
ListGeometry ListLayout(int block);
// The first record below the published count whose painted rectangle
// contains (x, y) (left and top edges inside, right and bottom outside), as
// a walk over RecordRect would find it; -1 when there is none.
int RecordAtPoint(int block, int x, int y);
// Keeps only the records of the block's selection; afterwards the selection
// is (0, kept - 1) and the published count is the number kept. A block that
// lost records is no longer saved.
void KeepSelection(int block);
// KeepSelection of the block with that id; false when there is none.
bool KeepSelectionById(std::uint64_t id);

// --- Clock ----------------------------------------------------------------
// The calendar time used for live blocks (seconds). Tests may replace it;
// nullptr restores the system clock.
using StoreClock = std::int64_t (*)();
void SetStoreClock(StoreClock clock);
std::int64_t StoreNow();

// --- Implementation of the templates ---------------------------------------
namespace real_store_detail {
using ViewCall = void (*)(void* f, RealBlockView& view);
// The block with that id (index -1) or at that index whose id is id (any
// id when id is 0): call(f, view) under one hold; false when none.
bool WithView(int index, std::uint64_t id, ViewCall call, void* f);
template <class F>
void Call(void* f, RealBlockView& view) {
    (*static_cast<std::remove_reference_t<F>*>(f))(view);
}
}  // namespace real_store_detail

template <class F>
bool WithBlock(std::uint64_t id, F&& f) {
    if (id == 0) return false;
    return real_store_detail::WithView(-1, id, &real_store_detail::Call<F>,
                                       const_cast<void*>(static_cast<const void*>(&f)));
}

template <class F>
bool WithBlockAt(int block, std::uint64_t id, F&& f) {
    if (block < 0) return false;
    return real_store_detail::WithView(block, id, &real_store_detail::Call<F>,
                                       const_cast<void*>(static_cast<const void*>(&f)));
}
