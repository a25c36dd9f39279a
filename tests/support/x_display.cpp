/*
 * Starts an Xvfb server, with openbox on it when asked, and inspects its windows and pixels over
 * an XCB connection separate from Qt's. The constructor starts the server, reads its display
 * number from a pipe, connects, then starts the window manager and waits until it frames a window;
 * a step that fails leaves its reason in problem_. The queries wait for the server's replies and
 * free them, and a missing reply becomes an empty result or a skipped window. UseInThisProcess has
 * to run before the QApplication is created, since Qt chooses its platform then.
 */
#include "tests/support/x_display.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <QWidget>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace korvin::test {
namespace {

// Reads the display number Xvfb writes to the pipe once it is ready.
std::string ReadDisplay(int fd) {
    std::string text;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    // The number may arrive in pieces, so bytes are gathered up to the newline: "7\n" gives ":7".
    // Polling 200 ms at a time keeps the 15 s limit in force while the server is silent.
    while (text.find('\n') == std::string::npos && std::chrono::steady_clock::now() < until) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 200) <= 0) continue;
        char buf[32];
        const ssize_t n = read(fd, buf, sizeof buf);
        // End of file: the server ended without writing a whole line, so there is no point in
        // waiting out the 15 s.
        if (n <= 0) break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    const std::size_t end = text.find('\n');
    return end == std::string::npos ? std::string() : ":" + text.substr(0, end);
}

// The windows under `window` down to `depth` levels whose WM_NAME is title.
std::vector<xcb_window_t> WindowsTitled(xcb_connection_t* c, xcb_window_t window,
                                        const std::string& title, int depth) {
    // A window is listed before its descendants. The depth counts down from the starting window:
    // with 3, its children are searched with 2 and the last level looked at is three below it.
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

xcb_window_t WindowOf(const QWidget* window) {
    return static_cast<xcb_window_t>(window->winId());
}

}  // namespace

XDisplay::XDisplay(bool withWindowManager) {
    if (FindProgram("Xvfb").empty() || (withWindowManager && FindProgram("openbox").empty())) {
        problem_ = withWindowManager ? "Xvfb or openbox is not installed" : "Xvfb is not installed";
        return;
    }
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        problem_ = "no pipe";
        return;
    }
    // The pipe is close-on-exec, so its write end goes in as keepFd too: the helper clears the
    // flag in the child alone, and the number after -displayfd stays valid there.
    xvfb_ = std::make_unique<HelperProcess>(
        std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                 "1280x1024x24", "-nolisten", "tcp"},
        std::string(), fds[1]);
    // Our copy of the write end must go before the read: while it is open, an Xvfb that dies would
    // not bring end of file, and ReadDisplay would wait its full time.
    close(fds[1]);
    name_ = xvfb_->Started() ? ReadDisplay(fds[0]) : std::string();
    close(fds[0]);
    if (name_.empty()) {
        problem_ = "Xvfb did not start";
        return;
    }
    xcb_ = xcb_connect(name_.c_str(), nullptr);
    if (xcb_connection_has_error(xcb_)) {
        problem_ = "cannot connect to Xvfb on " + name_;
        return;
    }
    if (!withWindowManager) return;
    // openbox gets DISPLAY through its own environment, as this process may still have another
    // display or none.
    wm_ = std::make_unique<HelperProcess>(std::vector<std::string>{"openbox"}, std::string(), -1,
                                          std::vector<std::string>{"DISPLAY=" + name_});
    if (!wm_->Started() || !FramesWindows()) problem_ = "openbox does not frame windows";
}

XDisplay::~XDisplay() {
    // Clients go before the server: first this connection, then the window manager, and Xvfb last.
    if (xcb_) xcb_disconnect(xcb_);
    wm_.reset();
    xvfb_.reset();
}

void XDisplay::UseInThisProcess() const {
    setenv("DISPLAY", name_.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
}

void XDisplay::EndServer() {
    if (xvfb_) xvfb_->Kill();
}

xcb_window_t XDisplay::Root() const {
    return xcb_setup_roots_iterator(xcb_get_setup(xcb_)).data->root;
}

xcb_atom_t XDisplay::Atom(const char* name) const {
    // The 0 asks the server to create the atom if the name is new, so XCB_ATOM_NONE comes back
    // only when the request itself fails.
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
        xcb_, xcb_intern_atom(xcb_, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr);
    const xcb_atom_t atom = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(r);
    return atom;
}

std::vector<std::uint32_t> XDisplay::Property32(const QWidget* window, const char* name) const {
    xcb_get_property_reply_t* r = xcb_get_property_reply(
        xcb_,
        xcb_get_property(xcb_, 0, WindowOf(window), Atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 64),
        nullptr);
    std::vector<std::uint32_t> values;
    if (r && r->format == 32) {
        const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(r));
        // The reply's length is in bytes, so 16 bytes are 4 values. The request counts in 32-bit
        // units and stops at 64 values.
        values.assign(v, v + xcb_get_property_value_length(r) / 4);
    }
    std::free(r);
    return values;
}

// The window manager has taken over once it frames a window mapped now.
bool XDisplay::FramesWindows() const {
    const xcb_window_t root = Root();
    const xcb_window_t probe = xcb_generate_id(xcb_);
    xcb_create_window(xcb_, XCB_COPY_FROM_PARENT, probe, root, 10, 10, 50, 50, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_map_window(xcb_, probe);
    xcb_flush(xcb_);
    bool framed = false;
    // Without a window manager the probe stays a child of the root; being framed shows as a
    // different parent. 500 tries of 20 ms allow about 10 s.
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

QRect XDisplay::FrameRect(const QWidget* window) const {
    xcb_window_t win = WindowOf(window);
    // Climbs from the client window to the ancestor directly under the root, which is the frame. A
    // window without a frame is that child itself, and its own rectangle is returned.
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
    // The position is relative to the root here, so it is a screen position. X leaves the border
    // out of the size: 200 wide with a border of 1 covers 202 pixels.
    const QRect r(g->x, g->y, g->width + 2 * g->border_width, g->height + 2 * g->border_width);
    std::free(g);
    return r;
}

QPoint XDisplay::ClientOrigin(const QWidget* window) const {
    xcb_translate_coordinates_reply_t* t = xcb_translate_coordinates_reply(
        xcb_, xcb_translate_coordinates(xcb_, WindowOf(window), Root(), 0, 0), nullptr);
    if (!t) return {};
    const QPoint p(t->dst_x, t->dst_y);
    std::free(t);
    return p;
}

std::optional<QPoint> XDisplay::ClientOrigin(const std::string& title) const {
    // Several windows can bear the title, hidden ones among them; the first viewable one whose
    // position can be had is taken.
    for (xcb_window_t w : WindowsTitled(xcb_, Root(), title, 3)) {
        xcb_get_window_attributes_reply_t* a =
            xcb_get_window_attributes_reply(xcb_, xcb_get_window_attributes(xcb_, w), nullptr);
        const bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(a);
        if (!viewable) continue;
        xcb_translate_coordinates_reply_t* t = xcb_translate_coordinates_reply(
            xcb_, xcb_translate_coordinates(xcb_, w, Root(), 0, 0), nullptr);
        if (!t) continue;
        const QPoint p(t->dst_x, t->dst_y);
        std::free(t);
        return p;
    }
    return std::nullopt;
}

QImage XDisplay::ScreenImage(const QRect& rect) const {
    if (rect.isEmpty()) return {};
    xcb_get_image_reply_t* reply = xcb_get_image_reply(
        xcb_,
        xcb_get_image(xcb_, XCB_IMAGE_FORMAT_Z_PIXMAP, Root(), static_cast<std::int16_t>(rect.x()),
                      static_cast<std::int16_t>(rect.y()), static_cast<std::uint16_t>(rect.width()),
                      static_cast<std::uint16_t>(rect.height()), ~0u),
        nullptr);
    // The server refuses a rectangle that reaches beyond the screen, and the caller gets a null
    // image.
    if (!reply) return {};
    QImage image;
    // Xvfb's 24-bit screen: 32 bits a pixel, blue first, as RGB32.
    const int bytes = xcb_get_image_data_length(reply);
    // The size check makes sure that rows have no padding and pixels take 4 bytes: 100 by 50 must
    // be 20000 bytes. The copy is needed because the QImage only wraps the reply's memory, which
    // is freed below.
    if (reply->depth == 24 && bytes == rect.width() * rect.height() * 4) {
        image = QImage(xcb_get_image_data(reply), rect.width(), rect.height(), rect.width() * 4,
                       QImage::Format_RGB32)
                    .copy();
    }
    std::free(reply);
    return image;
}

void XDisplay::MoveFrame(const QWidget* window, int x, int y) const {
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = WindowOf(window);
    ev.type = Atom("_NET_MOVERESIZE_WINDOW");
    // North-west gravity (the frame's corner), x and y given, from a pager.
    ev.data.data32[0] = XCB_GRAVITY_NORTH_WEST | (1u << 8) | (1u << 9) | (2u << 12);
    ev.data.data32[1] = static_cast<std::uint32_t>(x);
    ev.data.data32[2] = static_cast<std::uint32_t>(y);
    // The message goes to the root with the redirect mask, where the window manager listens.
    // Nothing waits for the move: the frame may still be at its old place when this returns.
    xcb_send_event(xcb_, 0, Root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&ev));
    xcb_flush(xcb_);
}

bool XDisplay::WaitForWindow(const std::string& title, int timeoutMs) const {
    bool seen = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // A lost connection ends the wait early, for instance after EndServer, as no window could
    // appear any more.
    while (!xcb_connection_has_error(xcb_) && !seen && std::chrono::steady_clock::now() < end) {
        for (xcb_window_t w : WindowsTitled(xcb_, Root(), title, 3)) {
            xcb_get_window_attributes_reply_t* a =
                xcb_get_window_attributes_reply(xcb_, xcb_get_window_attributes(xcb_, w), nullptr);
            seen = seen || (a && a->map_state == XCB_MAP_STATE_VIEWABLE);
            std::free(a);
        }
        if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return seen;
}

}  // namespace korvin::test
