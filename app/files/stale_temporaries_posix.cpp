// The stale temporaries on POSIX systems: readdir(3), fstatat(2) without
// following links, kill(2) with signal 0 for the process, unlinkat(2).
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "app/files/stale_temporary_names.h"

namespace {

// Signal 0 delivers nothing and only checks that the process exists. A failure with EPERM means it
// exists under another user, so only ESRCH counts as gone. The pid must be positive, since kill
// gives zero and negative values a group meaning.
bool ProcessGone(long pid) {
    return kill(static_cast<pid_t>(pid), 0) == -1 && errno == ESRCH;
}

}  // namespace

int RemoveStaleIn(const std::string& folder, const std::string& target) {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return 0;
    const int fd = dirfd(dir);
    int removed = 0;
    while (const dirent* entry = readdir(dir)) {
        const long pid = StaleTemporaryPid(entry->d_name, target);
        if (pid <= 0) continue;
        struct stat st {};
        // Looking up through the open directory's descriptor keeps the check and the removal in
        // the same folder.
        if (fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != geteuid())
            continue;
        if (!ProcessGone(pid)) continue;
        if (unlinkat(fd, entry->d_name, 0) == 0) ++removed;
    }
    closedir(dir);
    return removed;
}
