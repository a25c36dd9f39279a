// The opens of file_open.h on Windows: CreateFileW, which never waits on a
// pipe or a device, and GetFileType on what was opened: only a disk file is
// kept.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>

#include "app/files/file_names_win.h"
#include "app/files/file_open.h"

// Opens a path only when it names a regular file, checking the name's attributes first and the
// opened handle afterwards, with the reason for a refusal in *error. The stream open wraps the
// descriptor open, so closing the stream also closes the descriptor and its handle.
int NotARegularFileReason(unsigned mode) {
    if ((mode & S_IFMT) == S_IFREG) return 0;
    return (mode & S_IFMT) == S_IFDIR ? EISDIR : kErrorNotARegularFile;
}

int OpenRegularFile(const std::string& path, int flags, int* error) {
    const DWORD attributes = GetFileAttributesW(korvin::WidePath(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        *error = korvin::ErrnoOf(GetLastError());
        return -1;
    }
    // Found before the open, since CreateFileW refuses a folder with an access error, which would
    // be reported as EACCES.
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        *error = EISDIR;
        return -1;
    }
    // _O_RDONLY is zero, so reading is what remains when neither write mode matches.
    const int mode = flags & (_O_RDONLY | _O_WRONLY | _O_RDWR);
    const DWORD access = mode == _O_WRONLY ? GENERIC_WRITE
                         : mode == _O_RDWR ? GENERIC_READ | GENERIC_WRITE
                                           : GENERIC_READ;
    const HANDLE h = korvin::OpenShared(path, access, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, error);
    if (h == INVALID_HANDLE_VALUE) return -1;
    if (GetFileType(h) != FILE_TYPE_DISK) {
        CloseHandle(h);
        *error = kErrorNotARegularFile;
        return -1;
    }
    // DescriptorOf has closed h if it fails, so only errno is left to pass on.
    const int fd = korvin::DescriptorOf(h, mode);
    if (fd < 0) *error = errno;
    return fd;
}

std::FILE* OpenRegularFileForReading(const std::string& path, int* error) {
    const int fd = OpenRegularFile(path, _O_RDONLY, error);
    if (fd < 0) return nullptr;
    errno = 0;
    std::FILE* file = _fdopen(fd, "rb");
    // A failed _fdopen leaves the descriptor open; errno is saved before _close can change it.
    if (file == nullptr) {
        *error = errno != 0 ? errno : ENOMEM;
        _close(fd);
    }
    return file;
}
