// The opens of file_open.h on POSIX systems: open(2) with O_NONBLOCK, then
// fstat(2) on what was opened, then O_NONBLOCK cleared with fcntl(2).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "app/files/file_open.h"

int NotARegularFileReason(unsigned mode) {
    if (S_ISREG(mode)) return 0;
    return S_ISDIR(mode) ? EISDIR : kErrorNotARegularFile;
}

int OpenRegularFile(const std::string& path, int flags, int* error) {
    // O_NONBLOCK makes the open of a FIFO return at once (for writing with
    // ENXIO when no one reads); what was opened is checked, not the name.
    errno = 0;
    const int fd = open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *error = errno != 0 ? errno : EIO;
        // A FIFO nobody reads, or a device without its hardware.
        if (*error == ENXIO) {
            struct stat st {};
            if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
                *error = NotARegularFileReason(st.st_mode);
        }
        return -1;
    }
    struct stat st {};
    int reason =
        fstat(fd, &st) != 0 ? (errno != 0 ? errno : EIO) : NotARegularFileReason(st.st_mode);
    // Reads and writes of a regular file wait as usual from here on.
    if (reason == 0) {
        const int now = fcntl(fd, F_GETFL);
        if (now < 0 || fcntl(fd, F_SETFL, now & ~O_NONBLOCK) != 0)
            reason = errno != 0 ? errno : EIO;
    }
    if (reason != 0) {
        close(fd);
        *error = reason;
        return -1;
    }
    return fd;
}

std::FILE* OpenRegularFileForReading(const std::string& path, int* error) {
    const int fd = OpenRegularFile(path, O_RDONLY, error);
    if (fd < 0) return nullptr;
    errno = 0;
    std::FILE* file = fdopen(fd, "rb");
    if (file == nullptr) {
        *error = errno != 0 ? errno : ENOMEM;
        close(fd);
    }
    return file;
}
