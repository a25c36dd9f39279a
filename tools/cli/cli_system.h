// What korvin-cli needs of the system besides the instrument: terminals,
// the check of an output file before a run, broken pipes and file-size
// limits.  The port is cli_system_posix.cpp.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

namespace korvincli {

// True when the stream is a terminal.
bool IsTerminal(std::FILE* stream);

// True when the terminal named by the environment's TERM takes escape codes:
// TERM is set and is not "dumb".
bool TerminalTakesEscapes();

// One line typed on the stream, without its line break; nothing at its end.
std::optional<std::string> ReadAnswer(std::FILE* in);

// Whether a file could be saved at path later, tried without changing
// anything there and without waiting: a new file can be made in its folder,
// and an existing one is a regular file that can be opened for writing.  0,
// or the errno saying why not (EISDIR for a folder, kErrorNotARegularFile of
// app/files/file_open.h for a FIFO or a device; DescribeFileError names
// both).
int CheckOutputTarget(const std::string& path);

// Writes to a pipe whose reader has gone fail with EPIPE instead of ending
// the process.
void IgnoreBrokenPipe();

// Writes beyond a file-size limit (ulimit -f) fail with EFBIG instead of
// ending the process with SIGXFSZ, so that the failure can be told and the
// readings kept elsewhere.
void IgnoreFileSizeLimit();

}  // namespace korvincli
