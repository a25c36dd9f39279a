// A display of a test's own: an Xvfb server on a free display number and,
// where frames matter, openbox on it; both ended when the object goes.
// Available() is false (the test skips) when Xvfb or openbox is missing.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

// Gives a test a private X server and a way to see windows appear on it. The XDisplay constructor
// starts the server first, because the window manager needs the display name that the server
// reports through a pipe; the destructor ends them in the opposite order. WaitForWindow does not
// use the object: it opens its own connection from a display name and polls the window tree
// through WindowsTitled until a match is viewable or the time is up.
extern char** environ;

namespace x_test {

inline bool OnPath(const char* program) {
    const std::string cmd = std::string("command -v ") + program + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

// The argument strings are taken by value because posix_spawnp wants writable char pointers; they
// point into this copy, which lives until the call returns. Gives -1 when the program could not be
// started; otherwise the caller has a child to wait for.
inline pid_t Spawn(std::vector<std::string> args, const posix_spawn_file_actions_t* actions,
                   char** env = environ) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], actions, nullptr, argv.data(), env) != 0) return -1;
    return pid;
}

class XDisplay {
public:
    explicit XDisplay(bool withWindowManager) {
        if (!OnPath("Xvfb") || (withWindowManager && !OnPath("openbox"))) return;
        int fds[2];
        if (pipe(fds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        xvfb_ = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24",
                       "-nolisten", "tcp"},
                      &actions);
        posix_spawn_file_actions_destroy(&actions);
        // Must come before the read loop: with the parent's write end still open, a server that
        // dies without a word would never cause an end of file.
        close(fds[1]);
        std::string number;
        char buf[32];
        ssize_t n = 0;
        // The number can arrive in pieces, so reading goes on to the newline: "99\n" becomes
        // ":99".
        while ((n = read(fds[0], buf, sizeof buf)) > 0) {
            number.append(buf, static_cast<std::size_t>(n));
            if (number.find('\n') != std::string::npos) break;
        }
        close(fds[0]);
        if (xvfb_ <= 0 || number.empty()) return;
        name_ = ":" + number.substr(0, number.find('\n'));
        if (withWindowManager) {
            std::vector<std::string> env;
            for (char** e = environ; *e; ++e) {
                // The inherited DISPLAY is left out, not just followed by a second one, since a
                // lookup could find the old entry first.
                if (std::string(*e).rfind("DISPLAY=", 0) != 0) env.emplace_back(*e);
            }
            env.push_back("DISPLAY=" + name_);
            std::vector<char*> envp;
            for (std::string& e : env) envp.push_back(e.data());
            envp.push_back(nullptr);
            wm_ = Spawn({"openbox"}, nullptr, envp.data());
            if (wm_ <= 0) return;
        }
        ok_ = true;
    }
    ~XDisplay() {
        End(wm_);
        EndServer();
    }
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    bool Available() const { return ok_; }
    // ":n"
    const std::string& Name() const { return name_; }
    // Ends the server now, as a display that goes away under its clients.
    void EndServer() {
        End(xvfb_);
        // Forgets the reaped child, so that the destructor's second call does not signal a process
        // that has since been given the same id.
        xvfb_ = -1;
    }

private:
    static void End(pid_t pid) {
        // Also guards kill itself: 0 would signal the test's own process group and -1 every
        // process it may signal.
        if (pid <= 0) return;
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }

    pid_t xvfb_ = -1;
    pid_t wm_ = -1;
    std::string name_;
    bool ok_ = false;
};

// The windows under `window` down to `depth` levels whose WM_NAME is title.
inline std::vector<xcb_window_t> WindowsTitled(xcb_connection_t* c, xcb_window_t window,
                                               const std::string& title, int depth = 3) {
    std::vector<xcb_window_t> found;
    xcb_get_property_reply_t* name = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
        nullptr);
    if (name) {
        const int length = xcb_get_property_value_length(name);
        if (std::string(static_cast<const char*>(xcb_get_property_value(name)),
                        static_cast<std::size_t>(length)) == title)
            found.push_back(window);
        std::free(name);
    }
    // The default depth of 3 looks at the start window and three generations below it, which
    // matters once a window manager has put clients inside frames.
    if (depth == 0) return found;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
    if (!tree) return found;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
        for (xcb_window_t w : WindowsTitled(c, children[i], title, depth - 1)) found.push_back(w);
    }
    std::free(tree);
    return found;
}

// Waits until a window with this title is mapped on the display.
inline bool WaitForWindow(const std::string& display, const std::string& title, int timeoutMs) {
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    bool seen = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!xcb_connection_has_error(c) && !seen && std::chrono::steady_clock::now() < end) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        for (xcb_window_t w : WindowsTitled(c, root, title)) {
            xcb_get_window_attributes_reply_t* a =
                xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
            // The reply is null when the window went away after it was listed; that counts as not
            // seen.
            seen = seen || (a && a->map_state == XCB_MAP_STATE_VIEWABLE);
            std::free(a);
        }
        if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    xcb_disconnect(c);
    return seen;
}

}  // namespace x_test
