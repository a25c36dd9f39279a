// The fair clock on Linux: the run-queue wait from the scheduler's
// statistics of the calling thread.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "tests/support/fair_clock.h"

namespace korvin::test {
namespace {

std::int64_t SteadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

FairClock::~FairClock() {
    if (fd_ >= 0) ::close(fd_);
}

void FairClock::start() {
    if (fd_ < 0) fd_ = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
    startNs_ = SteadyNs();
    startWaitNs_ = RunQueueWaitNs();
    starvedNs_ = 0;
    lastMs_ = 0;
}

std::int64_t FairClock::RunQueueWaitNs() {
    if (fd_ < 0) return 0;
    // "<ns on a processor> <ns waiting on a run queue> <time slices>"
    char text[96];
    const ssize_t n = ::pread(fd_, text, sizeof text - 1, 0);
    if (n <= 0) return 0;
    text[n] = '\0';
    char* end = nullptr;
    std::strtoll(text, &end, 10);
    if (end == text) return 0;
    return std::strtoll(end, nullptr, 10);
}

std::int64_t FairClock::elapsed() {
    const std::int64_t waited = RunQueueWaitNs() - startWaitNs_;
    if (waited > starvedNs_) starvedNs_ = waited;
    // The wait is booked when the thread runs again: never go back.
    const std::int64_t ms = (SteadyNs() - startNs_ - starvedNs_) / 1000000;
    if (ms > lastMs_) lastMs_ = ms;
    return lastMs_;
}

std::int64_t FairClock::wallElapsed() const {
    return (SteadyNs() - startNs_) / 1000000;
}

}  // namespace korvin::test
