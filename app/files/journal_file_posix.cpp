// The recording journal's files on POSIX systems: open(2) with O_EXCL under
// a hidden name, flock(2) for the writer's lock, link(2) to the journal's
// name, pwrite(2), fdatasync(2).
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "app/files/journal_file.h"
#include "app/files/path_parts.h"
#include "app/files/temp_file_posix.h"

namespace {

using korvin::FolderOf;
using korvin::NameOf;

void SyncFolder(const std::string& folder) {
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    (void)fsync(dir);
    close(dir);
}

}  // namespace

bool MakeJournalFolder(const std::string& folder) {
    if (folder.empty()) {
        errno = ENOENT;
        return false;
    }
    struct stat st {};
    if (stat(folder.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return true;
        errno = ENOTDIR;
        return false;
    }
    const std::string parent = FolderOf(folder);
    if (parent != folder && parent != "." && parent != "/" && !MakeJournalFolder(parent))
        return false;
    if (mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST) return true;
    return false;
}

int CreateJournalFile(const std::string& path) {
    // Made and locked under a name the recovery's listing skips, and only
    // then given its own: a recovery never finds it unlocked (it would take
    // it for a journal left empty, remove it, and the lock would then fail).
    const std::string folder = FolderOf(path);
    const std::string hidden = folder + "/." + NameOf(path) + ".new";
    // One left by a process killed right here (of this process id, so no
    // longer running) is only a second name of its journal, or of nothing.
    (void)unlink(hidden.c_str());
    const int fd = open(hidden.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    auto fail = [&](int error) {
        unlink(hidden.c_str());
        close(fd);
        errno = error;
        return -1;
    };
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) return fail(errno);
    // A new name only, as O_EXCL would give it.
    if (link(hidden.c_str(), path.c_str()) != 0) {
        const int error = errno;
        if (error != EPERM && error != EOPNOTSUPP && error != ENOSYS) return fail(error);
        // A file system without hard links (FAT): renamed instead. The name
        // holds this process's id, so nothing but a file of an earlier
        // process with the same id can be there, and that one is kept.
        if (JournalPathExists(path)) return fail(EEXIST);
        if (rename(hidden.c_str(), path.c_str()) != 0) return fail(errno);
    }
    (void)unlink(hidden.c_str());
    SyncFolder(folder);
    return fd;
}

void CloseJournalFile(int fd) {
    if (fd >= 0) close(fd);
}

namespace {

// Hands all of data to writeOnce (one write or pwrite of what is left, at
// the offset reached), again after a signal; errno says why it failed.
template <typename WriteOnce>
bool WriteAll(const char* data, std::size_t size, WriteOnce writeOnce) {
    std::int64_t done = 0;
    while (size > 0) {
        const ssize_t n = writeOnce(data, size, done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) {
            errno = EIO;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
        done += n;
    }
    return true;
}

}  // namespace

bool WriteJournal(int fd, const char* data, std::size_t size) {
    return WriteAll(data, size,
                    [fd](const char* d, std::size_t n, std::int64_t) { return write(fd, d, n); });
}

bool WriteJournalAt(int fd, std::int64_t offset, const char* data, std::size_t size) {
    return WriteAll(data, size, [fd, offset](const char* d, std::size_t n, std::int64_t done) {
        return pwrite(fd, d, n, static_cast<off_t>(offset + done));
    });
}

bool SyncJournal(int fd) {
    return fdatasync(fd) == 0;
}

bool TruncateJournal(int fd, std::int64_t size) {
    return ftruncate(fd, static_cast<off_t>(size)) == 0 && fdatasync(fd) == 0;
}

std::int64_t JournalFileSize(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return -1;
    return static_cast<std::int64_t>(st.st_size);
}

JournalOpen OpenJournalForRecovery(const std::string& path, int* fd) {
    // Only a regular file is a keeper's journal. Anything else is not even
    // opened: a FIFO would hold the open (and the start-up) until a writer
    // came, a device could answer an open. Without following a link, and
    // without waiting, in case the name changed in between.
    struct stat found {};
    if (lstat(path.c_str(), &found) != 0)
        return errno == ENOENT ? JournalOpen::kGone : JournalOpen::kFailed;
    if (!S_ISREG(found.st_mode)) return JournalOpen::kNotAFile;
    const int f = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (f < 0) {
        if (errno == ELOOP) return JournalOpen::kNotAFile;
        return errno == ENOENT ? JournalOpen::kGone : JournalOpen::kFailed;
    }
    struct stat st {};
    if (fstat(f, &st) == 0 && !S_ISREG(st.st_mode)) {
        close(f);
        return JournalOpen::kNotAFile;
    }
    if (flock(f, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        close(f);
        errno = error;
        return error == EWOULDBLOCK ? JournalOpen::kInUse : JournalOpen::kFailed;
    }
    // Another recovery may have removed it between the open and the lock;
    // the name may even be a new file by then.
    struct stat opened {};
    struct stat named {};
    if (fstat(f, &opened) != 0 || stat(path.c_str(), &named) != 0 ||
        opened.st_ino != named.st_ino || opened.st_dev != named.st_dev) {
        close(f);
        return JournalOpen::kGone;
    }
    *fd = f;
    return JournalOpen::kOpened;
}

bool ReadJournal(int fd, std::string& out) {
    out.clear();
    char buf[1 << 16];
    std::int64_t offset = 0;
    for (;;) {
        const ssize_t n = pread(fd, buf, sizeof(buf), static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return true;
        out.append(buf, static_cast<std::size_t>(n));
        offset += n;
    }
}

NewFile WriteNewFile(const std::string& path, const std::string& content) {
    const std::string folder = FolderOf(path);
    std::string temp;
    const int fd = korvin::CreateTemporaryBeside(path, temp);
    if (fd < 0) return NewFile::kFailed;
    auto fail = [&temp](int error) {
        unlink(temp.c_str());
        errno = error;
        return NewFile::kFailed;
    };
    if (!WriteJournal(fd, content.data(), content.size()) || fsync(fd) != 0) {
        const int error = errno;
        close(fd);
        return fail(error);
    }
    if (close(fd) != 0) return fail(errno);
    if (link(temp.c_str(), path.c_str()) != 0) {
        const int error = errno;
        if (error == EEXIST) {
            unlink(temp.c_str());
            return NewFile::kTaken;
        }
        if (error != EPERM && error != EOPNOTSUPP && error != ENOSYS) return fail(error);
        // A file system without hard links (FAT): a rename, which would
        // replace a file that came after this check.
        if (JournalPathExists(path)) {
            unlink(temp.c_str());
            return NewFile::kTaken;
        }
        if (rename(temp.c_str(), path.c_str()) != 0) return fail(errno);
    }
    (void)unlink(temp.c_str());
    SyncFolder(folder);
    return NewFile::kWritten;
}

std::vector<std::string> JournalFolderNames(const std::string& folder, const std::string& suffix) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return names;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() > suffix.size() && name[0] != '.' &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
            names.push_back(name);
        }
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

bool RemoveJournalFile(const std::string& path) {
    if (unlink(path.c_str()) != 0) return false;
    SyncFolder(FolderOf(path));
    return true;
}

bool JournalPathExists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

long JournalProcessId() {
    return static_cast<long>(getpid());
}

void IgnoreFileSizeSignal() {
    signal(SIGXFSZ, SIG_IGN);
}

void NameJournalThread() {
#if defined(__linux__)
    pthread_setname_np(pthread_self(), "korvin-journal");
#endif
}
