// The worker appending and replacing while a window runs reading passes:
// a pass never sees a record beyond the published count, a half-done append
// or a torn image.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <thread>

#include "app/data/acq_settings.h"
#include "app/data/mem_images.h"
#include "app/data/real_store.h"

namespace {

// An image whose every figure carries the generation g.
StdMemImage Generation(int g) {
    StdMemImage image{};
    for (auto& block : image) {
        block.summary = MemSummary{g, g, g % 10, float(g), float(g), float(g), float(g)};
        for (auto& r : block.records) r = StdMemRecord{g, float(g)};
    }
    return image;
}

bool ImageIsWhole(const StdMemImage& image) {
    const std::int64_t g = image[0].summary.startTime;
    for (const auto& block : image) {
        if (block.summary.startTime != g || block.summary.ave != float(g)) return false;
        for (const auto& r : block.records) {
            if (r.time != g || r.raw != float(g)) return false;
        }
    }
    return true;
}

TEST(StoreThreads, ReadingPassesSeeOnlyWholeAppendsAndImages) {
    InitDataStores(300);
    ReplaceStdImage(Generation(1));
    const int block = AddBlock(0, 50, 100, 0, 0, 0);
    constexpr int kRecords = 60000;
    std::atomic<bool> done{false};

    std::thread worker([&] {
        int generation = 1;
        for (int i = 0; i < kRecords; ++i) {
            AppendAndPublish(block, static_cast<float>(i));
            if (i % 500 == 0) {
                const StdMemImage scratch = Generation(++generation);  // outside the lock
                ReplaceStdImage(scratch);
            }
        }
        done = true;
    });

    int passes = 0;
    int lastSeen = 0;
    bool ok = true;
    while (ok && (!done || passes == 0)) {
        StoreLock lock;
        RealBlockView* view = BlockView(block);
        const int published = view->publishedCount;
        ok = published >= lastSeen && published <= RecordCount(block);
        lastSeen = published;
        // The published records are all there and complete.
        for (int i = published > 64 ? published - 64 : 0; ok && i < published; ++i) {
            ok = RecordRaw(block, i) == static_cast<float>(i);
        }
        if (published > 0) SetRecordRect(block, published - 1, RealRect{0, 0, 10, 10});
        view->firstVisibleRow = published;
        ok = ok && ImageIsWhole(stdImage);
        ++passes;
    }
    worker.join();
    EXPECT_TRUE(ok) << "after " << passes << " passes, published " << lastSeen;
    EXPECT_EQ(PublishedCount(block), kRecords);
    EXPECT_EQ(RecordCount(block), kRecords);
    FreeAllBlocks();
}

std::atomic<std::int64_t> tick{0};
std::int64_t TickClock() {
    return tick.fetch_add(1) + 1;
}

// Each append reads the clock once, under the lock: a snapshot that copied
// the block in one hold has the stop time of its last record, a published
// count equal to its record count and the view written with that count.
TEST(StoreThreads, SnapshotsAreWholeAgainstTheAppender) {
    tick = 0;
    SetStoreClock(&TickClock);
    const int block = AddBlock(0, 50, 100, 0, 0, 0);  // start = 1
    const std::uint64_t id = BlockId(block);
    constexpr int kRecords = 40000;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int i = 0; i < kRecords; ++i) AppendAndPublish(block, static_cast<float>(i));
        done = true;
    });

    int passes = 0;
    int lastSeen = 0;
    bool ok = true;
    while (ok && (!done || passes == 0)) {
        const std::optional<BlockSnapshot> s =
            passes % 2 == 0 ? SnapshotById(id) : SnapshotOf(block);
        ok = s.has_value() && s->id == id && s->startTime == 1 &&
             s->recordCount == s->view.publishedCount && s->stopTime == 1 + s->recordCount &&
             s->recordCount >= lastSeen && s->view.firstVisibleRow <= s->recordCount;
        if (!ok) break;
        lastSeen = s->recordCount;
        const int seen = s->recordCount;
        ok = WithBlock(id, [&](RealBlockView& v) {
            // Under the same hold as the appender's: the count cannot have
            // gone down, and the view written here is read back whole.
            v.firstVisibleRow = std::max(v.firstVisibleRow, std::min(seen, v.publishedCount));
        });
        ++passes;
    }
    worker.join();
    EXPECT_TRUE(ok) << "after " << passes << " snapshots, " << lastSeen << " records seen";
    const std::optional<BlockSnapshot> end = SnapshotById(id);
    EXPECT_TRUE(end && end->recordCount == kRecords && end->view.publishedCount == kRecords &&
                end->stopTime == 1 + kRecords);
    FreeAllBlocks();
    SetStoreClock(nullptr);
}

TEST(StoreThreads, WindowModificationsWhileTheWorkerFillsTheNewestBlock) {
    InitDataStores(300);
    const int older = AddBlock(1, 100, 100, 0, 0, 0);
    for (int i = 0; i < 100; ++i) AppendAndPublish(older, 1.0f);
    AddBlock(0, 50, 100, 0, 0, 0);
    std::atomic<bool> done{false};

    std::thread worker([&] {
        for (int i = 0; i < 20000; ++i) {
            StoreLock lock;  // one step: find the newest block and append to it
            AppendAndPublish(BlockCount() - 1, static_cast<float>(i));
        }
        done = true;
    });
    // Meanwhile the window trims and restores over the other blocks.
    {
        StoreLock lock;
        BlockView(older)->selectionFirst = 10;
        BlockView(older)->selectionLast = 19;
    }
    KeepSelection(older);
    AddBlock(5, 100, 100, 1, 1, 2);                // restored block in front
    while (!done) AddBlock(6, 100, 100, 1, 1, 2);  // replaces it each time
    worker.join();

    EXPECT_EQ(BlockCount(), 3);
    EXPECT_EQ(RecordCount(1), 10);
    EXPECT_EQ(RecordCount(2), 20000);
    EXPECT_EQ(RecordRaw(2, 19999), 19999.0f);
    FreeAllBlocks();
}

TEST(StoreThreads, AWaitingWorkerStepGoesBeforeTheNextPass) {
    InitDataStores(300);
    const int block = AddBlock(0, 50, 100, 0, 0, 0);
    std::thread worker;
    std::thread window;
    int seenByNextPass = -1;
    {
        StoreLock pass;  // a window's pass is under way
        worker = std::thread([&] { AppendAndPublish(block, 7.0f); });
        while (!WorkerStepWaiting()) std::this_thread::yield();
        // The thread in the middle of its pass keeps going: its own nested
        // calls are not held back by the waiting step.
        EXPECT_EQ(RecordCount(block), 0);
        EXPECT_EQ(PublishedCount(block), 0);
        // A pass that starts now comes after the worker's append.
        window = std::thread([&] {
            StoreLock next;
            seenByNextPass = PublishedCount(block);
        });
    }
    worker.join();
    window.join();
    EXPECT_EQ(seenByNextPass, 1);
    EXPECT_FALSE(WorkerStepWaiting());

    // The same for an image replacement.
    StdMemImage scratch{};
    scratch[0].summary.startTime = 5;
    int blocksSeen = -1;
    {
        StoreLock pass;
        worker = std::thread([&] { ReplaceStdImage(scratch); });
        while (!WorkerStepWaiting()) std::this_thread::yield();
        EXPECT_EQ(StdBlockCount(), 0);
        window = std::thread([&] { blocksSeen = StdBlockCount(); });
    }
    worker.join();
    window.join();
    EXPECT_EQ(blocksSeen, 1);
    FreeAllBlocks();
}

}  // namespace
