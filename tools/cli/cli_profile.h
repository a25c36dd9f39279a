// What korvin-cli takes from the program's profile: the default time limit
// of a recording (APP / DEF_LIMIT), read once. The port: cli_profile_qt.cpp
// (the shell's own profile, QtCore) and, where the Windows build has no Qt,
// cli_profile_win.cpp (the same registry key the profile uses there).
#pragma once

namespace korvincli {

// Loads the profile's settings and gives the default time limit in seconds.
int LoadDefaultTimeLimit();

}  // namespace korvincli
