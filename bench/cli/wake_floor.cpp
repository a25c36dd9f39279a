// The floor under any 20 Hz reader on this machine: a thread that does
// nothing but wait on a condition variable until the next 50 ms deadline,
// as the link's worker waits between samples. cpu_vs_sigrok.sh runs it
// beside the two recorders, so that the part of their cost that is only
// the waking itself can be told from the work they do when awake.
//
//   wake_floor [PERIOD_MS]   runs until it is signalled
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>

int main(int argc, char** argv) {
    const long period = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 50;
    if (period <= 0) return 3;
    std::mutex mutex;
    std::condition_variable never;
    auto next = std::chrono::steady_clock::now();
    for (;;) {
        next += std::chrono::milliseconds(period);
        std::unique_lock<std::mutex> lock(mutex);
        (void)never.wait_until(lock, next, [] { return false; });
    }
}
