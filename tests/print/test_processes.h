// Programs the print tests start: helpers that run for the whole test (the
// CUPS scheduler, the X server, the window manager), which end with the
// test even when it crashes, and tools run to their end (the CUPS client
// tools, the PDF tools).
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace korvin::printtest {

// The program's full path: from PATH, then from the administrator folders
// (cupsd and lpadmin live in /usr/sbin, which a normal user's PATH may
// lack).  Empty when it is not installed.
std::string FindProgram(const std::string& name);

// A helper process of the test: started at construction (args[0] a name
// FindProgram finds), its standard output and error into logPath when one
// is given, and sent SIGTERM when the test process ends, however it ends.
// The destructor stops it (SIGTERM, then SIGKILL) and reaps it.
class HelperProcess {
public:
    HelperProcess() = default;
    HelperProcess(const std::vector<std::string>& args, const std::string& logPath,
                  int keepFd = -1);
    ~HelperProcess() { Stop(); }
    HelperProcess(const HelperProcess&) = delete;
    HelperProcess& operator=(const HelperProcess&) = delete;

    bool Started() const { return pid_ > 0; }
    // False once the process has ended.
    bool Alive();
    void Stop();

private:
    pid_t pid_ = -1;
};

struct ToolResult {
    int exitCode = -1;   // -1: not installed, did not start or did not end in time
    std::string output;  // standard output and error
};

// Runs a tool to its end (at most timeoutMs), with extra environment
// entries ("NAME=value") added to the test's own.
ToolResult RunTool(const std::string& name, const std::vector<std::string>& args,
                   const std::vector<std::string>& env = {}, int timeoutMs = 30000);

}  // namespace korvin::printtest
