/*
 * Keeps one pending mark under a mutex, so signals given before a wait merge into one and are not
 * lost.
 */
#include "app/link/link_wake.h"

void LinkWake::Notify() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pending_ = true;
    }
    // Notified after the lock is released, so the woken thread need not wait for it.
    cv_.notify_one();
}

bool LinkWake::WaitFor(std::chrono::nanoseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    const bool woken = cv_.wait_for(lock, timeout, [this] { return pending_; });
    pending_ = false;
    return woken;
}

bool LinkWake::TakePending() {
    std::lock_guard<std::mutex> lock(mutex_);
    const bool was = pending_;
    pending_ = false;
    return was;
}

LinkWake& WorkerWake() {
    static LinkWake wake;
    return wake;
}
