// Converting and formatting a value into a buffer allocate nothing: both run
// for every row and every plotted point on each repaint.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "app/data/meas_value.h"

namespace {
std::atomic<long> allocations{0};
}  // namespace

void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

TEST(MeasValueCost, FromRawAndBufferFormatAllocateNothing) {
    char narrow[16];
    wchar_t wide[16];
    int sink = 0;
    const long before = allocations.load();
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
    EXPECT_EQ(allocations.load(), before);
    EXPECT_NE(sink, 0);
}

}  // namespace
