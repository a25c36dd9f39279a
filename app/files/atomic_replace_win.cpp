// The atomic replace on Windows: the content goes to a new temporary file
// beside the target (CreateFileW, CREATE_NEW), is flushed to the disk
// (_commit, FlushFileBuffers) and then takes the target's place with
// ReplaceFileW (which keeps the target's attributes and security) or, for a
// new file, MoveFileExW, both writing through to the disk. The target itself
// is only ever opened without waiting (file_open.h). A folder that takes no
// new file is a failure here: Windows has no folder that refuses a new
// file yet lets its files be written.
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdio>
#include <memory>

#include "app/files/atomic_replace.h"
#include "app/files/file_names_win.h"
#include "app/files/file_open.h"
#include "app/files/stale_temporaries.h"

namespace {

using korvin::ErrnoOf;
using korvin::WidePath;

int ErrnoOr(int fallback) {
    return errno != 0 ? errno : fallback;
}

// Whether the target itself could be opened for writing, tried without
// changing it: an existing file is opened (and must be a disk file), a new
// one is created and removed again. 0, or why not.
int TargetOpenError(const std::string& target, bool exists) {
    int error = 0;
    if (exists) {
        const int fd = OpenRegularFile(target, _O_WRONLY, &error);
        if (fd >= 0) _close(fd);
        return fd >= 0 ? 0 : error;
    }
    const HANDLE h = korvin::OpenShared(target, GENERIC_WRITE, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, &error);
    if (h == INVALID_HANDLE_VALUE) return error;
    CloseHandle(h);
    return 0;
}

// Writes the content into the temporary file, flushes it to the disk and
// closes it; errno of the first failure, or 0.
int WriteAndClose(int fd, const FileContentWriter& write) {
    errno = 0;
    std::FILE* file = _fdopen(fd, "wb");
    if (file == nullptr) {
        const int error = ErrnoOr(EIO);
        _close(fd);
        return error;
    }
    errno = 0;
    int error = write(file);
    if (error == 0 && std::fflush(file) != 0) error = ErrnoOr(EIO);
    if (error == 0 && _commit(_fileno(file)) != 0) error = ErrnoOr(EIO);
    errno = 0;
    if (std::fclose(file) != 0 && error == 0) error = ErrnoOr(EIO);
    return error;
}

// The temporary file takes the target's name; 0 or why not.
int Rename(const std::string& tempPath, const std::string& target, bool exists) {
    const std::wstring from = WidePath(tempPath);
    const std::wstring to = WidePath(target);
    if (exists && ReplaceFileW(to.c_str(), from.c_str(), nullptr, REPLACEFILE_WRITE_THROUGH,
                               nullptr, nullptr)) {
        return 0;
    }
    // A target that went meanwhile, or a file system without ReplaceFile.
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return 0;
    return ErrnoOf(GetLastError());
}

}  // namespace

ReplaceResult ReplaceFileContent(const std::string& path, const FileContentWriter& write) {
    const std::string& target = path;
    // What an earlier save of this file left when its process was killed.
    (void)RemoveStaleTemporariesOf(target);
    const DWORD attributes = GetFileAttributesW(WidePath(target).c_str());
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (exists && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return {ReplaceStatus::kOpenFailed, EISDIR};
    // A file the operator may not write (or no disk file at all: a device
    // name) is not replaced either.
    if (exists) {
        if (const int error = TargetOpenError(target, true); error != 0)
            return {ReplaceStatus::kOpenFailed, error};
    }
    std::string tempPath;
    const int fd = korvin::CreateTemporaryBeside(target, tempPath);
    if (fd < 0) {
        const int error = ErrnoOr(EIO);
        if (!exists) {
            if (const int openError = TargetOpenError(target, false); openError != 0)
                return {ReplaceStatus::kOpenFailed, openError};
        }
        return {ReplaceStatus::kWriteFailed, error};
    }
    int error = WriteAndClose(fd, write);
    if (error == 0) error = Rename(tempPath, target, exists);
    if (error != 0) {
        DeleteFileW(WidePath(tempPath).c_str());
        return {ReplaceStatus::kWriteFailed, error};
    }
    return {ReplaceStatus::kReplaced, 0};
}
