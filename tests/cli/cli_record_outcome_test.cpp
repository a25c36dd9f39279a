// How korvin-cli record ends, one row a case: the facts at the run's end,
// the outcome they give, and its exit status, journal and message.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "tools/cli/cli_args.h"
#include "tools/cli/record_outcome.h"

namespace korvincli {
namespace {

// The facts named by words: block interrupted consumed saveFailed
// outputFailed lost linkFailed.
RecordFacts Facts(const std::string& words) {
    // clang-format off
    static constexpr struct {
        const char* word;
        // A pointer to member lets one loop set whichever flag the word names.
        bool RecordFacts::*fact;
    } kWords[] = {
        {"block", &RecordFacts::block},           {"interrupted", &RecordFacts::interrupted},
        {"consumed", &RecordFacts::consumed},     {"saveFailed", &RecordFacts::saveFailed},
        {"outputFailed", &RecordFacts::outputFailed}, {"lost", &RecordFacts::lost},
        {"linkFailed", &RecordFacts::linkFailed},
    };
    // clang-format on
    RecordFacts f;
    std::istringstream in(words);
    std::string w;
    // Extraction splits on white space, so the order of the words does not matter and an empty
    // string leaves the facts as RecordFacts sets them by default.
    while (in >> w) {
        bool known = false;
        for (const auto& k : kWords) {
            if (w == k.word) {
                f.*k.fact = true;
                known = true;
            }
        }
        // A misspelt word would otherwise leave its flag unset and quietly test another
        // combination of facts.
        if (!known) ADD_FAILURE() << "no such fact: " << w;
    }
    return f;
}

constexpr JournalFate kRemove = JournalFate::kRemove;
constexpr JournalFate kKeep = JournalFate::kKeepReadings;
using O = RecordOutcome;

// Handed to EndingMessage for every row, including those whose expected message must leave it out.
const std::string kWritten = "5 records written to run.csv";

// The rows with several facts fix which one wins. A failed save beats failed output and a lost
// instrument; failed output beats a loss or an interrupt; a loss beats an interrupt or a failed
// link. An interrupt with a failed link depends on how far the run got: kNotStarted without a
// block, kInterrupted with one, kDone once it is consumed.
TEST(RecordOutcome, EachEndingHasItsStatusJournalAndMessage) {
    // clang-format off
    const struct {
        const char* facts;
        RecordOutcome outcome;
        // Not one status per outcome: kNoTrigger ends with kExitDone like kDone, and only its
        // message tells them apart.
        int status;
        // Kept in the rows where saving or output failed, removed in all the others, even when the
        // instrument was lost.
        JournalFate journal;
        // Empty where the ending has no text of its own to give: kInterrupted, kDone and
        // kSaveFailed.
        std::string message;
        bool note;  // says what it wrote, on a terminal
    } rows[] = {
        {"",                                          O::kNotStarted,      kExitLink,        kRemove, "the instrument did not start the run (USB Data); retry, or run korvin-probe", false},
        {"lost",                                      O::kLostBeforeStart, kExitLink,        kRemove, kLostBeforeStartText, false},
        {"interrupted",                               O::kInterrupted,     kExitInterrupted, kRemove, "", false},
        {"interrupted linkFailed",                    O::kNotStarted,      kExitLink,        kRemove, "the instrument did not start the run (USB Data); retry, or run korvin-probe", false},
        {"interrupted lost",                          O::kLostDuringRun,   kExitLink,        kRemove, "the instrument went away during the run (check the cable); " + kWritten, false},
        {"block interrupted",                         O::kInterrupted,     kExitInterrupted, kRemove, "", false},
        {"block interrupted linkFailed",              O::kInterrupted,     kExitInterrupted, kRemove, "", false},
        {"block interrupted lost",                    O::kLostDuringRun,   kExitLink,        kRemove, "the instrument went away during the run (check the cable); " + kWritten, false},
        {"block",                                     O::kNoTrigger,       kExitDone,        kRemove, "no sample reached the trigger level before the time limit; " + kWritten, false},
        {"block consumed",                            O::kDone,            kExitDone,        kRemove, "", true},
        {"block consumed interrupted",                O::kDone,            kExitDone,        kRemove, "", true},
        {"block consumed interrupted linkFailed",     O::kDone,            kExitDone,        kRemove, "", true},
        {"block consumed linkFailed",                 O::kLinkFailed,      kExitLink,        kRemove, "the link failed during the run (USB Data) (check the cable); " + kWritten, false},
        {"block consumed lost linkFailed",            O::kLostDuringRun,   kExitLink,        kRemove, "the instrument went away during the run (check the cable); " + kWritten, false},
        {"block consumed saveFailed",                 O::kSaveFailed,      kExitFile,        kKeep,   "", false},
        {"block consumed saveFailed outputFailed lost", O::kSaveFailed,    kExitFile,        kKeep,   "", false},
        {"block consumed outputFailed",               O::kOutputFailed,    kExitFile,        kKeep,   "writing to standard output failed: no room", false},
        {"block interrupted outputFailed",            O::kOutputFailed,    kExitFile,        kKeep,   "writing to standard output failed: no room", false},
        {"outputFailed lost",                         O::kOutputFailed,    kExitFile,        kKeep,   "writing to standard output failed: no room", false},
    };
    // clang-format on
    for (const auto& row : rows) {
        // Names the row in a failure by its facts, since the checks below are the same for each.
        SCOPED_TRACE(row.facts);
        const RecordOutcome outcome = DecideRecordOutcome(Facts(row.facts));
        EXPECT_EQ(outcome, row.outcome);
        // Looked up by the decided outcome, not the expected one, so a wrong decision can also
        // show as a wrong status, journal or message.
        const RecordEnding& ending = EndingOf(outcome);
        // Catches an ending filed under another outcome, which the other checks could miss where
        // two endings share their values.
        EXPECT_EQ(ending.outcome, outcome);
        EXPECT_EQ(ending.status, row.status);
        EXPECT_EQ(ending.journal, row.journal);
        // The ending says which detail its message takes. The link detail brings its own leading
        // space and brackets, so it fits straight after "did not start the run"; the output error
        // follows a colon, giving "failed: no room".
        const std::string detail = ending.detail == MessageDetail::kOutputError   ? "no room"
                                   : ending.detail == MessageDetail::kLinkFailure ? " (USB Data)"
                                                                                  : "";
        EXPECT_EQ(EndingMessage(ending, detail, kWritten), row.message);
        EXPECT_EQ(ending.noteWritten, row.note);
    }
}

// Without a file written, no message says that one was.
TEST(RecordOutcome, NothingWrittenAddsNoTail) {
    // These are the outcomes whose messages in the table above end with the written tail.
    for (RecordOutcome outcome : {O::kLostDuringRun, O::kLinkFailed, O::kNoTrigger}) {
        SCOPED_TRACE(static_cast<int>(outcome));
        const std::string message = EndingMessage(EndingOf(outcome), "", "");
        // Needed beside the next check, which an empty message would also pass.
        EXPECT_FALSE(message.empty());
        // The semicolon joins the tail to the message, as in "before the time limit; 5 records
        // written to run.csv", so with nothing written the separator must go as well.
        EXPECT_EQ(message.find(';'), std::string::npos) << message;
    }
}

}  // namespace
}  // namespace korvincli
