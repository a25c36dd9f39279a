// The guard on Windows: korvin-cli.exe links KORVINUSB's logic into itself
// there, so its load banner comes from a constructor of the executable, and
// a constructor of a higher priority (this one) runs before it. Standard
// output is also made binary: the CSV files carry their own CR LF line ends
// and the C runtime's text mode would double them.
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "tools/cli/stdout_guard.h"

namespace korvincli {
namespace {

int savedStdout = -1;

__attribute__((constructor(101))) void HideStandardOutput() {
    const int null = _open("NUL", _O_WRONLY);
    if (null < 0) return;
    savedStdout = _dup(_fileno(stdout));
    if (savedStdout >= 0) _dup2(null, _fileno(stdout));
    _close(null);
}

}  // namespace

void RestoreStandardOutput() {
    std::fflush(stdout);
    if (savedStdout >= 0) {
        _dup2(savedStdout, _fileno(stdout));
        _close(savedStdout);
        savedStdout = -1;
    }
    _setmode(_fileno(stdout), _O_BINARY);
}

}  // namespace korvincli
