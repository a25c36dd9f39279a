// The journal keeper's plan of a pass, one row a case: the blocks as the
// pass saw them, the journals the keeper has, and the steps planned.
#include "app/files/journal_plan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Blocks = std::vector<JournalBlockSnapshot>;
using Journals = std::vector<JournalSnapshot>;

// A live, unsaved recorded block of version 1 unless the row says otherwise.
JournalBlockSnapshot Block(std::uint64_t id, std::int64_t published, std::int64_t stop = 100) {
    // Filled by position, so reordering fields of like type in the struct could still compile and
    // quietly change what the rows mean. The default stop of 100 equals the one Journal() writes,
    // so only the record count differs unless a row says otherwise.
    return {id, false, false, true, 1, published, stop};
}
// The block stays live and holds 5 records, so the lack of a journal in its rows comes from the
// saved flag, not from an empty block.
JournalBlockSnapshot Saved(std::uint64_t id) {
    JournalBlockSnapshot b = Block(id, 5);
    b.saved = true;
    return b;
}
// Clears live as well as setting restored; the 5 records stay, so a plan without a create is not
// down to emptiness.
JournalBlockSnapshot Restored(std::uint64_t id) {
    JournalBlockSnapshot b = Block(id, 5);
    b.restored = true;
    b.live = false;
    return b;
}
// Works on its own copy. Version(Block(1, 3), 2) against Journal(1, 5) differs in version, which
// is why the row expects a rewrite and not an append.
JournalBlockSnapshot Version(JournalBlockSnapshot b, std::uint64_t version) {
    b.version = version;
    return b;
}
// A journal of version 1 holding records, its stop time written as 100.
JournalSnapshot Journal(std::uint64_t id, std::int64_t records, bool failed = false) {
    return {id, 1, records, 100, failed};
}

// The numbers after b and j are positions in the row's lists, not ids: with Block(2, 4) alone and
// its journal second, the text is "keep b0 j1". Fields left out for an action, such as the journal
// of a create, go unchecked.
std::string Text(const JournalStep& s) {
    const std::string b = " b" + std::to_string(s.block);
    const std::string j = " j" + std::to_string(s.journal);
    switch (s.action) {
        case JournalAction::kKeep:
            return "keep" + b + j;
        case JournalAction::kCreate:
            return "create" + b;
        case JournalAction::kRewrite:
            return "rewrite" + b + j;
        case JournalAction::kAppend:
            // The count the journal already holds: 9 records against 5 give "from 5". It is also 5
            // when only the stop time moved and no record is new.
            return "append" + b + j + " from " + std::to_string(s.from);
        case JournalAction::kRemove:
            return "remove" + j;
    }
    // Reached only by a value outside the cases above; no row expects this text, so such a step
    // fails the comparison.
    return "?";
}

TEST(JournalPlan, EveryBlockThatNeedsAJournalHasOneAndNoOtherDoes) {
    // clang-format off
    const struct {
        const char* name;
        Blocks blocks;
        Journals journals;
        // Order counts: steps for blocks come first, in block order, then removals in journal
        // order, as the last row shows.
        std::vector<std::string> steps;
    } rows[] = {
        {"nothing at all",                  {},                                 {},                               {}},
        {"a new live block",                {Block(1, 0)},                      {},                               {"create b0"}},
        {"a new block with records",        {Block(1, 7)},                      {},                               {"create b0"}},
        {"a restored block needs none",     {Restored(1)},                      {},                               {}},
        {"a saved block needs none",        {Saved(1)},                         {},                               {}},
        {"saved: its journal goes",         {Saved(1)},                         {Journal(1, 5)},                  {"remove j0"}},
        {"deleted: its journal goes",       {},                                 {Journal(1, 5)},                  {"remove j0"}},
        {"all freed: every journal goes",   {},                                 {Journal(1, 5), Journal(2, 3)},   {"remove j0", "remove j1"}},
        {"new records are appended",        {Block(1, 9)},                      {Journal(1, 5)},                  {"append b0 j0 from 5"}},
        {"a moved stop time is written",    {Block(1, 5, 101)},                 {Journal(1, 5)},                  {"append b0 j0 from 5"}},
        {"nothing new: kept as it is",      {Block(1, 5)},                      {Journal(1, 5)},                  {"keep b0 j0"}},
        {"records changed: written anew",   {Version(Block(1, 3), 2)},          {Journal(1, 5)},                  {"rewrite b0 j0"}},
        {"given up: written no more",       {Block(1, 9, 150)},                 {Journal(1, 5, true)},            {"keep b0 j0"}},
        {"given up, records changed",       {Version(Block(1, 3), 2)},          {Journal(1, 5, true)},            {"keep b0 j0"}},
        {"an older block deleted",          {Block(2, 4)},                      {Journal(1, 5), Journal(2, 4)},   {"keep b0 j1", "remove j0"}},
        {"blocks and journals in turn",     {Block(2, 6), Block(1, 5)},         {Journal(1, 5), Journal(2, 4)},   {"append b0 j1 from 4", "keep b1 j0"}},
        {"a restored first, a new run",     {Restored(1), Block(2, 0)},         {},                               {"create b1"}},
        {"one of each",                     {Saved(1), Block(2, 8), Block(3, 0)}, {Journal(1, 5), Journal(2, 8)}, {"keep b1 j1", "create b2", "remove j0"}},
    };
    // clang-format on
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> steps;
        for (const JournalStep& step : PlanJournalPass(row.blocks, row.journals)) {
            steps.push_back(Text(step));
        }
        // Being an EXPECT, a mismatch lets the remaining rows run.
        EXPECT_EQ(steps, row.steps);
    }
}

}  // namespace
