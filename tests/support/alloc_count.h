// Counting heap allocations: a test program linked with korvin_alloc_count
// has its operator new replaced by one that counts every call.
#pragma once

namespace korvin::test {

// operator new calls so far, in all threads.
long AllocationCount();

}  // namespace korvin::test
