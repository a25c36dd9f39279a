// korvin-cli as a user or a script runs it: a real process with its own
// environment, standard streams on pipes (or a terminal), signals and an
// exit status.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace korvincli::test {

struct CliResult {
    int status = -1;  // exit status, or 128 + signal when killed
    std::string out;
    std::string err;
};

struct CliLaunch {
    std::vector<std::string> args;   // after the program name
    std::vector<std::string> env;    // NAME=value, over the test's own environment
    std::vector<std::string> unset;  // names taken out of the environment
    bool dropPrivileges = false;     // run as nobody when the test runs as root
    bool terminal = false;           // all three streams on a pseudo-terminal
    std::string outFile;             // standard output opened on this file (/dev/full) instead
    long fileSizeLimit = -1;         // bytes (ulimit -f) when not negative
    std::vector<int> ignored;        // signals ignored from the start, as nohup does
};

class CliProcess {
public:
    explicit CliProcess(const CliLaunch& launch);
    ~CliProcess();
    CliProcess(const CliProcess&) = delete;
    CliProcess& operator=(const CliProcess&) = delete;

    // Reads standard output (or the terminal) until it holds text, at most
    // for timeout (a watchdog for output that never comes, not a measure of
    // speed); true when it does.
    bool WaitForOutput(const std::string& text,
                       std::chrono::milliseconds timeout = std::chrono::seconds(60));
    // Types text on the terminal (terminal launches only).
    void Type(const std::string& text);
    void Signal(int signal);
    // Closes the reading end of standard output: the reader has gone.
    void CloseOutput();
    // Reads everything until the process ends and gives its result.
    CliResult Wait();
    // What standard output (or the terminal) has given so far.
    const std::string& Output() const { return result_.out; }

private:
    // One round of reading; false when no stream is open any more.
    bool Pump(int timeoutMs);

    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
    CliResult result_;
    bool waited_ = false;
};

// Runs korvin-cli to its end.
CliResult RunCliProcess(const CliLaunch& launch);

// The path of the korvin-cli under test.
const char* CliPath();

}  // namespace korvincli::test
