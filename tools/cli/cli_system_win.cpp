// The system side of korvin-cli on Windows: the C runtime's terminal test,
// the output check through the Windows opens of app/files, and no signals
// for broken pipes or file sizes (a write to a closed pipe fails with EPIPE
// there anyway).
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "app/files/file_open.h"
#include "app/files/path_parts.h"
#include "tools/cli/cli_system.h"

namespace korvincli {

bool IsTerminal(std::FILE* stream) {
    return _isatty(_fileno(stream)) != 0;
}

int CheckOutputTarget(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return EISDIR;
        int error = 0;
        const int fd = OpenRegularFile(path, _O_WRONLY, &error);
        if (fd < 0) return error;
        _close(fd);
    } else if (const DWORD error = GetLastError();
               error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
        return error == ERROR_ACCESS_DENIED ? EACCES : EIO;
    }
    // The save goes through a new file beside the target.
    const std::string probe = korvin::FolderOf(path) + "/." + korvin::NameOf(path) + "." +
                              std::to_string(GetCurrentProcessId()) + ".check";
    const HANDLE h = CreateFileA(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return error == ERROR_ACCESS_DENIED                                     ? EACCES
               : error == ERROR_PATH_NOT_FOUND || error == ERROR_FILE_NOT_FOUND ? ENOENT
                                                                                : EIO;
    }
    CloseHandle(h);
    return 0;
}

void IgnoreBrokenPipe() {}

void IgnoreFileSizeLimit() {}

}  // namespace korvincli
