// Opening a named file for the CSV saves and restores without ever waiting
// on it: a FIFO holds a plain open until its other end comes, and some
// devices answer an open slowly or not at all. Only a regular file is read
// or written by name. The port is file_open_posix.cpp.
#pragma once

#include <cstdio>
#include <string>

// The reason of a failure for a path that names something other than a
// regular file or a folder (a FIFO, a device, a socket). It is no errno:
// DescribeFileError (csv_file.h) names it. A folder is EISDIR.
inline constexpr int kErrorNotARegularFile = -1;

// Opens path for reading. The open does not wait, and what it opened must
// be a regular file; the stream then reads as usual. nullptr with *error set
// (an errno, EISDIR for a folder, kErrorNotARegularFile) otherwise.
std::FILE* OpenRegularFileForReading(const std::string& path, int* error);

// Opens an existing path with flags (O_WRONLY or O_RDWR and the like, no
// O_CREAT) without waiting, and keeps it only when it is a regular file;
// the descriptor then blocks as usual. -1 with *error set otherwise.
int OpenRegularFile(const std::string& path, int flags, int* error);

// The reason, as for the opens above, why an existing path that stat(2)
// describes by mode is no file to read or write by name; 0 for a regular
// file.
int NotARegularFileReason(unsigned mode);
