// Paths, errors and temporaries of the Windows file code (file_names_win.h).
#include "app/files/file_names_win.h"

#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <cerrno>

#include "app/files/path_parts.h"

namespace korvin {

// Carries names and errors between the program's UTF-8 and errno world and the system's wide
// strings and Win32 codes. OpenShared sends its path through WidePath and its failure through
// ErrnoOf; CreateTemporaryBeside builds on it and passes the new handle to DescriptorOf. The one
// state kept between calls is the counter for temporary names, atomic so that threads draw
// different numbers.
std::wstring WidePath(const std::string& path) {
    if (path.empty()) return {};
    // The first call only measures. The length is passed explicitly, so n counts no terminator; a
    // failed conversion gives 0 and ends as an empty string.
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) {
        MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), wide.data(), n);
    }
    return wide;
}

std::string Utf8Name(const wchar_t* name) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, name, -1, nullptr, 0, nullptr, nullptr);
    // Length -1 makes the count include the terminating null: "abc" gives 4, and the resize below
    // cuts it to 3. So 1 is an empty name and 0 a failure.
    if (n <= 1) return {};
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, name, -1, out.data(), n, nullptr, nullptr);
    out.resize(static_cast<std::size_t>(n - 1));
    return out;
}

int ErrnoOf(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_WRITE_PROTECT:
            return EACCES;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_INVALID_PARAMETER:
            return EINVAL;
        case ERROR_DIRECTORY:
            return ENOTDIR;
        case ERROR_FILENAME_EXCED_RANGE:
            return ENAMETOOLONG;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return ENOMEM;
        case ERROR_DIR_NOT_EMPTY:
            return ENOTEMPTY;
        default:
            return EIO;
    }
}

HANDLE OpenShared(const std::string& path, DWORD access, DWORD disposition, DWORD flags,
                  int* error) {
    const HANDLE h = CreateFileW(WidePath(path).c_str(), access,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 disposition, flags, nullptr);
    // *error is written on failure only; after a success it keeps the caller's value.
    if (h == INVALID_HANDLE_VALUE) *error = ErrnoOf(GetLastError());
    return h;
}

int DescriptorOf(HANDLE h, int flags) {
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), flags | _O_BINARY);
    if (fd < 0) {
        // The runtime did not take the handle over, so it is closed here. Callers must not close h
        // after either outcome.
        CloseHandle(h);
        errno = EMFILE;
    }
    return fd;
}

int CreateTemporaryBeside(const std::string& target, std::string& tempPath) {
    static std::atomic<unsigned> counter{0};
    const std::string stem = FolderOf(target) + "/." + NameOf(target) + ".";
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath =
            stem + std::to_string(GetCurrentProcessId()) + "." + std::to_string(counter++) + ".tmp";
        int error = 0;
        const HANDLE h = OpenShared(tempPath, GENERIC_READ | GENERIC_WRITE, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, &error);
        if (h != INVALID_HANDLE_VALUE) return DescriptorOf(h, _O_RDWR);
        // Only a taken name is worth another try, with the next number: .a.csv.42.0.tmp, then
        // .a.csv.42.1.tmp. Any other error ends the loop at once.
        if (error != EEXIST) {
            errno = error;
            return -1;
        }
    }
    errno = EEXIST;
    return -1;
}

}  // namespace korvin
