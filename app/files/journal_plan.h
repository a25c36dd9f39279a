// The journal keeper's plan of one pass: from the blocks of the real-time
// store as the pass saw them under the store lock and from what the keeper's
// journals hold, which journal is created, written anew, appended to, left
// alone or removed. No disk and no store: the keeper (journal_keeper.h)
// takes the snapshots, copies the records the plan names and does the
// writing.
//
// Rules: every block that is neither restored nor saved has a journal.
// A block without one gets a new one with all its published records; a
// block whose version changed (its records changed other than by
// appending) has its journal written anew; otherwise the published records
// after the ones the journal holds are appended, and a stop time that
// moved is written. A journal given up (failed) is written no more but
// stays while its block needs one. A journal whose block is gone, saved or
// restored is removed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// One block of the store as a pass saw it.
struct JournalBlockSnapshot {
    std::uint64_t id = 0;
    bool restored = false;
    bool saved = false;
    bool live = false;
    std::uint64_t version = 0;
    std::int64_t published = 0;  // records readers may use
    std::int64_t stopTime = 0;
};

// One of the keeper's journals as the pass begins.
struct JournalSnapshot {
    std::uint64_t id = 0;       // its block's
    std::uint64_t version = 0;  // the block's version it was written from
    std::int64_t records = 0;   // the block's first records it holds
    std::int64_t stopWritten = 0;
    bool failed = false;
};

enum class JournalAction {
    kKeep,     // the block needs its journal; nothing to write
    kCreate,   // a new journal with the records 0 .. published
    kRewrite,  // the journal written anew with the records 0 .. published
    kAppend,   // the records from .. published and the stop time
    kRemove,   // its block needs none any more
};

struct JournalStep {
    JournalAction action = JournalAction::kKeep;
    std::size_t block = 0;    // the snapshot's index (not for kRemove)
    std::size_t journal = 0;  // the journal's index (not for kCreate)
    std::int64_t from = 0;    // the first record to write
};

// One step for every block that needs a journal, in block order, then one
// kRemove for every journal that no such block has, in journal order.
std::vector<JournalStep> PlanJournalPass(const std::vector<JournalBlockSnapshot>& blocks,
                                         const std::vector<JournalSnapshot>& journals);
