// The system side of korvin-cli on POSIX systems.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string_view>

#include "app/files/file_open.h"
#include "app/files/path_parts.h"
#include "tools/cli/cli_system.h"

namespace korvincli {
namespace {

using korvin::FolderOf;
using korvin::NameOf;

// The file a save really writes: the final target of a symbolic link.
std::string Resolve(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

}  // namespace

bool IsTerminal(std::FILE* stream) {
    return isatty(fileno(stream)) == 1;
}

int CheckOutputTarget(const std::string& path) {
    const std::string target = Resolve(path);
    struct stat st {};
    if (stat(target.c_str(), &st) == 0) {
        // Only a regular file is saved over (standard output is "-"): the
        // open of a FIFO would wait for a reader.
        if (const int reason = NotARegularFileReason(st.st_mode); reason != 0) return reason;
        int error = 0;
        const int fd = OpenRegularFile(target, O_WRONLY, &error);
        if (fd < 0) return error;
        close(fd);
    } else if (errno != ENOENT) {
        return errno;
    }
    // The save goes through a new file beside the target.
    const std::string probe =
        FolderOf(target) + "/." + NameOf(target) + "." + std::to_string(getpid()) + ".check";
    const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return errno;
    close(fd);
    unlink(probe.c_str());
    return 0;
}

void IgnoreBrokenPipe() {
    signal(SIGPIPE, SIG_IGN);
}

void IgnoreFileSizeLimit() {
    signal(SIGXFSZ, SIG_IGN);
}

}  // namespace korvincli
