// The real-time store: block order, records, selection trimming, defaults.
#include "app/data/real_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/data/acq_settings.h"
#include "app/data/mem_images.h"

namespace {

std::int64_t fakeNow = 1000;
std::int64_t FakeClock() {
    return fakeNow;
}

class RealStore : public testing::Test {
protected:
    void SetUp() override {
        fakeNow = 1000;
        SetStoreClock(&FakeClock);
        InitDataStores(300);
    }
    void TearDown() override {
        FreeAllBlocks();
        SetStoreClock(nullptr);
    }
    // A live block of setting s with n records whose raw figures are 0..n-1.
    static int LiveBlock(int s, int n = 0) {
        const int b = AddBlock(s, 100, 500, 0, 0, 0);
        for (int i = 0; i < n; ++i) AppendRecord(b, static_cast<float>(i));
        return b;
    }
    static std::vector<int> Settings() {
        std::vector<int> out;
        for (int b = 0; b < BlockCount(); ++b) out.push_back(BlockSetting(b));
        return out;
    }
};

TEST_F(RealStore, LiveBlocksAppendRestoredBlocksGoFirst) {
    EXPECT_EQ(BlockCount(), 0);
    EXPECT_EQ(FirstBlockRestored(), 0);
    EXPECT_EQ(LiveBlock(1), 0);
    EXPECT_EQ(LiveBlock(2), 1);

    // Restoring in front of live blocks inserts: every live index goes up.
    EXPECT_EQ(AddBlock(7, 50, 1000, 1, 111, 222), 0);
    EXPECT_EQ(Settings(), (std::vector<int>{7, 1, 2}));
    EXPECT_EQ(FirstBlockRestored(), 1);
    EXPECT_EQ(StartTime(0), 111);
    EXPECT_EQ(StopTime(0), 222);
    EXPECT_EQ(IsSaved(0), 1);
    EXPECT_EQ(MeasInterval(0), 50);
    EXPECT_EQ(DisplayInterval(0), 1000);

    // A second restore replaces the first: count and later indexes stay.
    EXPECT_EQ(AddBlock(8, 50, 1000, 1, 333, 444), 0);
    EXPECT_EQ(Settings(), (std::vector<int>{8, 1, 2}));
    EXPECT_EQ(StartTime(0), 333);

    // A live block lands at the end and starts now, unsaved.
    fakeNow = 5000;
    EXPECT_EQ(LiveBlock(3), 3);
    EXPECT_EQ(StartTime(3), 5000);
    EXPECT_EQ(StopTime(3), 5000);
    EXPECT_EQ(IsSaved(3), 0);
    EXPECT_EQ(FirstBlockRestored(), 1);

    StoreLock lock;
    const RealBlockView* view = BlockView(3);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->publishedCount, 0);
    EXPECT_EQ(view->firstVisibleRow, 0);
    EXPECT_EQ(view->graphYScaleIndex, 0);
    EXPECT_EQ(view->selectionFirst, 0);
    EXPECT_EQ(view->selectionLast, 0);
}

TEST_F(RealStore, DeleteRenumbersAndFreeAllEmpties) {
    LiveBlock(1, 3);
    LiveBlock(2, 3);
    LiveBlock(3, 3);
    DeleteBlock(1);
    EXPECT_EQ(Settings(), (std::vector<int>{1, 3}));
    EXPECT_EQ(RecordCount(1), 3);
    DeleteBlock(0);
    DeleteBlock(0);
    EXPECT_EQ(BlockCount(), 0);
    LiveBlock(4, static_cast<int>(RealRecordList::kChunkRecords) + 1);
    EXPECT_GT(RecordStorageBytes(), 0u);
    FreeAllBlocks();
    EXPECT_EQ(BlockCount(), 0);
    EXPECT_EQ(RecordStorageBytes(), 0u);
}

TEST_F(RealStore, InvalidIndexesGiveFixedResults) {
    const int b = LiveBlock(2, 2);
    SetRecordRect(b, 1, RealRect{1, 2, 3, 4});
    for (int bad : {-1, -2, 1, 99}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(RecordCount(bad), 0);
        EXPECT_EQ(StartTime(bad), 0);
        EXPECT_EQ(StopTime(bad), 0);
        EXPECT_EQ(BlockSetting(bad), -1);
        EXPECT_EQ(MeasInterval(bad), -1);
        EXPECT_EQ(DisplayInterval(bad), -1);
        EXPECT_EQ(IsSaved(bad), -1);
        EXPECT_EQ(PublishedCount(bad), 0);
        EXPECT_EQ(BlockView(bad), nullptr);
        EXPECT_EQ(RecordRaw(bad, 0), -1.0f);
        EXPECT_TRUE(RecordRect(bad, 0).IsEmpty());
        // Operations on an invalid block do nothing.
        SetDisplayInterval(bad, 7);
        SetSaved(bad, 1);
        SetPublishedCount(bad, 5);
        SetRecordRect(bad, 0, RealRect{9, 9, 9, 9});
        AppendRecord(bad, 1.0f);
        const float raws[2] = {1.0f, 2.0f};
        AppendRecords(bad, raws, 2);
        AppendAndPublish(bad, 1.0f);
        KeepSelection(bad);
        DeleteBlock(bad);
    }
    for (int badRecord : {-1, 2, 1000000}) {
        EXPECT_EQ(RecordRaw(b, badRecord), -1.0f);
        EXPECT_TRUE(RecordRect(b, badRecord).IsEmpty());
        SetRecordRect(b, badRecord, RealRect{9, 9, 9, 9});
    }
    EXPECT_EQ(BlockCount(), 1);
    EXPECT_EQ(RecordCount(b), 2);
    EXPECT_EQ(DisplayInterval(b), 500);
    EXPECT_EQ(IsSaved(b), 0);
    EXPECT_EQ(RecordRect(b, 1), (RealRect{1, 2, 3, 4}));
    EXPECT_TRUE(RecordRect(b, 0).IsEmpty());
}

TEST_F(RealStore, AppendMovesStopTimeOfLiveBlocksOnly) {
    const int live = LiveBlock(0);
    const int restored = AddBlock(0, 100, 100, 1, 10, 20);
    const int liveNow = live + 1;  // moved up by the restore
    fakeNow = 1005;
    AppendRecord(liveNow, 1.5f);
    AppendRecord(restored, 2.5f);
    EXPECT_EQ(StartTime(liveNow), 1000);
    EXPECT_EQ(StopTime(liveNow), 1005);
    EXPECT_EQ(StartTime(restored), 10);
    EXPECT_EQ(StopTime(restored), 20);
    EXPECT_EQ(RecordRaw(liveNow, 0), 1.5f);
    EXPECT_EQ(RecordRaw(restored, 0), 2.5f);
}

// The bulk append against the same figures appended one by one, from list
// lengths around chunk ends and with runs that fill, cross and span chunks:
// same records, empty rectangles, same storage, and the list goes on growing
// correctly afterwards.
TEST_F(RealStore, BulkAppendMatchesRecordByRecord) {
    constexpr int kChunk = static_cast<int>(RealRecordList::kChunkRecords);
    const struct {
        int before, count;
    } rows[] = {
        // clang-format off
        {0, 1},
        {0, kChunk},
        {0, kChunk + 1},
        {kChunk - 1, 1},
        {kChunk - 1, 2},
        {kChunk, 1},
        {3, 3 * kChunk + 5},
        {kChunk + 7, kChunk - 7},
        {5, 0},
        {kChunk - 3, 6},
        // clang-format on
    };
    // One row; a row whose lists differ in length ends there, and a row
    // reports its first record that differs only.
    const auto runRow = [](int before, int count) {
        FreeAllBlocks();
        std::vector<float> raws(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i)
            raws[static_cast<std::size_t>(i)] = 0.5f * static_cast<float>(i) - 1.0f;

        const int one = LiveBlock(0, before);
        SetRecordRect(one, before - 1, RealRect{1, 1, 1, 1});
        const std::size_t bytesBefore = RecordStorageBytes();
        for (float raw : raws) AppendRecord(one, raw);
        AppendRecord(one, 99.0f);
        const std::size_t bytesOne = RecordStorageBytes() - bytesBefore;

        const int bulk = LiveBlock(0, before);
        SetRecordRect(bulk, before - 1, RealRect{1, 1, 1, 1});
        const std::size_t bytesMid = RecordStorageBytes();
        AppendRecords(bulk, raws.data(), count);
        AppendRecord(bulk, 99.0f);
        EXPECT_EQ(RecordStorageBytes() - bytesMid, bytesOne);

        const int n = before + count + 1;
        EXPECT_EQ(RecordCount(one), n);
        ASSERT_EQ(RecordCount(bulk), RecordCount(one));
        for (int i = 0; i < RecordCount(one); ++i) {
            if (RecordRaw(bulk, i) != RecordRaw(one, i) ||
                RecordRect(bulk, i) != RecordRect(one, i)) {
                ADD_FAILURE() << "record " << i << " differs: raw " << RecordRaw(bulk, i)
                              << ", record by record " << RecordRaw(one, i);
                break;
            }
        }
        EXPECT_EQ(PublishedCount(bulk), 0);
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.before << " + " << row.count);
        runRow(row.before, row.count);
    }
}

TEST_F(RealStore, BulkAppendStopTimeRules) {
    const int live = LiveBlock(0);
    AddBlock(0, 100, 100, 1, 10, 20);
    const int liveNow = live + 1;
    const float raws[3] = {1.0f, -1.0f, 3.0f};
    fakeNow = 1007;
    AppendRecords(liveNow, raws, 3);
    AppendRecords(0, raws, 3);
    EXPECT_EQ(StopTime(liveNow), 1007);
    EXPECT_EQ(StartTime(liveNow), 1000);
    EXPECT_EQ(StopTime(0), 20);
    EXPECT_EQ(StartTime(0), 10);
    EXPECT_EQ(RecordRaw(0, 1), -1.0f);

    // Nothing to append: no record, and a live block's stop time stays.
    fakeNow = 2000;
    AppendRecords(liveNow, raws, 0);
    AppendRecords(liveNow, raws, -4);
    AppendRecords(liveNow, nullptr, 3);
    EXPECT_EQ(RecordCount(liveNow), 3);
    EXPECT_EQ(StopTime(liveNow), 1007);
}

TEST_F(RealStore, PublishedCountIsTheWritersChoice) {
    const int b = LiveBlock(0);
    AppendRecord(b, 1.0f);
    AppendRecord(b, 2.0f);
    EXPECT_EQ(RecordCount(b), 2);
    EXPECT_EQ(PublishedCount(b), 0);
    AppendAndPublish(b, 3.0f);
    EXPECT_EQ(PublishedCount(b), 3);
    SetPublishedCount(b, 1);
    EXPECT_EQ(PublishedCount(b), 1);
}

TEST_F(RealStore, RecordsSurviveChunkBoundaries) {
    const int n = 2 * static_cast<int>(RealRecordList::kChunkRecords) + 3;
    const int b = LiveBlock(0, n);
    ASSERT_EQ(RecordCount(b), n);
    for (int i : {0, n / 2 - 1, n / 2, n - 1}) {
        EXPECT_EQ(RecordRaw(b, i), static_cast<float>(i));
        EXPECT_TRUE(RecordRect(b, i).IsEmpty());
    }
}

TEST_F(RealStore, CopyRecordRawsClipsToTheList) {
    const int chunk = static_cast<int>(RealRecordList::kChunkRecords);
    const int b = LiveBlock(0, chunk + 4);
    std::vector<float> out(16, -7.0f);
    struct Row {
        int block, first, count, copied;
    };
    const Row rows[] = {
        // clang-format off
        {b, chunk - 2, 4, 4},  // across a chunk boundary
        {b, chunk + 2, 10, 2},
        {b, chunk + 4, 3, 0},
        {b, -1, 3, 0},
        {b, 0, 0, 0},
        {b + 1, 0, 3, 0},
        // clang-format on
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message()
                     << "block " << row.block << ", " << row.first << " + " << row.count);
        std::fill(out.begin(), out.end(), -7.0f);
        EXPECT_EQ(CopyRecordRaws(row.block, row.first, row.count, out.data()), row.copied);
        for (int i = 0; i < row.copied; ++i) {
            EXPECT_EQ(out[static_cast<std::size_t>(i)], static_cast<float>(row.first + i)) << i;
        }
        // Nothing is written past what was copied.
        for (std::size_t i = static_cast<std::size_t>(row.copied); i < out.size(); ++i) {
            EXPECT_EQ(out[i], -7.0f) << i;
        }
    }
}

struct KeepRow {
    int records;
    int first;
    int last;
    std::vector<int> kept;  // original indexes left, in order
};

TEST_F(RealStore, KeepSelectionLeavesTheSelectedRecords) {
    const int chunk = static_cast<int>(RealRecordList::kChunkRecords);
    const std::vector<KeepRow> rows = {
        {10, 2, 5, {2, 3, 4, 5}},
        {10, 0, 0, {0}},  // never touched by the list
        {10, 0, 9, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {10, 9, 9, {9}},
        {10, 7, 20, {7, 8, 9}},  // selection past the end
        {10, 5, 2, {5}},         // reversed: the walk keeps the first bound only
        {0, 0, 0, {}},
        {chunk + 10, chunk - 2, chunk + 1, {chunk - 2, chunk - 1, chunk, chunk + 1}},
    };
    // One row; a row that keeps another number of records ends there.
    const auto runRow = [](const KeepRow& row) {
        FreeAllBlocks();
        const int b = LiveBlock(0, row.records);
        for (int i = 0; i < row.records; ++i) SetRecordRect(b, i, RealRect{i, i, i + 1, i + 1});
        {
            StoreLock lock;
            BlockView(b)->selectionFirst = row.first;
            BlockView(b)->selectionLast = row.last;
        }
        SetSaved(b, 1);
        KeepSelection(b);
        const int k = static_cast<int>(row.kept.size());
        ASSERT_EQ(RecordCount(b), k);
        // Written to a file before: still what the file holds only when
        // every record was kept.
        EXPECT_EQ(IsSaved(b), k == row.records ? 1 : 0);
        EXPECT_EQ(PublishedCount(b), k);
        {
            StoreLock lock;
            EXPECT_EQ(BlockView(b)->selectionFirst, 0);
            EXPECT_EQ(BlockView(b)->selectionLast, k - 1);
        }
        for (int i = 0; i < k; ++i) {
            const int orig = row.kept[static_cast<std::size_t>(i)];
            EXPECT_EQ(RecordRaw(b, i), static_cast<float>(orig));
            EXPECT_EQ(RecordRect(b, i), (RealRect{orig, orig, orig + 1, orig + 1}));
        }
    };
    for (const KeepRow& row : rows) {
        SCOPED_TRACE(testing::Message()
                     << row.records << " records, (" << row.first << ", " << row.last << ")");
        runRow(row);
    }
}

TEST_F(RealStore, StartUpDefaultsPerSetting) {
    InitDataStores(120);
    EXPECT_EQ(acqSettings.timeLimit, 120);
    EXPECT_EQ(acqSettings.measIntervalIndex, 1);
    EXPECT_EQ(acqSettings.displayIntervalIndex, 1);
    EXPECT_EQ(currentSetting.load(), 0);
    EXPECT_EQ(currentRealBlockId, 0u);
    EXPECT_EQ(currentStdBlock, -1);
    EXPECT_EQ(BlockCount(), 0);
    EXPECT_EQ(stdSaved.load(), 1);
    EXPECT_EQ(aveSaved.load(), 1);
    // 99999 taken as Hz is far beyond five digits of rpm.
    EXPECT_TRUE(acqSettings.upperLimit.IsOverRange());
    EXPECT_EQ(acqSettings.triggerLevel.Format(), "0.0");
    EXPECT_EQ(acqSettings.lowerLimit.Format(), "0.0");
    EXPECT_EQ(acqSettings.analogScale.Format(), "99999");
    EXPECT_EQ(acqSettings.upperLimit.Setting(), 0);

    // A dial change resets the four figures and nothing else.
    acqSettings.timeLimit = 77;
    acqSettings.displayHold = 5;
    acqSettings.measIntervalIndex = 3;
    acqSettings.displayIntervalIndex = 4;
    currentSetting = 2;
    ResetAcqDefaults();
    EXPECT_EQ(acqSettings.upperLimit.Format(), "4354.8");
    EXPECT_EQ(acqSettings.triggerLevel.Format(), "0.00");
    EXPECT_EQ(acqSettings.lowerLimit.Format(), "0.00");
    EXPECT_EQ(acqSettings.analogScale.Format(), "3810.0");
    EXPECT_EQ(acqSettings.lowerLimit.Setting(), 2);
    EXPECT_EQ(acqSettings.timeLimit, 77);
    EXPECT_EQ(acqSettings.displayHold, 5);
    EXPECT_EQ(acqSettings.measIntervalIndex, 3);
    EXPECT_EQ(acqSettings.displayIntervalIndex, 4);

    // The start-up reset also empties a store that holds blocks.
    LiveBlock(1, 4);
    stdSaved = 0;
    InitDataStores(300);
    EXPECT_EQ(BlockCount(), 0);
    EXPECT_EQ(stdSaved.load(), 1);
    EXPECT_EQ(currentSetting.load(), 0);
    EXPECT_TRUE(acqSettings.upperLimit.IsOverRange());
}

// The version that lets readers keep figures per block: new for every
// block, unchanged by appends and view-state writes, new when records go or
// the display interval changes.
TEST_F(RealStore, VersionChangesWithTheRecordsNotWithAppends) {
    const int a = LiveBlock(0, 5);
    const int b = LiveBlock(0, 5);
    const std::uint64_t va = BlockVersion(a);
    EXPECT_NE(va, 0u);
    EXPECT_NE(va, BlockVersion(b));
    EXPECT_EQ(BlockVersion(7), 0u);
    AppendAndPublish(a, 1.0f);
    SetSaved(a, 1);
    {
        StoreLock lock;
        BlockView(a)->firstVisibleRow = 3;
    }
    EXPECT_EQ(BlockVersion(a), va);
    SetDisplayInterval(a, 1000);
    const std::uint64_t vd = BlockVersion(a);
    EXPECT_NE(vd, va);
    KeepSelection(a);
    EXPECT_NE(BlockVersion(a), vd);
    // Deleting renumbers; the block keeps its version.
    const std::uint64_t vb = BlockVersion(b);
    DeleteBlock(a);
    EXPECT_EQ(BlockVersion(0), vb);
}

int changeSignals = 0;
struct CountingObserver : BlockChangeObserver {
    void OnBlockChange() override { ++changeSignals; }
};

// A block keeps its id through renumbering; ids are never used twice. The
// change signal comes with every change a keeper of copies must see, and
// never with an append or a view change.
TEST_F(RealStore, BlockIdsAndTheChangeSignal) {
    changeSignals = 0;
    CountingObserver observer;
    AddBlockChangeObserver(&observer);
    const int a = LiveBlock(0, 2);
    const int b = LiveBlock(0, 2);
    const std::uint64_t ida = BlockId(a);
    const std::uint64_t idb = BlockId(b);
    EXPECT_NE(ida, 0u);
    EXPECT_NE(ida, idb);
    EXPECT_EQ(BlockId(5), 0u);
    EXPECT_EQ(IsLive(a), 1);
    const int added = changeSignals;
    EXPECT_EQ(added, 2);

    AppendAndPublish(b, 3.0f);
    AppendRecord(b, 4.0f);
    SetPublishedCount(b, 4);
    {
        StoreLock lock;
        BlockView(b)->firstVisibleRow = 1;
    }
    EXPECT_EQ(changeSignals, added);

    // clang-format off
    const struct { const char* change; void (*apply)(); int live; } rows[] = {
        {"run ended",      [] { EndLiveRun(0); }, 0},
        {"run ended again", [] { EndLiveRun(0); }, 0},  // no change: no signal
        {"saved",          [] { SetSaved(0, 1); }, 0},
        {"keep selection", [] { KeepSelection(1); }, 0},
    };
    // clang-format on
    int expected = added;
    for (const auto& row : rows) {
        row.apply();
        if (std::string(row.change) != "run ended again") ++expected;
        EXPECT_EQ(changeSignals, expected) << row.change;
        EXPECT_EQ(IsLive(0), row.live) << row.change;
    }
    // Records added to a saved block: it holds what its file does not, and
    // is unsaved, with one signal, not one per record.
    SetSaved(0, 1);
    expected = changeSignals;
    AppendAndPublish(0, 5.0f);
    AppendRecord(0, 6.0f);
    EXPECT_EQ(IsSaved(0), 0);
    EXPECT_EQ(changeSignals, expected + 1);
    expected = changeSignals;
    // A restored block is never live and adds no signal.
    const int r = AddBlock(0, 100, 100, 1, 5, 6);
    EXPECT_EQ(IsLive(r), 0);
    EXPECT_EQ(changeSignals, expected);
    EXPECT_EQ(BlockIndexOfId(ida), 1);
    EXPECT_EQ(BlockIndexOfId(idb), 2);
    DeleteBlock(1);
    EXPECT_EQ(changeSignals, ++expected);
    EXPECT_EQ(BlockIndexOfId(ida), -1);
    EXPECT_EQ(BlockIndexOfId(idb), 1);
    EXPECT_EQ(BlockId(1), idb);
    // The run's end by id: found after the renumbering, ended and counted.
    int index = 0;
    int count = -1;
    EXPECT_EQ(IsLive(1), 1);
    EXPECT_TRUE(EndLiveRunById(idb, &index, &count));
    EXPECT_EQ(index, 1);
    EXPECT_EQ(count, RecordCount(1));
    EXPECT_EQ(IsLive(1), 0);
    EXPECT_EQ(changeSignals, ++expected);
    EXPECT_FALSE(EndLiveRunById(ida, &index, &count));
    EXPECT_EQ(index, -1);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(changeSignals, expected);
    FreeAllBlocks();
    EXPECT_EQ(changeSignals, ++expected);
    EXPECT_GT(BlockId(LiveBlock(0)), idb);
    RemoveBlockChangeObserver(&observer);
    const int removed = changeSignals;
    FreeAllBlocks();
    EXPECT_EQ(changeSignals, removed) << "a removed observer is still told";
}

// The painted rectangles come from the list's layout: a displayed sample
// whose row was drawn has its cell, every other record the empty rectangle;
// a rectangle set one by one wins until the next paint, and the hit test
// finds the first record whose rectangle holds the point.
// A snapshot answers what the getters answer at that moment, and keeps it
// after the block changes, moves or goes.
TEST_F(RealStore, SnapshotsCopyTheBlockInOneGo) {
    const int live = LiveBlock(3, 5);  // start 1000
    fakeNow = 1042;
    AppendRecord(live, 7.0f);
    SetPublishedCount(live, 4);
    SetSaved(live, 1);
    {
        StoreLock lock;
        BlockView(live)->graphXPos = 9;
        BlockView(live)->selectionLast = 2;
    }
    const int ended = LiveBlock(5, 2);
    EndLiveRun(ended);
    const int restored = AddBlock(2, 200, 1000, 1, 500, 600);  // index 0
    const std::uint64_t liveId = BlockId(live + 1);
    const std::optional<BlockSnapshot> before = SnapshotById(liveId);

    struct Row {
        const char* name;
        int index;
    };
    // clang-format off
    const Row rows[] = {
        {"restored", restored},
        {"live", live + 1},
        {"ended", ended + 1},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::optional<BlockSnapshot> s = SnapshotOf(row.index);
        EXPECT_TRUE(s.has_value());
        if (!s) continue;
        EXPECT_EQ(s->index, row.index);
        EXPECT_EQ(s->id, BlockId(row.index));
        EXPECT_EQ(s->version, BlockVersion(row.index));
        EXPECT_EQ(s->startTime, StartTime(row.index));
        EXPECT_EQ(s->stopTime, StopTime(row.index));
        EXPECT_EQ(s->setting, BlockSetting(row.index));
        EXPECT_EQ(s->measInterval, MeasInterval(row.index));
        EXPECT_EQ(s->displayInterval, DisplayInterval(row.index));
        EXPECT_EQ(s->saved, IsSaved(row.index));
        EXPECT_EQ(s->restored, row.index == restored ? 1 : 0);
        EXPECT_EQ(s->live, IsLive(row.index));
        EXPECT_EQ(s->recordCount, RecordCount(row.index));
        EXPECT_EQ(s->view.publishedCount, PublishedCount(row.index));
        const std::optional<BlockSnapshot> byId = SnapshotById(s->id);
        EXPECT_TRUE(byId.has_value() && byId->index == row.index && byId->version == s->version);
    }

    EXPECT_TRUE(before.has_value());
    if (before) {
        EXPECT_EQ(before->index, 1);
        EXPECT_EQ(before->stopTime, 1042);
        EXPECT_EQ(before->recordCount, 6);
        EXPECT_EQ(before->view.publishedCount, 4);
        EXPECT_EQ(before->view.graphXPos, 9);
        EXPECT_EQ(before->view.selectionLast, 2);
        EXPECT_EQ(before->saved, 1);
    }
    DeleteBlock(0);
    EXPECT_EQ(SnapshotById(liveId).value().index, 0);
    DeleteBlock(0);
    EXPECT_FALSE(SnapshotById(liveId).has_value());
    EXPECT_EQ(before.value_or(BlockSnapshot{}).recordCount, 6);  // the copy stays
    EXPECT_FALSE(SnapshotOf(-1).has_value());
    EXPECT_FALSE(SnapshotOf(BlockCount()).has_value());
    EXPECT_FALSE(SnapshotById(0).has_value());
}

// A write by id reaches the block wherever it has moved, and none once it
// is gone; by index only while the block there is still the one meant.
TEST_F(RealStore, WritesReachTheBlockMeant) {
    LiveBlock(1);
    const int b = LiveBlock(2);
    const std::uint64_t id = BlockId(b);
    DeleteBlock(0);  // b is now at 0
    const auto setX = [](int x) { return [x](RealBlockView& v) { v.graphXPos = x; }; };

    struct Row {
        const char* name;
        bool byId;
        int index;
        std::uint64_t id;
        bool written;
    };
    // clang-format off
    const Row rows[] = {
        {"by id after renumbering",   true,  0, id,     true},
        {"by id, no such block",      true,  0, id + 9, false},
        {"by id 0",                   true,  0, 0,      false},
        {"at index, id matches",      false, 0, id,     true},
        {"at index, id 0 (any)",      false, 0, 0,      true},
        {"at index, another block's", false, 0, id + 9, false},
        {"at an invalid index",       false, 1, 0,      false},
        {"at index -1",               false, -1, id,    false},
    };
    // clang-format on
    int x = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const int before = SnapshotOf(0).value().view.graphXPos;
        ++x;
        const bool done =
            row.byId ? WithBlock(row.id, setX(x)) : WithBlockAt(row.index, row.id, setX(x));
        EXPECT_EQ(done, row.written);
        EXPECT_EQ(SnapshotOf(0).value().view.graphXPos, row.written ? x : before);
    }
    // f runs once, under the lock, and may use the store (the lock is the
    // thread's own).
    int calls = 0;
    EXPECT_TRUE(WithBlock(id, [&](RealBlockView& v) {
        ++calls;
        v.selectionLast = RecordCount(0) + 3;
    }));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(SnapshotById(id).value().view.selectionLast, 3);
}

// The calls by id reach the block with that id wherever deleting others
// has moved it, and do nothing (saying so) for an id no block has.
TEST_F(RealStore, CallsByIdFollowTheBlockNotItsIndex) {
    LiveBlock(1, 5);
    const int b = LiveBlock(2, 8);
    const std::uint64_t id = BlockId(b);
    const std::uint64_t other = BlockId(LiveBlock(3, 4));
    DeleteBlock(0);  // b is now at 0, the other at 1
    SetPublishedCount(0, 8);
    WithBlock(id, [](RealBlockView& v) {
        v.firstVisibleRow = 2;
        v.selectionFirst = 2;
        v.selectionLast = 4;
    });

    EXPECT_TRUE(SetSavedById(id, 1));
    EXPECT_EQ(IsSaved(0), 1);
    EXPECT_EQ(IsSaved(1), 0);
    const std::uint64_t version = BlockVersion(0);
    EXPECT_TRUE(SetDisplayIntervalById(id, 1000));
    EXPECT_EQ(DisplayInterval(0), 1000);
    EXPECT_EQ(SnapshotOf(0).value().view.firstVisibleRow, 0);
    EXPECT_NE(BlockVersion(0), version);
    EXPECT_FALSE(SetDisplayIntervalById(id, 1000));  // already so: nothing changes
    std::vector<const RealRecord*> chunks;
    EXPECT_EQ(RecordChunksById(id, chunks), 8);
    ASSERT_FALSE(chunks.empty());
    EXPECT_EQ(chunks[0][7].raw, 7.0f);
    EXPECT_TRUE(KeepSelectionById(id));
    EXPECT_EQ(RecordCount(0), 3);
    EXPECT_EQ(RecordRaw(0, 0), 2.0f);
    EXPECT_EQ(RecordCount(1), 4);

    // No block with that id: nothing anywhere.
    const std::uint64_t gone = id + other + 7;
    EXPECT_FALSE(SetSavedById(gone, 1));
    EXPECT_FALSE(SetDisplayIntervalById(gone, 5000));
    EXPECT_FALSE(KeepSelectionById(gone));
    EXPECT_EQ(RecordChunksById(gone, chunks), 0);
    EXPECT_TRUE(chunks.empty());
    int blocks = -1;
    EXPECT_EQ(DeleteBlockById(gone, &blocks), -1);
    EXPECT_EQ(blocks, 2);
    EXPECT_EQ(IsSaved(0), 0);  // records gone: no longer saved
    EXPECT_EQ(IsSaved(1), 0);
    EXPECT_EQ(DisplayInterval(1), 500);

    // Deleting by id tells the index the block had and the blocks left.
    EXPECT_EQ(DeleteBlockById(other, &blocks), 1);
    EXPECT_EQ(blocks, 1);
    EXPECT_EQ(BlockId(0), id);
    EXPECT_EQ(DeleteBlockById(id, nullptr), 0);
    EXPECT_EQ(BlockCount(), 0);
}

// The current block is held by id: deleting another block leaves it
// current at its new index, deleting it leaves none.
TEST_F(RealStore, CurrentBlockIsKeptById) {
    LiveBlock(0);
    LiveBlock(1);
    LiveBlock(2);
    SetCurrentRealBlockAt(2);
    EXPECT_EQ(CurrentRealBlockIndex(), 2);
    DeleteBlock(0);
    EXPECT_EQ(CurrentRealBlockIndex(), 1);
    EXPECT_EQ(BlockSetting(CurrentRealBlockIndex()), 2);
    DeleteBlock(1);
    EXPECT_EQ(CurrentRealBlockIndex(), -1);
    SetCurrentRealBlockAt(5);  // no block there
    EXPECT_EQ(currentRealBlockId, 0u);
    EXPECT_EQ(CurrentRealBlockIndex(), -1);
}

TEST_F(RealStore, RectanglesFollowTheListLayout) {
    const int b = LiveBlock(0, 40);
    SetPublishedCount(b, 40);
    // Ratio 2, columns of 6 rows from row 1, rows 0 .. 3 drawn.
    const ListGeometry layout{30, 2, 6, 1, 3, 100, 20, 96, 24};
    SetRecordRect(b, 2, RealRect{1, 1, 5, 5});
    SetListLayout(b, layout);
    EXPECT_EQ(ListLayout(b), layout);
    struct Row {
        int record;
        RealRect rect;
    };
    const Row rows[] = {
        {1, {}},                    // sample 0: row 0 - 1, above the view
        {2, {}},                    // not a sample; its set rectangle went with the paint
        {3, {100, 44, 196, 68}},    // sample 1: the first row shown
        {9, {100, 116, 196, 140}},  // sample 4: row 3, the last drawn
        {11, {}},                   // sample 5: below the drawn rows
        {15, {196, 44, 292, 68}},   // sample 7: second column
        {31, {}},                   // beyond the records of the paint
        {-1, {}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(RecordRect(b, row.record), row.rect) << row.record;
        EXPECT_EQ(layout.CellOf(row.record), row.rect) << row.record;
    }
    EXPECT_EQ(RecordAtPoint(b, 150, 50), 3);
    EXPECT_EQ(RecordAtPoint(b, 196, 50), 15);  // the right edge is outside
    EXPECT_EQ(RecordAtPoint(b, 150, 30), -1);  // the header row
    SetRecordRect(b, 0, RealRect{140, 40, 160, 60});
    EXPECT_EQ(RecordAtPoint(b, 150, 50), 0);
    SetPublishedCount(b, 3);
    EXPECT_EQ(RecordAtPoint(b, 200, 50), -1);  // record 15 is not published now
}

}  // namespace
