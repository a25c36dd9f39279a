// Standard output carries korvin-cli's data (CSV lines, JSON), so nothing
// else may reach it: KORVINUSB prints its load banner on standard output
// while it is loaded, before main() runs.  The guard points standard output
// at the null device before any library is initialised, and main() puts it
// back; the banner is discarded.  The port is stdout_guard_posix.cpp.
#pragma once

namespace korvincli {

// Gives the process its own standard output back.  Call it first in main().
void RestoreStandardOutput();

}  // namespace korvincli
