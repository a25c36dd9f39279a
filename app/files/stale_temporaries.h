// The temporary files a writer of this program leaves when its process ends
// half way (a kill -9, a power cut), found and removed once that process is
// gone: a save's or a recovery's ".<name>.<pid>.<n>.tmp" beside its target
// (CreateTemporaryBeside) and a new journal's
// ".<YYYYMMDD-hhmmss>-<pid>-<block>-<n>.journal.new" (CreateJournalFile).
// Only names of exactly those forms are touched, only regular files of the
// user's own, never through a link, and only when no process of that id
// exists any more. The ports: stale_temporaries_posix.cpp and _win.cpp,
// over the names taken apart in stale_temporary_names.h.
#pragma once

#include <string>

// Removes every such file in folder, one of the folders the program alone
// writes (the journal folder, the recovered folder); the number removed.
int RemoveStaleTemporaries(const std::string& folder);

// Removes the save temporaries of target's own name beside it (a folder of
// the operator's, where others' files are left alone); the number removed.
int RemoveStaleTemporariesOf(const std::string& target);
