/*
 * Finds, starts and ends the programs the tests need. HelperProcess forks and execs by hand, which
 * lets the child ask the kernel for a signal on its parent's death, while RunTool uses QProcess
 * and blocks until the tool ends or its time runs out. Both look the program up with FindProgram
 * first. pid_ is positive while there is a child still to reap, and Alive and Stop reset it once
 * they have done so.
 */
#include "tests/print/test_processes.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

namespace korvin::printtest {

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
                             int keepFd) {
    if (args.empty()) return;
    const std::string program = FindProgram(args[0]);
    if (program.empty()) return;
    std::vector<std::string> copy = args;
    copy[0] = program;
    // These pointers lead into copy, which has to stay unchanged until execv. The vector is built
    // before the fork because allocating is not async-signal-safe.
    std::vector<char*> argv;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    // dup2 clears close-on-exec on its copies, so the program keeps its output while this
    // descriptor closes at exec.
    const int log = logPath.empty()
                        ? open("/dev/null", O_WRONLY | O_CLOEXEC)
                        : open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent died before prctl took effect, no signal would come; a changed parent pid
        // reveals that.
        if (getppid() != parent) _exit(127);
        if (log >= 0) {
            dup2(log, STDOUT_FILENO);
            dup2(log, STDERR_FILENO);
        }
        // Clears close-on-exec in the child alone, so the program inherits the descriptor under
        // the same number.
        if (keepFd >= 0) fcntl(keepFd, F_SETFD, 0);
        execv(argv[0], argv.data());
        _exit(127);
    }
    if (log >= 0) close(log);
    pid_ = pid;
}

bool HelperProcess::Alive() {
    if (pid_ <= 0) return false;
    // This also reaps the child; forgetting the pid keeps Stop from signalling a number the system
    // may have reused.
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
    }
    return true;
}

void HelperProcess::Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    // 100 pauses of 20 ms give the process about two seconds to end by itself.
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

ToolResult RunTool(const std::string& name, const std::vector<std::string>& args,
                   const std::vector<std::string>& env, int timeoutMs) {
    ToolResult result;
    const std::string program = FindProgram(name);
    if (program.empty()) {
        result.output = name + " is not installed";
        return result;
    }
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const std::string& entry : env) {
        // Splits at the first =, so a value may contain more of them.
        const std::size_t eq = entry.find('=');
        environment.insert(QString::fromStdString(entry.substr(0, eq)),
                           QString::fromStdString(entry.substr(eq + 1)));
    }
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    QStringList arguments;
    for (const std::string& a : args) arguments << QString::fromStdString(a);
    process.start(QString::fromStdString(program), arguments);
    // Also false when the program could not be started; the exit code stays -1 either way.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(1000);
        result.output = name + " did not end: " + process.readAll().toStdString();
        return result;
    }
    result.output = process.readAll().toStdString();
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return result;
}

}  // namespace korvin::printtest
