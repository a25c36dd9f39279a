// Not a test: runs a program (KORVIN, korvin-probe, korvin-cli) on the
// emulated USB bus of the umockdev tests, with the instrument answering the
// connection handshake, for trying the program as an operator would:
//   LD_PRELOAD=libumockdev-preload.so.0 ui_emulated_bus [--locked] -- PROGRAM ARGS...
// --locked makes the instrument's node root's alone and runs the program as
// the ordinary user nobody, who then has no access to it.
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/usblib/usb_emulator.h"
#include "usblib/vendor_requests.h"

int main(int argc, char** argv) {
    bool locked = false;
    int first = 1;
    for (; first < argc && std::strcmp(argv[first], "--") != 0; ++first) {
        if (std::strcmp(argv[first], "--locked") == 0) locked = true;
    }
    if (first + 1 >= argc) {
        std::fprintf(stderr, "usage: %s [--locked] -- PROGRAM ARGS...\n", argv[0]);
        return 2;
    }
    UsbEmulator& bus = UsbEmulator::Instance();
    bus.SetReply(0xC0 | kProbeSelector, REQ_CONNECT_PROBE,
                 std::vector<uint8_t>(kProbeReplySize, 1));
    bus.SetReply(0xC0, REQ_CONNECT_QUERY, std::vector<uint8_t>(kQueryReplySize, 1));
    bus.SetReply(0xC0, REQ_GET_STATUS, {0, 1, 0, 0, 3, 0});
    if (locked) {
        const std::string root = bus.RootDir();
        chmod(root.c_str(), 0777);
        for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
            struct stat st {};
            if (lstat(e.path().c_str(), &st) != 0 || S_ISLNK(st.st_mode)) continue;
            chmod(e.path().c_str(), S_ISDIR(st.st_mode)    ? 0777
                                    : S_ISSOCK(st.st_mode) ? 0777
                                                           : (st.st_mode & 07777) | 0444);
        }
        chmod((root + "/dev/bus/usb/001/002").c_str(), 0600);
    }
    const pid_t child = fork();
    if (child == 0) {
        if (locked && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
            _exit(126);
        execvp(argv[first + 1], argv + first + 1);
        std::perror(argv[first + 1]);
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
