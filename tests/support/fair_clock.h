// A clock for a test's bounds on a thread's answers: it counts the time the
// thread that reads it could have run, the steady clock less the time the
// kernel kept the thread waiting for a processor (its run-queue wait in
// /proc/thread-self/schedstat).  A bound measured on it holds on a machine
// of any load: a thread starved by other processes is not late by its own
// doing.  Where the kernel does not give the figure it is the steady clock.
// Read it from one thread only, the one it was started on.
#pragma once

#include <cstdint>

namespace korvin::test {

class FairClock {
public:
    FairClock() = default;
    ~FairClock();
    FairClock(const FairClock&) = delete;
    FairClock& operator=(const FairClock&) = delete;

    // Starts the clock at 0 on the calling thread.
    void start();
    // Milliseconds the starting thread could have run since start().
    std::int64_t elapsed();
    // Milliseconds of the steady clock since start().
    std::int64_t wallElapsed() const;
    // Milliseconds the thread waited for a processor since start().
    std::int64_t starvedMs() const { return starvedNs_ / 1000000; }

private:
    std::int64_t RunQueueWaitNs();

    int fd_ = -1;
    std::int64_t startNs_ = 0;
    std::int64_t startWaitNs_ = 0;
    std::int64_t starvedNs_ = 0;
    std::int64_t lastMs_ = 0;
};

}  // namespace korvin::test
