// The names of the temporary files stale_temporaries.h removes, taken
// apart the same way on every system.
#pragma once

#include <string>
#include <string_view>

// The process id in the name of a save temporary (".<name>.<pid>.<n>.tmp")
// or a new journal (".<YYYYMMDD-hhmmss>-<pid>-<block>-<n>.journal.new"), or
// -1 when the name is neither; with a target name, only the save
// temporaries of that name count.
long StaleTemporaryPid(std::string_view name, std::string_view target);

// Removes the stale temporaries in folder (with a target name, only the save
// temporaries of that name) and returns how many went: the one part each
// system does its own way (stale_temporaries_posix.cpp, _win.cpp).
int RemoveStaleIn(const std::string& folder, const std::string& target);
