// Replacing the content of a named file as a whole, so that a failure at any
// point leaves an existing file as it was.  The port of the CSV saves to the
// system: atomic_replace_posix.cpp on POSIX systems.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

enum class ReplaceStatus {
    kReplaced,     // the file now holds the whole content
    kOpenFailed,   // the file could not be opened for writing; nothing changed
    kWriteFailed,  // creating the temporary file, writing, flushing, closing or replacing
                   // failed; an existing file is unchanged
};

struct ReplaceResult {
    ReplaceStatus status = ReplaceStatus::kOpenFailed;
    int error = 0;  // errno of the failure, 0 when replaced
};

// Puts the content into an open stream; returns 0, or the errno of its
// failure.
using FileContentWriter = std::function<int(std::FILE*)>;

// Writes the content that write puts out to path. It goes to a temporary
// file in the same folder, which is flushed to the disk, closed and then
// renamed over the target. A target that is a symbolic link is written
// through the link; one that is not a regular file (a folder, a FIFO, a
// device) is refused (kOpenFailed with EISDIR or kErrorNotARegularFile of
// file_open.h), and the target is only ever opened without waiting. A new file gets the usual
// permissions (0666 less the umask), a replaced one keeps its permissions. An existing file that
// cannot be opened for writing is not replaced (kOpenFailed). When the folder refuses the temporary
// file for lack of permission but the existing target may be written, the target is written in
// place instead: the content is put together first and the room for it reserved on the disk
// (posix_fallocate, and the file-size limit checked), so that a full disk,
// a quota or the limit fails before the file is touched (kWriteFailed, the
// file unchanged); then it is written over the old content, cut to its
// size, flushed to the disk and closed. Only the device failing during
// those writes (an I/O error) can still leave it incomplete.
ReplaceResult ReplaceFileContent(const std::string& path, const FileContentWriter& write);
