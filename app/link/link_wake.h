// The worker's wake-up: one condition variable the worker waits on between
// its cycles, and the signal that ends the wait early.
//
// A window that sets a request flag, a device change and the end of the
// program (the main window's slot emptied) all signal it, so the worker acts
// at once instead of at its next deadline.  A signal given while the worker
// is busy is kept: its next wait returns at once.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

class LinkWake {
public:
    // Any thread.  Cheap: a lock and a notify, never a wait.
    void Notify();
    // The worker: waits up to timeout (on the steady clock, so a step of
    // the calendar clock does not stretch it) or until signalled, and takes
    // the signal.  True if it was signalled.
    bool WaitFor(std::chrono::nanoseconds timeout);
    // Takes a pending signal without waiting; true if there was one.
    bool TakePending();

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool pending_ = false;
};

// The one wake-up of the communication worker, signalled by the request
// flags and the window slots (link_state.h).
LinkWake& WorkerWake();
