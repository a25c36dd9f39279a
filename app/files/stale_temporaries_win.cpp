// The stale temporaries on Windows: FindFirstFileW for the folder's names
// (folders and links left alone), OpenProcess for whether the writer still
// runs, DeleteFileW. The folders are the user's own (the profile's local
// application data, or the operator's own folder beside a save), so there is
// no owner to compare as on POSIX systems.
#include "app/files/file_names_win.h"
#include "app/files/stale_temporary_names.h"

namespace {

bool ProcessGone(long pid) {
    const HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE,
                                       static_cast<DWORD>(pid));
    if (process == nullptr) return GetLastError() == ERROR_INVALID_PARAMETER;
    // A process that has ended but whose handle someone still holds.
    const bool ended = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
    CloseHandle(process);
    return ended;
}

}  // namespace

int RemoveStaleIn(const std::string& folder, const std::string& target) {
    WIN32_FIND_DATAW found = {};
    const HANDLE search = FindFirstFileW(korvin::WidePath(folder + "/*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return 0;
    int removed = 0;
    do {
        if ((found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) !=
            0)
            continue;
        const std::string name = korvin::Utf8Name(found.cFileName);
        const long pid = StaleTemporaryPid(name, target);
        if (pid <= 0 || !ProcessGone(pid)) continue;
        if (DeleteFileW(korvin::WidePath(folder + "/" + name).c_str())) ++removed;
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return removed;
}
