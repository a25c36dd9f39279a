// The graph's summary of a block that grows while it is shown: bringing it
// up to date costs what was added, not a copy of the whole summary at
// every new bucket (made under the store lock, which the worker waits for).
#include <gtest/gtest.h>

#include <vector>

#include "app/data/acq_settings.h"
#include "app/data/real_store.h"
#include "app/windows/graph_columns.h"
#include "tests/support/alloc_count.h"

using korvin::test::AllocationCount;

namespace korvin::ui {
namespace {

// A day at 50 ms published a bucket at a time, the summary brought up to
// date after each, as a graph repainting at the display interval does:
// its buckets are reallocated a few dozen times, not 27,000.
TEST(GraphSummaryGrowth, AGrowingDayReallocatesTheSummaryRarely) {
    InitDataStores(300);
    ResetGraphSummaries();
    constexpr int kDay = 1728000;
    const int b = AddBlock(0, 50, 50, 0, 0, 0);
    std::vector<float> raws(kSummaryBucket, 250.0f);
    // The store's own chunks: one allocation per 8192 records and the
    // chunk table's growth.
    long storeAllocations = 0;
    long summaryAllocations = 0;
    for (int n = 0; n < kDay; n += kSummaryBucket) {
        const long before = AllocationCount();
        AppendRecords(b, raws.data(), kSummaryBucket);
        SetPublishedCount(b, n + kSummaryBucket);
        const long appended = AllocationCount();
        UpdateGraphSummary(BlockId(b));
        storeAllocations += appended - before;
        summaryAllocations += AllocationCount() - appended;
    }
    EXPECT_EQ(GraphSummaryRecords(BlockId(b)), kDay);
    EXPECT_LE(summaryAllocations, 64) << "store: " << storeAllocations;
    FreeAllBlocks();
}

}  // namespace
}  // namespace korvin::ui
