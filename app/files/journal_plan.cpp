/*
 * Matches blocks to journals by id, marking each journal a block still needs, then turns the
 * unmarked ones into removals.
 */
#include "app/files/journal_plan.h"

std::vector<JournalStep> PlanJournalPass(const std::vector<JournalBlockSnapshot>& blocks,
                                         const std::vector<JournalSnapshot>& journals) {
    std::vector<JournalStep> steps;
    std::vector<bool> needed(journals.size(), false);
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        const JournalBlockSnapshot& block = blocks[b];
        // Skipping leaves the block's journal unmarked, so the last loop removes it.
        if (block.restored || block.saved) continue;
        JournalStep step;
        step.block = b;
        step.journal = 0;
        while (step.journal < journals.size() && journals[step.journal].id != block.id) {
            ++step.journal;
        }
        if (step.journal == journals.size()) {
            step.action = JournalAction::kCreate;
            steps.push_back(step);
            continue;
        }
        const JournalSnapshot& journal = journals[step.journal];
        needed[step.journal] = true;
        // Tested before the version: a journal given up is not rewritten even when its block's
        // records changed.
        if (journal.failed) {
            step.action = JournalAction::kKeep;
        } else if (journal.version != block.version) {
            step.action = JournalAction::kRewrite;
        } else if (block.published > journal.records || block.stopTime != journal.stopWritten) {
            // With 40 records held and 55 published, from is 40 and the keeper copies 15; if only
            // the stop time moved, it copies none.
            step.action = JournalAction::kAppend;
            step.from = journal.records;
        }
        steps.push_back(step);
    }
    for (std::size_t j = 0; j < journals.size(); ++j) {
        if (!needed[j]) steps.push_back({JournalAction::kRemove, 0, j, 0});
    }
    return steps;
}
