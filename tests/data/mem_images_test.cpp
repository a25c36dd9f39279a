// Counting rules of the memory images and their whole-image replacement.
#include "app/data/mem_images.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/data/acq_settings.h"

namespace {

// A scratch Standard image with one block per entry of counts, each holding
// that many records (times from 1).
StdMemImage ImageWith(const std::vector<int>& counts) {
    // Must start zeroed: the first zero time ends the counting, so leftover values would count as
    // data.
    StdMemImage image{};
    for (std::size_t b = 0; b < counts.size(); ++b) {
        // Offset from 100 so that block 0 also has a nonzero start time and counts as used, even
        // with no records.
        image[b].summary.startTime = 100 + static_cast<std::int64_t>(b);
        for (int r = 0; r < counts[b]; ++r) image[b].records[r] = {1 + r, static_cast<float>(r)};
    }
    return image;
}

// A block counts through its start time, not its records: {0, 5} is two blocks, and the empty
// first one does not stop the total from reaching 5.
TEST(MemImages, StandardCountingRules) {
    struct Row {
        std::vector<int> counts;
        int blocks;
        int total;
    };
    const Row rows[] = {
        // clang-format off
        {{}, 0, 0},
        {{10, 4, 7}, 3, 21},
        {{10}, 1, 10},
        {std::vector<int>(24, 10), 24, 240},
        {{0, 5}, 2, 5},
        // clang-format on
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.total);
        const StdMemImage image = ImageWith(row.counts);
        EXPECT_EQ(StdBlockCount(image), row.blocks);
        EXPECT_EQ(StdRecordCount(image, kAllStdRecords), row.total);
        for (std::size_t b = 0; b < row.counts.size(); ++b) {
            EXPECT_EQ(StdRecordCount(image, static_cast<int>(b)), row.counts[b]);
        }
        // Indexes that name no used block give 0, and so do negative ones other than
        // kAllStdRecords. row.blocks is the first index past the used blocks.
        for (int other : {-1, -3, row.blocks, 24, 1000}) {
            EXPECT_EQ(StdRecordCount(image, other), 0) << other;
        }
    }
}

// A zero record time ends only its own block, so the total is 10 + 3 + 10 = 23. A zero start time
// ends the whole image, even for a block asked for by index.
TEST(MemImages, FirstZeroEndsTheData) {
    StdMemImage image = ImageWith({10, 10, 10});
    image[1].records[3].time = 0;  // records 4..9 stay filled
    EXPECT_EQ(StdRecordCount(image, 1), 3);
    EXPECT_EQ(StdRecordCount(image, kAllStdRecords), 23);

    image[0].summary.startTime = 0;  // later blocks hold data but do not count
    EXPECT_EQ(StdBlockCount(image), 0);
    EXPECT_EQ(StdRecordCount(image, 1), 0);
    EXPECT_EQ(StdRecordCount(image, kAllStdRecords), 0);

    AveMemImage ave{};
    EXPECT_EQ(AveRecordCount(ave), 0);
    for (auto& s : ave) s.startTime = 5;
    EXPECT_EQ(AveRecordCount(ave), 30);
    // Entries 0 to 6 remain; the filled ones after the gap are not counted.
    ave[7].startTime = 0;
    EXPECT_EQ(AveRecordCount(ave), 7);
}

// The stores are globals shared between tests, so this one resets them before checking anything.
TEST(MemImages, ReplaceClearAndStartUp) {
    InitDataStores(300);
    EXPECT_EQ(StdBlockCount(), 0);
    EXPECT_EQ(AveRecordCount(), 0);

    ReplaceStdImage(ImageWith({10, 4, 7}));
    EXPECT_EQ(StdBlockCount(), 3);
    EXPECT_EQ(StdRecordCount(kAllStdRecords), 21);
    EXPECT_EQ(StdRecordCount(1), 4);
    // Replacing with a smaller image leaves nothing of the larger one.
    ReplaceStdImage(ImageWith({2}));
    EXPECT_EQ(StdBlockCount(), 1);
    {
        // Direct access to the image happens under the store lock; the inner scope releases it
        // before the next replace call.
        StoreLock lock;
        EXPECT_EQ(stdImage[1].summary.startTime, 0);
        EXPECT_EQ(stdImage[1].records[0].time, 0);
    }

    AveMemImage ave{};
    ave[0] = MemSummary{10, 20, 3, 1.0f, 2.0f, 0.5f, 1.25f};
    // A start time alone makes an entry count.
    ave[1].startTime = 30;
    ReplaceAveImage(ave);
    EXPECT_EQ(AveRecordCount(), 2);
    {
        StoreLock lock;
        EXPECT_EQ(aveImage[0].setting, 3);
        EXPECT_EQ(aveImage[0].ave, 1.25f);
    }

    ClearStdImage();
    ClearAveImage();
    EXPECT_EQ(StdBlockCount(), 0);
    EXPECT_EQ(AveRecordCount(), 0);

    // One block of three records, there so that the reset below has something to clear.
    ReplaceStdImage(ImageWith({3}));
    ReplaceAveImage(ave);
    // Lowered first, so that reading 1 afterwards proves InitDataStores raised both flags.
    stdSaved = 0;
    aveSaved = 0;
    InitDataStores(300);
    EXPECT_EQ(StdBlockCount(), 0);
    EXPECT_EQ(AveRecordCount(), 0);
    EXPECT_EQ(stdSaved.load(), 1);
    EXPECT_EQ(aveSaved.load(), 1);
}

}  // namespace
