// CPU time as the benchmarks measure it: of one thread, of the calling
// thread, of the whole process; in seconds.
#pragma once

#include <pthread.h>
#include <time.h>

namespace korvin::bench {

inline double CpuSeconds(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// 0 when the thread's clock cannot be had.
inline double ThreadCpuSeconds(pthread_t thread) {
    clockid_t id;
    if (pthread_getcpuclockid(thread, &id) != 0) return 0.0;
    return CpuSeconds(id);
}

inline double CallingThreadCpuSeconds() {
    return CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
}

inline double ProcessCpuSeconds() {
    return CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
}

}  // namespace korvin::bench
