// Saving a data set to a named file without ever leaving a damaged file,
// and restoring one from a named file.
#pragma once

#include <string>

enum class CsvSaveStatus {
    kSaved,        // the file now holds the whole data set
    kOpenFailed,   // the file could not be opened for writing; nothing changed
    kWriteFailed,  // creating the temporary file, writing, flushing, closing or replacing
                   // failed; an existing file is unchanged
};

struct CsvSaveResult {
    CsvSaveStatus status = CsvSaveStatus::kOpenFailed;
    int error = 0;  // errno of the failure, 0 when saved
};

// Writes the data set of the kind (block for kind 1) to path. The data go to
// a temporary file in the same folder, which is flushed to the disk, closed
// and then renamed over the target, so a failure at any point leaves an
// existing file as it was. A target that is a symbolic link is written
// through the link; one that is not a regular file (a folder, a FIFO, a
// device) is refused as a file that cannot be opened. A new file gets the usual permissions (0666
// less the umask), a replaced one keeps its permissions. In a folder that takes no new files, a
// target the operator may write is written in place, its room on the disk reserved first (see
// ReplaceFileContent).
CsvSaveResult SaveCsvFile(const std::string& path, int kind, int block);

// Reads the data set of the kind from path. Returns 1 when it was restored,
// 0 when the file could not be opened (opened is then false) or was rejected.
// Only a regular file is read, and the open never waits (a FIFO, a device
// or a folder is not opened). reason, when given, receives why it was not
// restored: the error text of the open, or the line and what was wrong.
int RestoreCsvFile(const std::string& path, int kind, bool* opened = nullptr,
                   std::string* reason = nullptr);

// The text of an errno value for the operator (and of kErrorNotARegularFile
// of file_open.h).
std::string DescribeFileError(int error);
