// Converting and formatting a value into a buffer allocate nothing: both run
// for every row and every plotted point on each repaint.
#include "tests/support/alloc_count.h"

#include <gtest/gtest.h>

#include "app/data/meas_value.h"

using korvin::test::AllocationCount;

namespace {

TEST(MeasValueCost, FromRawAndBufferFormatAllocateNothing) {
    char narrow[16];
    wchar_t wide[16];
    int sink = 0;
    const long before = AllocationCount();
    for (int s = 0; s < kSettingCount; ++s) {
        int range = 1;
        for (int i = -2; i < 4000; ++i) {
            CMeasValue v;
            sink += v.FromRaw(static_cast<float>(i) * 1.7f, s, range);
            range = v.RangeState();
            sink += v.Format(narrow, sizeof narrow);
            sink += v.Format(wide, 16);
        }
    }
    EXPECT_EQ(AllocationCount(), before);
    EXPECT_NE(sink, 0);
}

}  // namespace
