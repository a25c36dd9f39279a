// The recording journal: while a live block of the real-time store is
// recorded, and until it is saved or deleted, its readings are also kept in
// a journal file, so that a crash, a kill or a power cut loses at most the
// last moments of a run.
//
// The journal of a block is a kind 1 CSV file written line by line: its
// head (header, data line, blank line, record header) when the block
// starts, then the new record lines about every kSyncPeriod, each time
// followed by the block's stop time written over the data line's Stop field
// (which has a fixed width) and a sync to the disk. A journal cut off
// anywhere reads as a kind 1 file up to its last whole line.
//
// The keeper has a thread of its own. It observes the store's changes
// (BlockChangeObserver), which wake it (that is all the worker ever does
// for it: it never waits on the disk); while a journaled block's run goes
// on it also wakes every kSyncPeriod. A pass snapshots the blocks and takes
// the newly published records under a brief hold of the store lock, plans
// its work from the snapshots (journal_plan.h) and writes outside the lock.
// While no run goes on it sleeps untimed.
//
// Rules (journal_plan.h): every block that is neither restored nor saved
// has a journal. Saving a block (its saved flag) and deleting it (also all
// blocks freed) remove its journal; a change of its records other than by
// appending (KeepSelection) writes it anew from the records kept. A journal that
// cannot be written (a full disk, a file-size limit, a folder that takes no
// files) is given up, the run goes on in memory, and the failure signal
// says so once for that block. A journal given up is cut back to the whole
// records it held before the failing write, so that what it is said to hold
// (Holdings) is what a recovery finds in it.
//
// A process has one keeper: a second would journal every block again.
// The journals are created in the folder given, named so that no two
// processes pick the same name, and locked while their keeper has them
// open, so that a recovery (journal_recovery.h) never takes one that is
// still being written; a journal given up is removed before it is closed.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/data/real_store.h"

inline constexpr const char* kJournalSuffix = ".journal";

class JournalKeeper : private BlockChangeObserver {
public:
    // Called on the keeper's thread with the errno of the failure, at most
    // once per block; it must return soon (post a notice, print a line).
    using FailureSignal = std::function<void(int error)>;
    static constexpr std::chrono::milliseconds kSyncPeriod{750};

    // Starts the thread and observes the store. folder: where the journals
    // go; created when the first one is.
    explicit JournalKeeper(std::string folder, FailureSignal onFailure = {});
    // Detach(); the journals still open are closed and stay on the disk for
    // the recovery.
    ~JournalKeeper();
    JournalKeeper(const JournalKeeper&) = delete;
    JournalKeeper& operator=(const JournalKeeper&) = delete;

    // A last pass brings every journal up to date with the store; then the
    // thread ends and the keeper no longer observes the store. The journals are
    // complete on the disk but stay open and locked until RemoveJournals,
    // the keeper's end or the process's, so that no recovery takes one that
    // is about to be removed. Later calls do nothing.
    void Detach();
    // The normal end of the process: Detach(), then every journal of this
    // keeper is removed, each before it is closed (unlocked).
    void RemoveJournals();

    // Runs one pass now and waits until it is done: the journals then hold
    // every published record. For tests; at the program's end Detach's last
    // pass does the same.
    void Flush();
    // The paths of the journals this keeper has on the disk.
    std::vector<std::string> Paths() const;

    // What the journal of one block holds, as of the last pass.
    struct Holding {
        std::uint64_t block = 0;   // the block's id (BlockId)
        std::string path;          // empty when no file holds anything of it
        std::int64_t records = 0;  // the block's first records it holds (gaps included)
        bool givenUp = false;      // a write failed: later records are in memory only
    };
    // Every journaled block's; after Detach, the final state.
    std::vector<Holding> Holdings() const;

private:
    struct Journal;
    struct Work;

    // Under the store lock, on the thread that changed the store.
    void OnBlockChange() override;
    void Wake();
    void Run();
    // One pass; true while a journaled block's run goes on.
    bool Pass();
    // The pass's look at the store: plans its work and takes the records
    // to write. Caller holds the store lock.
    std::vector<Work> PlanLocked();
    void Apply(Work& work);
    bool Create(Journal& journal, const std::vector<float>& raws);
    void Fail(Journal& journal, int error);
    void CloseAll();

    const std::string folder_;
    const FailureSignal onFailure_;
    std::vector<Journal> journals_;  // the keeper's thread only, until it has ended
    std::uint64_t serial_ = 0;       // names of this keeper's files

    mutable std::mutex mutex_;
    // The one condition: a wake-up asked for (wakes_ moved on), a pass ended
    // (passesDone_ moved on).
    std::condition_variable changed_;
    std::uint64_t wakes_ = 0;          // under mutex_: the wake-ups asked for so far
    std::uint64_t passesStarted_ = 0;  // under mutex_
    std::uint64_t passesDone_ = 0;     // under mutex_
    std::vector<std::string> paths_;   // under mutex_
    std::vector<Holding> holdings_;    // under mutex_
    bool detached_ = false;            // under mutex_
    std::thread thread_;
};
