// The folder and the name of a path with '/' separators, as the POSIX file
// code takes them apart.
#pragma once

#include <string>

namespace korvin {

// The folder the path's last part is in: "." for a bare name, "/" for a
// name at the root.
inline std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// The path's last part.
inline std::string NameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace korvin
