// The profile on Windows without Qt: the value DEF_LIMIT of the key
// HKEY_CURRENT_USER\Software\TAVELCO\KORVIN\APP, where the program's profile
// keeps it (a DWORD, or a number as text), with the program's built-in
// default (app/shell/settings.h) when it is missing or not a number.
#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "tools/cli/cli_profile.h"

namespace korvincli {
namespace {

constexpr int kBuiltInTimeLimit = 300;

}  // namespace

int LoadDefaultTimeLimit() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\TAVELCO\\KORVIN\\APP", 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return kBuiltInTimeLimit;
    int value = kBuiltInTimeLimit;
    BYTE data[64] = {};
    DWORD size = sizeof data - 1;
    DWORD type = 0;
    if (RegQueryValueExA(key, "DEF_LIMIT", nullptr, &type, data, &size) == ERROR_SUCCESS) {
        if (type == REG_DWORD && size == sizeof(DWORD)) {
            DWORD number = 0;
            std::memcpy(&number, data, sizeof number);
            value = static_cast<int>(number);
        } else if (type == REG_SZ) {
            const char* text = reinterpret_cast<const char*>(data);
            char* end = nullptr;
            const long number = std::strtol(text, &end, 10);
            if (end != text && *end == '\0') value = static_cast<int>(number);
        }
    }
    RegCloseKey(key);
    return value;
}

}  // namespace korvincli
