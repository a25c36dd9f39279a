// The user's data folders on Windows without Qt: the local application data
// folder (FOLDERID_LocalAppData, where Qt's generic data location is on
// Windows) and TAVELCO/KORVIN in it, with '/' separators as the file code
// takes paths apart.
// windows.h first: the shell's headers need its types.
// clang-format off
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>
// clang-format on

#include <vector>

#include "app/shell/data_folders.h"

namespace korvin {
namespace {

// The local application data folder as UTF-8, with '/' separators; "."
// when the system has none to give.
std::string LocalAppData() {
    PWSTR wide = nullptr;
    std::vector<char> narrow;
    if (SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &wide) == S_OK) {
        const int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
        if (n > 1) {
            narrow.resize(static_cast<std::size_t>(n));
            WideCharToMultiByte(CP_UTF8, 0, wide, -1, narrow.data(), n, nullptr, nullptr);
        }
    }
    CoTaskMemFree(wide);
    if (narrow.empty()) return ".";
    for (char& c : narrow) {
        if (c == '\\') c = '/';
    }
    return std::string(narrow.data());
}

std::string DataFolder(const char* sub) {
    return LocalAppData() + "/TAVELCO/KORVIN/" + sub;
}

}  // namespace

std::string JournalFolder() {
    return DataFolder("journal");
}

std::string RecoveredFolder() {
    return DataFolder("recovered");
}

}  // namespace korvin
