// Memory as the benchmarks measure it: the heap's bytes in use (what malloc
// has handed out and not had back, from glibc's own accounting, mapped
// chunks included) and the process's resident bytes (its pages in memory).
#pragma once

#include <malloc.h>
#include <unistd.h>

#include <cstdio>

namespace korvin::bench {

// Bytes allocated and not freed, in every arena.
inline double HeapBytesInUse() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks) + static_cast<double>(info.hblkhd);
}

// Resident bytes of the whole process (/proc/self/statm); 0 when unknown.
inline double ResidentBytes() {
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (f == nullptr) return 0.0;
    long size = 0;
    long resident = 0;
    const int read = std::fscanf(f, "%ld %ld", &size, &resident);
    std::fclose(f);
    return read == 2 ? static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE))
                     : 0.0;
}

}  // namespace korvin::bench
