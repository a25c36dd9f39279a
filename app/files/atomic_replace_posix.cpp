// The atomic replace on POSIX systems: open(2), fsync(2), rename(2) and the
// folder's own fsync; posix_fallocate(3) before a write in place. The target
// itself is only ever opened without waiting (file_open.h).
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/files/atomic_replace.h"
#include "app/files/file_open.h"
#include "app/files/path_parts.h"
#include "app/files/stale_temporaries.h"
#include "app/files/temp_file_posix.h"

namespace {

using korvin::FolderOf;
using korvin::NameOf;

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f != nullptr) std::fclose(f);
    }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

int ErrnoOr(int fallback) {
    return errno != 0 ? errno : fallback;
}

// The path a save really goes to: the final target of a symbolic link.
std::string ResolveTarget(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved) != nullptr) return resolved;
    return path;  // a dangling link: replace the link itself
}

// Whether the target itself could be opened for writing, tried without
// changing it and without waiting on it: an existing file is opened without
// truncating it (and must be a regular file), a new one is created and
// removed again. 0, or why not.
int TargetOpenError(const std::string& target, bool exists) {
    int error = 0;
    if (exists) {
        const int fd = OpenRegularFile(target, O_WRONLY, &error);
        if (fd >= 0) close(fd);
        return fd >= 0 ? 0 : error;
    }
    errno = 0;
    const int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return ErrnoOr(EIO);
    close(fd);
    unlink(target.c_str());
    return 0;
}

// Writes the content into an open stream and closes it; errno of the first
// failure, or 0.
int WriteAndClose(FilePtr file, const FileContentWriter& write, bool sync) {
    errno = 0;
    int error = write(file.get());
    if (error == 0 && std::fflush(file.get()) != 0) error = ErrnoOr(EIO);
    if (error == 0 && sync && fsync(fileno(file.get())) != 0) error = ErrnoOr(EIO);
    std::FILE* raw = file.release();
    errno = 0;
    if (std::fclose(raw) != 0 && error == 0) error = ErrnoOr(EIO);
    return error;
}

// The whole content, in memory: an in-place write needs its size before it
// touches the file. errno of the writer's failure, or 0.
int Render(const FileContentWriter& write, std::string& out) {
    char* buffer = nullptr;
    std::size_t size = 0;
    errno = 0;
    std::FILE* stream = open_memstream(&buffer, &size);
    if (stream == nullptr) return ErrnoOr(ENOMEM);
    errno = 0;
    int error = write(stream);
    if (error == 0 && std::fflush(stream) != 0) error = ErrnoOr(EIO);
    std::fclose(stream);
    if (error == 0 && buffer != nullptr) out.assign(buffer, size);
    std::free(buffer);
    return error;
}

// Writes a regular file in place, for a folder that takes no temporary file.
// The content is rendered first and the room for it reserved on the disk
// before the file is touched (and a file-size limit checked): a full disk,
// a quota or the limit fails there and leaves the file as it was. Then it is written over the
// old content from the start, cut to its size, synced and closed.
ReplaceResult WriteInPlace(const std::string& target, const FileContentWriter& write) {
    std::string content;
    if (const int error = Render(write, content); error != 0)
        return {ReplaceStatus::kWriteFailed, error};
    // For reading too where it may: where the file system cannot reserve,
    // the C library does it by reading and writing back a byte per block.
    int openError = 0;
    int fd = OpenRegularFile(target, O_RDWR, &openError);
    if (fd < 0 && openError == EACCES) fd = OpenRegularFile(target, O_WRONLY, &openError);
    if (fd < 0) return {ReplaceStatus::kOpenFailed, openError};
    auto failed = [fd](int error) {
        close(fd);
        return ReplaceResult{ReplaceStatus::kWriteFailed, error};
    };
    struct stat before {};
    if (fstat(fd, &before) != 0) return failed(ErrnoOr(EIO));
    const off_t size = static_cast<off_t>(content.size());
    // A file-size limit stops writes beyond it even inside the old length,
    // which the reservation does not see.
    rlimit limit{};
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        static_cast<rlim_t>(size) > limit.rlim_cur)
        return failed(EFBIG);
    if (size > 0) {
        const int error = posix_fallocate(fd, 0, size);
        if (error != 0) {
            // A reservation that gave up part way may have made the file
            // longer (the emulation where the file system has none): its
            // old length back; its content was not touched.
            struct stat after {};
            if (fstat(fd, &after) == 0 && after.st_size != before.st_size)
                (void)!ftruncate(fd, before.st_size);
            return failed(error);
        }
    }
    for (std::size_t done = 0; done < content.size();) {
        const ssize_t n =
            pwrite(fd, content.data() + done, content.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return failed(n < 0 ? ErrnoOr(EIO) : EIO);
        done += static_cast<std::size_t>(n);
    }
    if (ftruncate(fd, size) != 0 || fsync(fd) != 0) return failed(ErrnoOr(EIO));
    if (close(fd) != 0) return {ReplaceStatus::kWriteFailed, ErrnoOr(EIO)};
    return {ReplaceStatus::kReplaced, 0};
}

bool IsPermissionError(int error) {
    return error == EACCES || error == EPERM;
}

}  // namespace

namespace korvin {

int CreateTemporaryBeside(const std::string& target, std::string& tempPath) {
    static std::atomic<unsigned> counter{0};
    const std::string stem = FolderOf(target) + "/." + NameOf(target) + ".";
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath = stem + std::to_string(getpid()) + "." + std::to_string(counter++) + ".tmp";
        const int fd = open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

}  // namespace korvin

ReplaceResult ReplaceFileContent(const std::string& path, const FileContentWriter& write) {
    const std::string target = ResolveTarget(path);
    // What an earlier save of this file left when its process was killed.
    (void)RemoveStaleTemporariesOf(target);
    struct stat existing {};
    const bool exists = stat(target.c_str(), &existing) == 0;
    // Only a regular file is saved over: a folder, a FIFO (whose open would
    // wait for a reader) or a device is refused before anything is opened.
    if (exists && !S_ISREG(existing.st_mode))
        return {ReplaceStatus::kOpenFailed, NotARegularFileReason(existing.st_mode)};

    // A file the operator may not write is not replaced either.
    if (exists) {
        if (const int error = TargetOpenError(target, true); error != 0)
            return {ReplaceStatus::kOpenFailed, error};
    }
    std::string tempPath;
    int fd = korvin::CreateTemporaryBeside(target, tempPath);
    if (fd < 0) {
        const int error = ErrnoOr(EIO);
        // Only a target that cannot be opened itself is an open failure.
        if (!exists) {
            if (const int openError = TargetOpenError(target, false); openError != 0)
                return {ReplaceStatus::kOpenFailed, openError};
        }
        // A folder that takes no new files but holds a target the operator
        // may write: the file is written in place, its room reserved first.
        if (exists && IsPermissionError(error)) return WriteInPlace(target, write);
        return {ReplaceStatus::kWriteFailed, error};
    }
    if (exists) (void)fchmod(fd, existing.st_mode & 07777);
    FilePtr file(fdopen(fd, "wb"));
    if (!file) {
        int error = ErrnoOr(EIO);
        close(fd);
        unlink(tempPath.c_str());
        return {ReplaceStatus::kWriteFailed, error};
    }
    int error = WriteAndClose(std::move(file), write, true);
    if (error == 0 && std::rename(tempPath.c_str(), target.c_str()) != 0) error = ErrnoOr(EIO);
    if (error != 0) {
        unlink(tempPath.c_str());
        return {ReplaceStatus::kWriteFailed, error};
    }
    // Make the rename itself durable; a failure here no longer loses data.
    int dir = open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        (void)fsync(dir);
        close(dir);
    }
    return {ReplaceStatus::kReplaced, 0};
}
