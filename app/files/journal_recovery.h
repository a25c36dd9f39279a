// The recovery of recording journals left over by a process that did not
// end normally (journal_keeper.h): each journal no running process writes
// any more becomes a kind 1 file in the recovered folder, named for the
// block's start date and time, and only once that file is durable is the
// journal removed. A crash at any point of it loses nothing: the next
// recovery finds the journal again and either writes the file or finds the
// same file already there.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/files/csv_data.h"

enum class JournalContent {
    kBlock,    // a block with at least one reading
    kEmpty,    // nothing recorded: the journal is cut before its data line ends, or has no reading
    kDamaged,  // not a kind 1 file even up to its last whole line
};

// The block a journal holds up to its last whole line (a line cut off by
// the crash is dropped). A Stop field damaged while it was being rewritten
// is taken as the time of the last reading (from the start and the interval).
JournalContent ReadJournalBlock(std::string_view journal, RealBlockData& out);

// The name of the recovered file of a block that started at startTime:
// "YYYY-MM-DD_hh-mm-ss.csv" in local time, "YYYY-MM-DD_hh-mm-ss_N.csv"
// for N = 2, 3, ... when that is taken.
std::string RecoveredFileName(std::int64_t startTime, int n);

struct JournalRecovery {
    std::vector<std::string> recovered;  // the kind 1 files written (or found already written)
    std::vector<std::string> kept;       // journals that stay: damaged, or the file failed
    int error = 0;                       // errno of the first failed write
};

// Writes a block as a new file in recoveredFolder (created when needed),
// named as the recovery names a journal's block: the last place for the
// readings of a run whose journal and own file could not be written. Its
// path, or empty with error set to the errno of the failure.
std::string SaveRecoveredBlock(const std::string& recoveredFolder, const RealBlockData& data,
                               int& error);

// Recovers every journal in journalFolder that no process holds (one being
// written is left alone) into recoveredFolder (created when needed). First
// the temporary files that a writer of a process no longer running left in
// the two folders are removed (stale_temporaries.h).
// Journals with nothing recorded are removed without a file.
JournalRecovery RecoverJournals(const std::string& journalFolder,
                                const std::string& recoveredFolder);
