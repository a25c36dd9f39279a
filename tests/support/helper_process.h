// Programs a test keeps running for its whole length (an X server, a window
// manager, a CUPS scheduler): found on PATH or in the administrator folders,
// ended with the test even when it crashes, stopped and reaped when the
// object goes.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace korvin::test {

// The program's full path: from PATH, then from the administrator folders
// (cupsd and lpadmin live in /usr/sbin, which a normal user's PATH may
// lack).  Empty when it is not installed.
std::string FindProgram(const std::string& name);

// A helper process of the test: started at construction (args[0] a name
// FindProgram finds), its standard output and error into logPath when one
// is given (else discarded), and sent SIGTERM when the test process ends,
// however it ends. keepFd stays open in the child. The destructor stops it
// (SIGTERM, then SIGKILL) and reaps it.
class HelperProcess {
public:
    HelperProcess() = default;
    HelperProcess(const std::vector<std::string>& args, const std::string& logPath, int keepFd = -1,
                  const std::vector<std::string>& extraEnv = {});
    ~HelperProcess() { Stop(); }
    HelperProcess(const HelperProcess&) = delete;
    HelperProcess& operator=(const HelperProcess&) = delete;

    bool Started() const { return pid_ > 0; }
    // False once the process has ended.
    bool Alive();
    // SIGTERM, SIGKILL after two seconds, reaped.
    void Stop();
    // SIGKILL at once, reaped: as a program that goes away under its clients.
    void Kill();

private:
    pid_t pid_ = -1;
};

}  // namespace korvin::test
