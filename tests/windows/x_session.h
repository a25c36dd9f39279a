// An X session of its own for a test: Xvfb on a free display with openbox
// managing it, started before the QApplication and ended after it.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace korvin::test {

class XSession {
public:
    // Starts Xvfb and openbox and points DISPLAY at them; Running() tells
    // whether the window manager frames windows.
    XSession() {
        if (!OnPath("Xvfb") || !OnPath("openbox")) return;
        int fds[2];
        if (pipe(fds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child drops its read end but inherits the write end under the same number, which is
        // the number passed to -displayfd.
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        xvfb_ = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24",
                       "-nolisten", "tcp"},
                      &actions);
        posix_spawn_file_actions_destroy(&actions);
        // With the parent's write end closed, the read below sees end of file if Xvfb exits
        // without writing; held open, it would block for good.
        close(fds[1]);
        std::string display;
        char buf[32] = {};
        ssize_t n = 0;
        // The number may arrive in pieces, so reading goes on to the newline: "99\n" becomes ":99"
        // below.
        while ((n = read(fds[0], buf, sizeof buf - 1)) > 0) {
            display.append(buf, static_cast<std::size_t>(n));
            if (display.find('\n') != std::string::npos) break;
        }
        close(fds[0]);
        if (xvfb_ <= 0 || display.empty()) return;
        display = ":" + display.substr(0, display.find('\n'));
        // Set before openbox is spawned, because Spawn hands the child this process's environ.
        setenv("DISPLAY", display.c_str(), 1);
        xcb_ = xcb_connect(display.c_str(), nullptr);
        wm_ = Spawn({"openbox"}, nullptr);
        // xcb_connect returns a non-null connection even on failure, so the error check has to
        // come before WmFramesWindows uses it.
        running_ = xcb_ && !xcb_connection_has_error(xcb_) && wm_ > 0 && WmFramesWindows();
    }
    ~XSession() {
        if (xcb_) xcb_disconnect(xcb_);
        // The window manager is a client of the server, so it ends first. Each waitpid reaps its
        // child, and an id still at -1 was not started.
        for (pid_t pid : {wm_, xvfb_}) {
            if (pid > 0) {
                kill(pid, SIGTERM);
                waitpid(pid, nullptr, 0);
            }
        }
    }
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    bool Running() const { return running_; }

private:
    static bool OnPath(const char* program) {
        const std::string cmd = std::string("command -v ") + program + " >/dev/null 2>&1";
        return std::system(cmd.c_str()) == 0;
    }
    static pid_t Spawn(std::vector<std::string> args, const posix_spawn_file_actions_t* actions) {
        std::vector<char*> argv;
        // The pointers lead into args, this function's own copy, which outlives the spawn call.
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = -1;
        if (posix_spawnp(&pid, argv[0], actions, nullptr, argv.data(), environ) != 0) return -1;
        return pid;
    }
    // The window manager has taken over once it frames a window mapped now.
    bool WmFramesWindows() {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(xcb_)).data->root;
        const xcb_window_t probe = xcb_generate_id(xcb_);
        xcb_create_window(xcb_, XCB_COPY_FROM_PARENT, probe, root, 10, 10, 50, 50, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_map_window(xcb_, probe);
        xcb_flush(xcb_);
        bool framed = false;
        // Up to 250 tries 20 ms apart, about five seconds, for openbox to start managing windows.
        for (int i = 0; i < 250 && !framed; ++i) {
            xcb_query_tree_reply_t* tree =
                xcb_query_tree_reply(xcb_, xcb_query_tree(xcb_, probe), nullptr);
            // A framing window manager reparents the window, so its parent stops being the root. A
            // failed query counts as not framed yet.
            framed = tree && tree->parent != root;
            std::free(tree);
            if (!framed) usleep(20000);
        }
        xcb_destroy_window(xcb_, probe);
        xcb_flush(xcb_);
        return framed;
    }

    pid_t xvfb_ = -1;
    pid_t wm_ = -1;
    xcb_connection_t* xcb_ = nullptr;
    bool running_ = false;
};

}  // namespace korvin::test
