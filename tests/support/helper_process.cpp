/*
 * Finds a program, starts it as a child with a chosen environment and output, and ends it again.
 * The constructor builds the argument and environment arrays before the fork, so the child makes
 * only a few system calls before execve. From then on pid_ carries the state: positive while a
 * child is still to be reaped, -1 otherwise, which lets Stop and Kill be called again without
 * effect.
 */
#include "tests/support/helper_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>

extern char** environ;

namespace korvin::test {

std::string FindProgram(const std::string& name) {
    std::vector<std::string> dirs;
    if (const char* path = std::getenv("PATH")) {
        std::stringstream list(path);
        std::string dir;
        while (std::getline(list, dir, ':')) {
            if (!dir.empty()) dirs.push_back(dir);
        }
    }
    for (const char* dir : {"/usr/local/sbin", "/usr/sbin", "/sbin"}) dirs.emplace_back(dir);
    for (const std::string& dir : dirs) {
        const std::string full = dir + "/" + name;
        if (access(full.c_str(), X_OK) == 0) return full;
    }
    return {};
}

HelperProcess::HelperProcess(const std::vector<std::string>& args, const std::string& logPath,
                             int keepFd, const std::vector<std::string>& extraEnv) {
    if (args.empty()) return;
    const std::string program = FindProgram(args[0]);
    if (program.empty()) return;
    std::vector<std::string> copy = args;
    copy[0] = program;
    std::vector<char*> argv;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The environment is put together before the fork: the child may only
    // make async-signal-safe calls.
    std::vector<std::string> env;
    // An inherited variable gives way to one of the same name in extraEnv: with DISPLAY=:5 there,
    // an inherited DISPLAY=:0 is left out, so the child does not get both.
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        const std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const std::string& extra : extraEnv) {
            replaced = replaced || extra.substr(0, extra.find('=')) == name;
        }
        if (!replaced) env.push_back(entry);
    }
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const int log = logPath.empty()
                        ? open("/dev/null", O_WRONLY | O_CLOEXEC)
                        : open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // Had the parent died before prctl, no signal would come; the child then has another
        // parent than the pid taken before the fork, and leaves.
        if (getppid() != parent) _exit(127);
        if (log >= 0) {
            dup2(log, STDOUT_FILENO);
            dup2(log, STDERR_FILENO);
        }
        if (keepFd >= 0) fcntl(keepFd, F_SETFD, 0);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    if (log >= 0) close(log);
    pid_ = pid;
}

bool HelperProcess::Alive() {
    if (pid_ <= 0) return false;
    // The wait does not block, and it reaps a child that has ended. pid_ must be cleared then: the
    // kernel may reuse the number, and Stop would signal a stranger.
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
    }
    return true;
}

void HelperProcess::Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    // 100 tries of 20 ms give the two seconds before SIGKILL.
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    Kill();
}

void HelperProcess::Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

}  // namespace korvin::test
