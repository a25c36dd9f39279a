// A new temporary file beside a target, for the POSIX file code that writes
// a file whole before giving it its name (the safe replace, the recovery).
#pragma once

#include <string>

namespace korvin {

// Creates ".<name>.<pid>.<n>.tmp" in the target's folder with O_EXCL; the
// descriptor, or -1 with errno set. tempPath gets the name tried last. One
// left by a process that ended half way is removed by stale_temporaries.h,
// which knows this form of name.
int CreateTemporaryBeside(const std::string& target, std::string& tempPath);

}  // namespace korvin
