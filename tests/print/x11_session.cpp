/*
 * Starts a private Xvfb and openbox and reads window positions and screen pixels back over its own
 * xcb connection. The constructor's order matters: Xvfb reports its display number through a pipe,
 * DISPLAY and the xcb connection follow from that number, and openbox comes last and is probed for
 * framing. The first step that fails leaves its reason in problem_ and ends the start-up, so xcb_
 * may be null or in error, and the queries are meant for a session whose Problem() is empty. Each
 * query waits for the server's reply and returns a default-constructed value when it gets none.
 */
#include "tests/print/x11_session.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QWidget>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace korvin::printtest {
namespace {

xcb_window_t RootOf(xcb_connection_t* c) {
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

// Reads the display number Xvfb writes to the pipe once it is ready.
std::string ReadDisplay(int fd) {
    // The number counts only once its newline has arrived, as a read may bring part of it: "9"
    // then "9\n" gives ":99". With no newline the result is empty, which the constructor takes as
    // a failed start.
    std::string text;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (text.find('\n') == std::string::npos && std::chrono::steady_clock::now() < until) {
        pollfd p{fd, POLLIN, 0};
        // The short wait lets the loop look at the 15-second limit again; an interrupted poll is
        // simply retried.
        if (poll(&p, 1, 200) <= 0) continue;
        char buf[32];
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    const std::size_t end = text.find('\n');
    return end == std::string::npos ? std::string() : ":" + text.substr(0, end);
}

}  // namespace

X11Session::X11Session() {
    if (FindProgram("Xvfb").empty() || FindProgram("openbox").empty()) {
        problem_ = "Xvfb or openbox is not installed";
        return;
    }
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        problem_ = "no pipe";
        return;
    }
    xvfb_ = std::make_unique<HelperProcess>(
        std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                 "1280x1024x24", "-nolisten", "tcp"},
        std::string(), fds[1]);
    // The parent's copy of the write end must go before reading, or the pipe would never report
    // its end if Xvfb died and ReadDisplay would wait out its limit.
    close(fds[1]);
    const std::string display = xvfb_->Started() ? ReadDisplay(fds[0]) : std::string();
    close(fds[0]);
    if (display.empty()) {
        problem_ = "Xvfb did not start";
        return;
    }
    setenv("DISPLAY", display.c_str(), 1);
    xcb_ = xcb_connect(display.c_str(), nullptr);
    // xcb_connect returns an object even when it fails, so the error is asked for here and the
    // destructor still disconnects it.
    if (xcb_connection_has_error(xcb_)) {
        problem_ = "cannot connect to Xvfb on " + display;
        return;
    }
    wm_ = std::make_unique<HelperProcess>(std::vector<std::string>{"openbox"}, std::string());
    if (!wm_->Started() || !FramesWindows()) problem_ = "openbox does not frame windows";
}

X11Session::~X11Session() {
    if (xcb_) xcb_disconnect(xcb_);
    wm_.reset();
    xvfb_.reset();
}

bool X11Session::FramesWindows() const {
    const xcb_window_t root = RootOf(xcb_);
    const xcb_window_t probe = xcb_generate_id(xcb_);
    xcb_create_window(xcb_, XCB_COPY_FROM_PARENT, probe, root, 10, 10, 50, 50, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_map_window(xcb_, probe);
    xcb_flush(xcb_);
    bool framed = false;
    // At most 500 rounds of 20 ms, about 10 seconds. The window manager frames the probe by giving
    // it a new parent, so a parent other than the root means framed.
    for (int i = 0; i < 500 && !framed; ++i) {
        xcb_query_tree_reply_t* tree =
            xcb_query_tree_reply(xcb_, xcb_query_tree(xcb_, probe), nullptr);
        framed = tree && tree->parent != root;
        std::free(tree);
        if (!framed) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    xcb_destroy_window(xcb_, probe);
    xcb_flush(xcb_);
    return framed;
}

QRect X11Session::FrameRect(const QWidget* window) const {
    xcb_window_t win = static_cast<xcb_window_t>(window->winId());
    // Climbs from the client window to the ancestor directly below the root, at most 8 levels.
    for (int depth = 0; depth < 8; ++depth) {
        xcb_query_tree_reply_t* tree =
            xcb_query_tree_reply(xcb_, xcb_query_tree(xcb_, win), nullptr);
        if (!tree) break;
        const bool top = tree->parent == tree->root;
        const xcb_window_t parent = tree->parent;
        std::free(tree);
        if (top) break;
        win = parent;
    }
    xcb_get_geometry_reply_t* g =
        xcb_get_geometry_reply(xcb_, xcb_get_geometry(xcb_, win), nullptr);
    if (!g) return {};
    // X reports the size without the border: 100 wide with a border of 1 covers 102 pixels.
    const QRect r(g->x, g->y, g->width + 2 * g->border_width, g->height + 2 * g->border_width);
    std::free(g);
    return r;
}

QPoint X11Session::ClientOrigin(const QWidget* window) const {
    const xcb_window_t win = static_cast<xcb_window_t>(window->winId());
    // The window's own geometry is relative to its parent, the frame, so the server translates its
    // corner to root coordinates.
    xcb_translate_coordinates_reply_t* t = xcb_translate_coordinates_reply(
        xcb_, xcb_translate_coordinates(xcb_, win, RootOf(xcb_), 0, 0), nullptr);
    if (!t) return {};
    const QPoint p(t->dst_x, t->dst_y);
    std::free(t);
    return p;
}

QImage X11Session::ScreenImage(const QRect& rect) const {
    if (rect.isEmpty()) return {};
    // A rectangle reaching outside the screen makes the server refuse the request, and the result
    // is a null image.
    xcb_get_image_reply_t* reply = xcb_get_image_reply(
        xcb_,
        xcb_get_image(xcb_, XCB_IMAGE_FORMAT_Z_PIXMAP, RootOf(xcb_),
                      static_cast<std::int16_t>(rect.x()), static_cast<std::int16_t>(rect.y()),
                      static_cast<std::uint16_t>(rect.width()),
                      static_cast<std::uint16_t>(rect.height()), ~0u),
        nullptr);
    if (!reply) return {};
    QImage image;
    // Xvfb's 24-bit screen: 32 bits a pixel, blue first, as RGB32.
    const int bytes = xcb_get_image_data_length(reply);
    if (reply->depth == 24 && bytes == rect.width() * rect.height() * 4) {
        // This QImage only borrows the reply's memory; copy() gives the result its own pixels
        // before the reply is freed.
        image = QImage(xcb_get_image_data(reply), rect.width(), rect.height(), rect.width() * 4,
                       QImage::Format_RGB32)
                    .copy();
    }
    std::free(reply);
    return image;
}

}  // namespace korvin::printtest
