// The guard on ELF systems: a function of the executable's pre-initialisation
// array runs before the initialisers of every shared library.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "tools/cli/stdout_guard.h"

namespace korvincli {
namespace {

int savedStdout = -1;

void HideStandardOutput(int, char**, char**) {
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0) return;
    savedStdout = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (savedStdout >= 0) dup2(null, STDOUT_FILENO);
    close(null);
}

__attribute__((section(".preinit_array"), used)) void (*const kHide)(int, char**,
                                                                     char**) = &HideStandardOutput;

}  // namespace

void RestoreStandardOutput() {
    if (savedStdout < 0) return;
    std::fflush(stdout);
    dup2(savedStdout, STDOUT_FILENO);
    close(savedStdout);
    savedStdout = -1;
}

}  // namespace korvincli
