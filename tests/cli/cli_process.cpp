/*
 * Starts the program at CliPath() in a child process and collects what it writes and how it ends.
 * The constructor forks and keeps the parent's ends of the streams, Exec turns the child into the
 * program, and Pump moves bytes from those streams into result_. WaitForOutput and Wait both run
 * on Pump, so text read while waiting is still in the final result. Wait drains the streams before
 * it reaps the child, and the destructor kills a child that was not waited for.
 */
#include "tests/cli/cli_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace korvincli::test {
namespace {

constexpr uid_t kNobody = 65534;

// An inherited entry is dropped when its name is in unset or set again in launch.env, so no name
// appears twice because of an override: TZ=X inherited with TZ=UTC launched leaves only TZ=UTC. A
// name in both lists ends up set, as launch.env is appended last.
std::vector<std::string> Environment(const CliLaunch& launch) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const std::string& u : launch.unset) replaced = replaced || u == name;
        for (const std::string& o : launch.env) {
            replaced = replaced || o.substr(0, o.find('=')) == name;
        }
        if (!replaced) env.push_back(entry);
    }
    for (const std::string& o : launch.env) env.push_back(o);
    return env;
}

[[noreturn]] void Exec(const CliLaunch& launch, const std::vector<std::string>& env) {
    if (launch.fileSizeLimit >= 0) {
        const rlimit limit{static_cast<rlim_t>(launch.fileSizeLimit),
                           static_cast<rlim_t>(launch.fileSizeLimit)};
        // A failed step leaves by _exit, which skips the exit handlers and stdio buffers copied
        // from the test process.
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
    }
    // An ignored signal stays ignored across execve, whereas a handler would be reset.
    for (const int signal : launch.ignored) std::signal(signal, SIG_IGN);
    if (launch.dropPrivileges && geteuid() == 0) {
        // The group goes first: after setuid the process no longer has the right to change it.
        if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(127);
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(CliPath()));
    for (const std::string& a : launch.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    execve(CliPath(), argv.data(), envp.data());
    _exit(127);
}

}  // namespace

const char* CliPath() {
    return KORVIN_CLI_PATH;
}

CliProcess::CliProcess(const CliLaunch& launch) {
    const std::vector<std::string> env = Environment(launch);
    if (launch.terminal) {
        int master = -1;
        pid_ = forkpty(&master, nullptr, nullptr, nullptr);
        if (pid_ == 0) Exec(launch, env);
        // The terminal's one descriptor carries both output streams and takes what Type writes;
        // err_ stays -1 and result_.err stays empty.
        out_ = master;
        return;
    }
    int outPipe[2];
    int errPipe[2];
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
        const int null = open("/dev/null", O_RDONLY);
        dup2(null, STDIN_FILENO);
        const int out = launch.outFile.empty()
                            ? outPipe[1]
                            : open(launch.outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, STDOUT_FILENO);
        // With an output file the child gives up the pipe, so the parent reads an end of stream
        // and result_.out stays empty.
        if (out != outPipe[1]) close(outPipe[1]);
        dup2(errPipe[1], STDERR_FILENO);
        close(outPipe[0]);
        close(errPipe[0]);
        Exec(launch, env);
    }
    // The parent must drop its writing ends, or its reads would never see the end of the streams.
    close(outPipe[1]);
    close(errPipe[1]);
    out_ = outPipe[0];
    err_ = errPipe[0];
}

CliProcess::~CliProcess() {
    if (!waited_ && pid_ > 0) {
        kill(pid_, SIGKILL);
        Wait();
    }
}

bool CliProcess::Pump(int timeoutMs) {
    pollfd fds[2];
    int n = 0;
    if (out_ >= 0) fds[n++] = {out_, POLLIN, 0};
    if (err_ >= 0) fds[n++] = {err_, POLLIN, 0};
    if (n == 0) return false;
    // A timeout or an interrupted poll still counts as open streams; callers keep their own
    // deadline.
    if (poll(fds, static_cast<nfds_t>(n), timeoutMs) <= 0) return true;
    for (int i = 0; i < n; ++i) {
        if (fds[i].revents == 0) continue;
        char buf[4096];
        const ssize_t got = read(fds[i].fd, buf, sizeof buf);
        std::string& text = fds[i].fd == out_ ? result_.out : result_.err;
        if (got > 0) {
            text.append(buf, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            // End of the stream (a terminal says EIO once the child is gone).
            int& fd = fds[i].fd == out_ ? out_ : err_;
            close(fd);
            fd = -1;
        }
    }
    return true;
}

bool CliProcess::WaitForOutput(const std::string& text, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    // The whole text so far is searched, so a match split over two reads is found, and text
    // already read returns at once.
    while (result_.out.find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() >= end || !Pump(50)) {
            return result_.out.find(text) != std::string::npos;
        }
    }
    return true;
}

void CliProcess::Type(const std::string& text) {
    if (out_ >= 0) (void)!write(out_, text.data(), text.size());
}

void CliProcess::Signal(int signal) {
    // The check matters: kill with -1 would signal every process the test may reach.
    if (pid_ > 0) kill(pid_, signal);
}

void CliProcess::CloseOutput() {
    if (out_ >= 0) close(out_);
    out_ = -1;
}

CliResult CliProcess::Wait() {
    // Reading comes first because a child blocked on a full pipe would never exit.
    while (Pump(1000)) {
    }
    if (!waited_ && pid_ > 0) {
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        // A child ended by SIGTERM (15) without handling it gives 143.
        result_.status = WIFEXITED(status)     ? WEXITSTATUS(status)
                         : WIFSIGNALED(status) ? 128 + WTERMSIG(status)
                                               : -1;
        // Once reaped, the pid may belong to another process, so neither a second Wait nor the
        // destructor uses it again.
        waited_ = true;
    }
    return result_;
}

CliResult RunCliProcess(const CliLaunch& launch) {
    CliProcess process(launch);
    return process.Wait();
}

}  // namespace korvincli::test
