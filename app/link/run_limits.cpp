/*
 * One mutex guards the latest limits, so readers copy a whole set.
 */
#include "app/link/run_limits.h"

#include <mutex>

namespace {

std::mutex g_lock;
RunLimits g_last;

}  // namespace

void PublishRunLimits(RunLimits limits) {
    const std::lock_guard<std::mutex> hold(g_lock);
    // The caller's number is overwritten; the first publish gives 1.
    limits.run = g_last.run + 1;
    g_last = limits;
}

RunLimits LastRunLimits() {
    const std::lock_guard<std::mutex> hold(g_lock);
    return g_last;
}
