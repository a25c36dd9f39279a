// A save while the worker appends: the writer takes one consistent copy of
// the block under the store lock.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/files/csv_lines.h"
#include "app/files/csv_reader.h"
#include "app/files/csv_writer.h"
#include "tests/files/csv_test_util.h"

namespace {

// A thread appends to one block while twenty saves are captured as text and parsed back, so a torn
// copy would show up in the parsed data.
TEST(CsvConcurrencyTest, SaveDuringAcquisitionSeesWholeRecords) {
    const TimeZoneGuard zone(kZoneWithoutDst);
    ResetStores();
    const int block = AddBlock(0, 50, 50, 0, 0, 0);
    std::atomic<bool> stop{false};
    std::thread worker([&] {
        for (int i = 0; i < 200000 && !stop; ++i) AppendAndPublish(block, 1.0f);
    });
    int previous = 0;
    for (int pass = 0; pass < 20; ++pass) {
        const std::string text =
            CaptureOutput([&](std::FILE* f) { return WriteRealBlockCsv(f, block); });
        CsvLineReader lines{std::string_view(text)};
        RealBlockData data;
        ASSERT_TRUE(ParseRealBlockCsv(lines, data));
        for (float raw : data.raws) ASSERT_EQ(raw, 1.0f);
        // Records are only appended here, so a later save may hold as many as the one before, but
        // not fewer.
        EXPECT_GE(static_cast<int>(data.raws.size()), previous);
        previous = static_cast<int>(data.raws.size());
    }
    // The flag ends the loop early, and the join keeps the worker from appending while the stores
    // are reset.
    stop = true;
    worker.join();
    ResetStores();
}

}  // namespace
