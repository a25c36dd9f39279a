// How a run of korvin-cli record ended: the facts gathered at its end give
// one outcome, and a table maps each outcome to the exit status, what
// becomes of the run's journal and the message on standard error.
#pragma once

#include <string>

namespace korvincli {

// What is known once the run has ended (and its file, if any, was written).
struct RecordFacts {
    bool block = false;         // the run's block was opened
    bool interrupted = false;   // Ctrl-C, SIGTERM, or the reader of standard output gone
    bool consumed = false;      // records were taken from the block
    bool saveFailed = false;    // the file could not be written (already told)
    bool outputFailed = false;  // a write to standard output failed other than by EPIPE
    bool lost = false;          // the instrument went away
    bool linkFailed = false;    // the link reported a failure
};

enum class RecordOutcome {
    kSaveFailed,
    kOutputFailed,
    kLostBeforeStart,  // gone before the run started
    kNotStarted,       // there, but it did not start the run
    kLostDuringRun,
    kLinkFailed,
    kInterrupted,  // before anything was recorded
    kNoTrigger,    // the time limit came before a sample reached the trigger level
    kDone,
};

RecordOutcome DecideRecordOutcome(const RecordFacts& facts);

// What becomes of the run's journal.
enum class JournalFate {
    kRemove,        // the run ended as asked: the readings are where they belong
    kKeepReadings,  // the file was not written: they stay where they can be
};

// What the message says, besides its fixed words.
enum class MessageDetail {
    kNone,
    kLinkFailure,  // " (USB Command)" or " (USB Data)" when the link told one
    kOutputError,  // the description of the failed write's errno
};

struct RecordEnding {
    RecordOutcome outcome;
    int status;
    JournalFate journal;
    // The error message: head, the detail, then rest, then "; <n records
    // written to <file>>" when withWritten and a file was written. No head:
    // no error message (a failed save has told its own).
    const char* head;
    MessageDetail detail;
    const char* rest;
    bool withWritten;
    // A run that ended as asked says what it wrote, on a terminal only.
    bool noteWritten;
};

// The row of an outcome.
const RecordEnding& EndingOf(RecordOutcome outcome);

// The error message of an ending: empty when it has none.
std::string EndingMessage(const RecordEnding& ending, const std::string& detail,
                          const std::string& written);

// Said when the instrument went away before the run started.
inline constexpr const char* kLostBeforeStartText =
    "the instrument went away before the run started; check the cable and retry";

}  // namespace korvincli
