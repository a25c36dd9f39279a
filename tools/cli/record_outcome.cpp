/*
 * Reduces the facts of a finished run to one outcome, then looks up how that outcome is reported.
 * Several facts can hold at once, so the tests in DecideRecordOutcome run in order of precedence
 * and the first match wins; moving one changes the result. EndingOf finds the outcome's row, and
 * EndingMessage joins the row's fixed words with the texts the caller supplies.
 */
#include "tools/cli/record_outcome.h"

#include "tools/cli/cli_args.h"

namespace korvincli {

RecordOutcome DecideRecordOutcome(const RecordFacts& f) {
    // A file that could not be written comes first: the readings are not
    // where they were asked to go.
    if (f.saveFailed) return RecordOutcome::kSaveFailed;
    if (f.outputFailed) return RecordOutcome::kOutputFailed;
    // No block and not simply interrupted: the run never started.
    if (!f.block && (!f.interrupted || f.linkFailed)) {
        return f.lost ? RecordOutcome::kLostBeforeStart : RecordOutcome::kNotStarted;
    }
    if (f.lost) return RecordOutcome::kLostDuringRun;
    // An interrupt outranks a link failure once there is a block: the run then counts as
    // interrupted or done, depending on whether records were consumed.
    if (f.linkFailed && !f.interrupted) return RecordOutcome::kLinkFailed;
    // Without a block, only an interrupted run gets this far, since the test for a run that never
    // started has returned for the others.
    if (!f.block || (f.interrupted && !f.consumed)) return RecordOutcome::kInterrupted;
    if (!f.consumed && !f.interrupted) return RecordOutcome::kNoTrigger;
    // An interrupted run that consumed records also ends here, so stopping it after data has come
    // gives kExitDone and not kExitInterrupted.
    return RecordOutcome::kDone;
}

namespace {

using enum RecordOutcome;
using enum JournalFate;
using enum MessageDetail;

// clang-format off
constexpr RecordEnding kEndings[] = {
    // outcome         status            journal        head                                                          detail        rest                               written note
    {kSaveFailed,      kExitFile,        kKeepReadings, nullptr,                                                      kNone,        "",                                false, false},
    {kOutputFailed,    kExitFile,        kKeepReadings, "writing to standard output failed: ",                        kOutputError, "",                                false, false},
    {kLostBeforeStart, kExitLink,        kRemove,       kLostBeforeStartText,                                         kNone,        "",                                false, false},
    {kNotStarted,      kExitLink,        kRemove,       "the instrument did not start the run",                       kLinkFailure, "; retry, or run korvin-probe",    false, false},
    {kLostDuringRun,   kExitLink,        kRemove,       "the instrument went away during the run (check the cable)",  kNone,        "",                                true,  false},
    {kLinkFailed,      kExitLink,        kRemove,       "the link failed during the run",                             kLinkFailure, " (check the cable)",              true,  false},
    {kInterrupted,     kExitInterrupted, kRemove,       nullptr,                                                      kNone,        "",                                false, false},
    {kNoTrigger,       kExitDone,        kRemove,       "no sample reached the trigger level before the time limit",  kNone,        "",                                true,  false},
    {kDone,            kExitDone,        kRemove,       nullptr,                                                      kNone,        "",                                false, true},
};
// clang-format on

}  // namespace

// Rows are matched by their outcome field, not by position. The first row doubles as the fallback,
// so an outcome without a row would report kExitFile and keep the journal.
const RecordEnding& EndingOf(RecordOutcome outcome) {
    for (const RecordEnding& ending : kEndings) {
        if (ending.outcome == outcome) return ending;
    }
    return kEndings[0];
}

std::string EndingMessage(const RecordEnding& ending, const std::string& detail,
                          const std::string& written) {
    // A std::string must not be built from a null pointer, so this test comes first. No space is
    // added around the detail: " (USB Data)" brings its own and gives "the link failed during the
    // run (USB Data) (check the cable)".
    if (ending.head == nullptr) return "";
    std::string text = ending.head;
    if (ending.detail != MessageDetail::kNone) text += detail;
    text += ending.rest;
    if (ending.withWritten && !written.empty()) text += "; " + written;
    return text;
}

}  // namespace korvincli
