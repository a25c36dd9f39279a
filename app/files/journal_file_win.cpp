// The recording journal's files on Windows: created new under a hidden name
// (CreateFileW, CREATE_NEW), locked with LockFileEx for as long as the
// writer has them open, and only then given the journal's name
// (MoveFileExW, which never replaces a file); written through the C
// runtime's descriptors and made durable with _commit (FlushFileBuffers).
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cerrno>

#include "app/files/file_names_win.h"
#include "app/files/journal_file.h"
#include "app/files/path_parts.h"

namespace {

using korvin::ErrnoOf;
using korvin::FolderOf;
using korvin::NameOf;
using korvin::WidePath;

// Takes the whole file's exclusive lock without waiting: 0, EWOULDBLOCK
// when another open file holds it, or why not.
int LockWhole(HANDLE h) {
    OVERLAPPED at = {};
    if (LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD,
                   &at))
        return 0;
    const DWORD error = GetLastError();
    return error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING ? EWOULDBLOCK
                                                                      : ErrnoOf(error);
}

// Whether two open handles are the same file.
bool SameFile(HANDLE a, HANDLE b) {
    BY_HANDLE_FILE_INFORMATION x = {};
    BY_HANDLE_FILE_INFORMATION y = {};
    return GetFileInformationByHandle(a, &x) && GetFileInformationByHandle(b, &y) &&
           x.dwVolumeSerialNumber == y.dwVolumeSerialNumber &&
           x.nFileIndexHigh == y.nFileIndexHigh && x.nFileIndexLow == y.nFileIndexLow;
}

// Gives a finished file its name, never over one there: 0, EEXIST, or why
// not.
int NameNew(const std::string& from, const std::string& to) {
    if (MoveFileExW(WidePath(from).c_str(), WidePath(to).c_str(), MOVEFILE_WRITE_THROUGH)) return 0;
    return ErrnoOf(GetLastError());
}

}  // namespace

bool MakeJournalFolder(const std::string& folder) {
    if (folder.empty()) {
        errno = ENOENT;
        return false;
    }
    const DWORD attributes = GetFileAttributesW(WidePath(folder).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return true;
        errno = ENOTDIR;
        return false;
    }
    const std::string parent = FolderOf(folder);
    // Up to a drive ("C:") or the root.
    const bool top = parent == "." || parent == "/" || parent == folder ||
                     (parent.size() == 2 && parent[1] == ':');
    if (!top && !MakeJournalFolder(parent)) return false;
    if (CreateDirectoryW(WidePath(folder).c_str(), nullptr)) return true;
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS) return true;
    errno = ErrnoOf(error);
    return false;
}

int CreateJournalFile(const std::string& path) {
    // Made and locked under a name the recovery's listing skips, and only
    // then given its own: a recovery never finds it unlocked.
    const std::string hidden = FolderOf(path) + "/." + NameOf(path) + ".new";
    // One left by a process killed right here (of this process id, so no
    // longer running) is only a first name of its journal.
    DeleteFileW(WidePath(hidden).c_str());
    int error = 0;
    const HANDLE h = korvin::OpenShared(hidden, GENERIC_READ | GENERIC_WRITE, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, &error);
    if (h == INVALID_HANDLE_VALUE) {
        errno = error;
        return -1;
    }
    auto fail = [&](int why) {
        CloseHandle(h);
        DeleteFileW(WidePath(hidden).c_str());
        errno = why;
        return -1;
    };
    if (const int why = LockWhole(h); why != 0) return fail(why);
    if (const int why = NameNew(hidden, path); why != 0) return fail(why);
    const int fd = korvin::DescriptorOf(h, _O_RDWR);
    if (fd < 0) DeleteFileW(WidePath(path).c_str());
    return fd;
}

void CloseJournalFile(int fd) {
    if (fd >= 0) _close(fd);
}

namespace {

// Writes all of data at the descriptor's position, in pieces the C runtime
// takes; errno says why it failed.
bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const unsigned piece = static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30));
        const int n = _write(fd, data, piece);
        if (n < 0) return false;
        if (n == 0) {
            errno = EIO;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

bool WriteJournal(int fd, const char* data, std::size_t size) {
    return WriteAll(fd, data, size);
}

bool WriteJournalAt(int fd, std::int64_t offset, const char* data, std::size_t size) {
    // The position the appends go on from stays where it was.
    const __int64 end = _lseeki64(fd, 0, SEEK_CUR);
    if (end < 0 || _lseeki64(fd, offset, SEEK_SET) < 0) return false;
    const bool written = WriteAll(fd, data, size);
    const int error = errno;
    if (_lseeki64(fd, end, SEEK_SET) < 0) return false;
    errno = error;
    return written;
}

bool SyncJournal(int fd) {
    return _commit(fd) == 0;
}

bool TruncateJournal(int fd, std::int64_t size) {
    const errno_t error = _chsize_s(fd, size);
    if (error != 0) {
        errno = error;
        return false;
    }
    return _commit(fd) == 0;
}

std::int64_t JournalFileSize(int fd) {
    return _filelengthi64(fd);
}

JournalOpen OpenJournalForRecovery(const std::string& path, int* fd) {
    // Only a disk file is a keeper's journal; a link is not followed.
    const DWORD attributes = GetFileAttributesW(WidePath(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        errno = ErrnoOf(error);
        return errno == ENOENT ? JournalOpen::kGone : JournalOpen::kFailed;
    }
    if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0)
        return JournalOpen::kNotAFile;
    int error = 0;
    const HANDLE h =
        korvin::OpenShared(path, GENERIC_READ, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, &error);
    if (h == INVALID_HANDLE_VALUE) {
        errno = error;
        return error == ENOENT ? JournalOpen::kGone : JournalOpen::kFailed;
    }
    if (GetFileType(h) != FILE_TYPE_DISK) {
        CloseHandle(h);
        return JournalOpen::kNotAFile;
    }
    if (const int why = LockWhole(h); why != 0) {
        CloseHandle(h);
        errno = why;
        return why == EWOULDBLOCK ? JournalOpen::kInUse : JournalOpen::kFailed;
    }
    // Another recovery may have removed it between the open and the lock;
    // the name may even be a new file by then.
    const HANDLE named =
        korvin::OpenShared(path, 0, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, &error);
    const bool same = named != INVALID_HANDLE_VALUE && SameFile(h, named);
    if (named != INVALID_HANDLE_VALUE) CloseHandle(named);
    if (!same) {
        CloseHandle(h);
        return JournalOpen::kGone;
    }
    const int f = korvin::DescriptorOf(h, _O_RDONLY);
    if (f < 0) return JournalOpen::kFailed;
    *fd = f;
    return JournalOpen::kOpened;
}

bool ReadJournal(int fd, std::string& out) {
    out.clear();
    if (_lseeki64(fd, 0, SEEK_SET) < 0) return false;
    char buf[1 << 16];
    for (;;) {
        const int n = _read(fd, buf, sizeof buf);
        if (n < 0) return false;
        if (n == 0) return true;
        out.append(buf, static_cast<std::size_t>(n));
    }
}

NewFile WriteNewFile(const std::string& path, const std::string& content) {
    std::string temp;
    const int fd = korvin::CreateTemporaryBeside(path, temp);
    if (fd < 0) return NewFile::kFailed;
    auto fail = [&temp](int error) {
        DeleteFileW(WidePath(temp).c_str());
        errno = error;
        return NewFile::kFailed;
    };
    if (!WriteAll(fd, content.data(), content.size()) || _commit(fd) != 0) {
        const int error = errno;
        _close(fd);
        return fail(error);
    }
    if (_close(fd) != 0) return fail(errno);
    const int error = NameNew(temp, path);
    if (error == EEXIST) {
        DeleteFileW(WidePath(temp).c_str());
        return NewFile::kTaken;
    }
    if (error != 0) return fail(error);
    return NewFile::kWritten;
}

std::vector<std::string> JournalFolderNames(const std::string& folder, const std::string& suffix) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW found = {};
    const HANDLE search = FindFirstFileW(WidePath(folder + "/*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        const std::string name = korvin::Utf8Name(found.cFileName);
        if (name.size() > suffix.size() && name[0] != '.' &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
            names.push_back(name);
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
    std::sort(names.begin(), names.end());
    return names;
}

bool RemoveJournalFile(const std::string& path) {
    if (DeleteFileW(WidePath(path).c_str())) return true;
    errno = ErrnoOf(GetLastError());
    return false;
}

bool JournalPathExists(const std::string& path) {
    return GetFileAttributesW(WidePath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

long JournalProcessId() {
    return static_cast<long>(GetCurrentProcessId());
}

// Windows has no file-size signal.
void IgnoreFileSizeSignal() {}

// Thread names need a newer system than this build asks for; the thread
// keeps the system's own.
void NameJournalThread() {}
