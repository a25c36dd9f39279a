// The recording journal's files on the system: created new and locked for
// as long as their writer has them open, written and synced in place,
// found, read and removed by the recovery. The port of the journal to the
// system: journal_file_posix.cpp on POSIX systems.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Creates the folder and the folders above it that are missing (owner
// only); true when it exists afterwards. errno says why not.
bool MakeJournalFolder(const std::string& folder);

// Creates path as a new file (never an existing one) holding the exclusive
// lock that tells a recovery it is being written: the lock is taken before
// the name shows in the folder. The open file, or -1 (errno says why).
int CreateJournalFile(const std::string& path);
// Closes a file from CreateJournalFile or OpenJournalForRecovery, which
// gives its lock back.
void CloseJournalFile(int fd);

// Each writes all of its bytes, retrying short writes; false and errno on a
// failure. WriteJournalAt writes at offset without moving the end.
bool WriteJournal(int fd, const char* data, std::size_t size);
bool WriteJournalAt(int fd, std::int64_t offset, const char* data, std::size_t size);
// Makes what was written durable (the data and the size, not the times).
bool SyncJournal(int fd);
// Cuts the file to size bytes (a shorter file, never a longer one is meant)
// and makes that durable; false and errno on a failure.
bool TruncateJournal(int fd, std::int64_t size);
// The size of the open file, or -1 (errno says why).
std::int64_t JournalFileSize(int fd);

enum class JournalOpen {
    kOpened,
    kInUse,     // another open file holds its lock: a writer is still at work
    kGone,      // removed meanwhile (by a recovery in another process)
    kNotAFile,  // not a regular file (a FIFO, a device, a symbolic link): no journal; left alone
    kFailed,    // errno says why
};
// Opens a journal found in the folder for recovery, taking its lock without
// waiting; *fd is the open file when kOpened.
JournalOpen OpenJournalForRecovery(const std::string& path, int* fd);
// The whole content of an open file; false and errno on a read error.
bool ReadJournal(int fd, std::string& out);

enum class NewFile {
    kWritten,  // path now names a durable file of the content
    kTaken,    // a file of that name was there already (or came meanwhile); it is left as it is
    kFailed,   // errno says why; nothing was written under path
};
// Writes content as a new file at path, never over one there: it goes to a
// hidden temporary file in the same folder, made durable, and only then
// gets the name, create-only (two processes writing the same name at once:
// one of them finds it taken).
NewFile WriteNewFile(const std::string& path, const std::string& content);

// The names (not paths) in folder that end with suffix, sorted; none when
// the folder cannot be read.
std::vector<std::string> JournalFolderNames(const std::string& folder, const std::string& suffix);
// Removes the file and makes the removal durable; false and errno when the
// file could not be removed.
bool RemoveJournalFile(const std::string& path);
// True when path names an existing file.
bool JournalPathExists(const std::string& path);

// The process id, for names no other process picks.
long JournalProcessId();

// Names the calling thread "korvin-journal" (seen in ps, top and the
// benchmarks' thread times).
void NameJournalThread();

// A file-size limit (RLIMIT_FSIZE) would end the process with SIGXFSZ at
// the first write beyond it; ignored, the write fails with EFBIG and the run
// goes on. Called once before the first journal is written.
void IgnoreFileSizeSignal();
