// The store lock, with precedence for the worker's steps.
#include "app/data/store_lock.h"

#include <atomic>
#include <thread>

namespace {

// Worker steps waiting for the mutex.
std::atomic<int> waitingSteps{0};
// How deep this thread holds the lock through StoreLock.
thread_local int heldDepth = 0;
std::atomic<StoreReleaseHook> releaseHook{nullptr};

}  // namespace

std::recursive_mutex& StoreMutex() {
    static std::recursive_mutex mutex;
    return mutex;
}

bool WorkerStepWaiting() {
    return waitingSteps.load(std::memory_order_acquire) != 0;
}

StoreLock::StoreLock() {
    std::recursive_mutex& mutex = StoreMutex();
    if (heldDepth == 0) {
        // A thread that already holds the lock must not wait here: the
        // waiting step could never get in.
        while (waitingSteps.load(std::memory_order_acquire) != 0) std::this_thread::yield();
    }
    mutex.lock();
    ++heldDepth;
}

StoreLock::StoreLock(WorkerStepTag) {
    std::recursive_mutex& mutex = StoreMutex();
    waitingSteps.fetch_add(1, std::memory_order_acq_rel);
    mutex.lock();
    waitingSteps.fetch_sub(1, std::memory_order_acq_rel);
    ++heldDepth;
}

void SetStoreReleaseHook(StoreReleaseHook hook) {
    releaseHook.store(hook, std::memory_order_release);
}

StoreLock::~StoreLock() {
    --heldDepth;
    StoreMutex().unlock();
    if (heldDepth != 0) return;
    if (StoreReleaseHook hook = releaseHook.load(std::memory_order_acquire)) hook();
}
