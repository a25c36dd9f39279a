// The store lock: keeps the worker's appends and image replacements apart
// from the windows' reading passes and modifications.
//
// Rule:
//  - The worker takes it for one AddBlock, for one AppendRecord together with
//    setting the published count (AppendAndPublish does both), or for one
//    image replacement (ReplaceStdImage / ReplaceAveImage). It posts no
//    window message while it holds it.
//  - A window takes it for one reading pass (a paint, a statistics pass, a
//    CSV write) or one modification (view state, selection, delete, keep
//    selection, restore), and never waits for the worker while holding it.
//  - Every store function takes it itself, so a single call is always safe;
//    a pass that makes several calls holds a StoreLock around all of them so
//    that it sees one consistent state. The lock is recursive for that reason.
//  - Pointers and references into the stores (BlockView, the memory images)
//    are used only while a StoreLock is held.
//  - The worker's steps go first: while one waits, a thread that does not
//    hold the lock yet lets it in before starting its next pass, so windows
//    running pass after pass hold the worker up for about one pass, not for
//    as long as they keep painting. A worker step of several calls takes
//    StoreLock(kWorkerStep).
// Appends never move existing records (chunked storage), so the worker's hold
// is a few tens of nanoseconds; a reading pass lasts as long as the paint.
#pragma once

#include <mutex>

// The process-wide mutex behind StoreLock. Take it only through StoreLock,
// which keeps the count of holds that lets a worker step go first.
std::recursive_mutex& StoreMutex();

// Marks a StoreLock taken for one of the worker's steps.
struct WorkerStepTag {
    explicit WorkerStepTag() = default;
};
inline constexpr WorkerStepTag kWorkerStep{};

// True while a worker step waits for the lock.
bool WorkerStepWaiting();

// For tests: called on a thread each time it has let go of its outermost
// hold (the lock is free again), so that a test can put another step
// between two holds of a sequence; nullptr: none. The hook may take the
// lock itself; its own holds call it again.
using StoreReleaseHook = void (*)();
void SetStoreReleaseHook(StoreReleaseHook hook);

// RAII holder of the store lock for one pass or one modification.
class StoreLock {
public:
    // A window's pass or modification: waits for a worker step that is
    // waiting for the lock, unless this thread already holds it.
    StoreLock();
    // One of the worker's steps: goes before passes that have not started.
    explicit StoreLock(WorkerStepTag);
    ~StoreLock();
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;
};
