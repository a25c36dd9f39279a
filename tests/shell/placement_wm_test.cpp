// Placement under a real window manager: an Xvfb server with openbox, the
// windows on the xcb platform, and the frames measured in the X window tree
// (not through Qt).  The window manager frames a window only after it is
// shown and tells no widget event when it does; these are the paths the
// offscreen platform never takes.  Skipped when Xvfb or openbox is missing.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QWindow>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/shell/placement_widget.h"
#include "tests/shell/tracked_window.h"

extern char** environ;

namespace korvin {
namespace {

bool gHaveWm = false;
xcb_connection_t* gXcb = nullptr;

bool OnPath(const char* program) {
    const std::string cmd = std::string("command -v ") + program + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

pid_t Spawn(std::vector<std::string> args, const posix_spawn_file_actions_t* actions) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], actions, nullptr, argv.data(), environ) != 0) return -1;
    return pid;
}

// The outer (frame) rectangle of a client window as the X server has it:
// the geometry of its ancestor that is a child of the root window.
PlacementRect XFrameRect(const QWidget* w) {
    xcb_window_t win = static_cast<xcb_window_t>(w->winId());
    for (int depth = 0; depth < 8; ++depth) {
        xcb_query_tree_reply_t* tree =
            xcb_query_tree_reply(gXcb, xcb_query_tree(gXcb, win), nullptr);
        if (!tree) break;
        const bool top = tree->parent == tree->root;
        const xcb_window_t parent = tree->parent;
        std::free(tree);
        if (top) break;
        win = parent;
    }
    xcb_get_geometry_reply_t* g =
        xcb_get_geometry_reply(gXcb, xcb_get_geometry(gXcb, win), nullptr);
    if (!g) return {};
    const PlacementRect r{g->x, g->y, g->x + g->width + 2 * g->border_width,
                          g->y + g->height + 2 * g->border_width};
    std::free(g);
    return r;
}

xcb_atom_t Atom(const char* name) {
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
        gXcb, xcb_intern_atom(gXcb, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr);
    const xcb_atom_t atom = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(r);
    return atom;
}

xcb_window_t Root() {
    return xcb_setup_roots_iterator(xcb_get_setup(gXcb)).data->root;
}

// Asks the window manager to move a window's frame to (x, y), as a pager
// or the operator's drag does.
void MoveFrame(const QWidget* w, int x, int y) {
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = static_cast<xcb_window_t>(w->winId());
    ev.type = Atom("_NET_MOVERESIZE_WINDOW");
    // North-west gravity (the frame's corner), x and y given, from a pager.
    ev.data.data32[0] = XCB_GRAVITY_NORTH_WEST | (1u << 8) | (1u << 9) | (2u << 12);
    ev.data.data32[1] = static_cast<std::uint32_t>(x);
    ev.data.data32[2] = static_cast<std::uint32_t>(y);
    xcb_send_event(gXcb, 0, Root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&ev));
    xcb_flush(gXcb);
}

// Whether the window manager frames a window mapped now (it has set its
// check window before it takes windows in).
bool WmFramesWindows() {
    const xcb_window_t root = Root();
    const xcb_window_t probe = xcb_generate_id(gXcb);
    xcb_create_window(gXcb, XCB_COPY_FROM_PARENT, probe, root, 10, 10, 50, 50, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_map_window(gXcb, probe);
    xcb_flush(gXcb);
    bool framed = false;
    for (int i = 0; i < 250 && !framed; ++i) {
        xcb_query_tree_reply_t* tree =
            xcb_query_tree_reply(gXcb, xcb_query_tree(gXcb, probe), nullptr);
        framed = tree && tree->parent != root;
        std::free(tree);
        if (!framed) usleep(20000);
    }
    xcb_destroy_window(gXcb, probe);
    xcb_flush(gXcb);
    return framed;
}

// Runs the event loop until the condition holds and still holds once the
// window manager's answers to anything pending are in (or three seconds
// pass).
bool WaitFor(const std::function<bool()>& condition) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 3000) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        if (!condition()) continue;
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 100) QApplication::processEvents(QEventLoop::AllEvents, 10);
        if (condition()) return true;
    }
    return false;
}

bool Framed(const QWidget* w) {
    return XFrameRect(w).Width() > w->width();
}

class PlacementWmTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!gHaveWm) GTEST_SKIP() << "no Xvfb with openbox";
    }
};

TEST_F(PlacementWmTest, FixedSizeWindowFrameIsAtTheRecordAndStaysThereAcrossHideAndShow) {
    // The empty-profile position and a moved one.
    for (const PlacementRect& stored :
         {PlacementRect{0, 0, 640, 450}, PlacementRect{233, 212, 900, 900}}) {
        WindowPlacement record;
        SetPlacementRect(record, stored);
        TrackedWindow w(record, true);
        w.show();
        ASSERT_TRUE(WaitFor([&] { return Framed(&w); }))
            << XFrameRect(&w).left << "," << XFrameRect(&w).top << " " << XFrameRect(&w).Width()
            << "x" << XFrameRect(&w).Height();
        const PlacementRect want{stored.left, stored.top, stored.left + 640, stored.top + 450};
        ASSERT_TRUE(WaitFor([&] { return XFrameRect(&w) == want; }))
            << XFrameRect(&w).left << "," << XFrameRect(&w).top << " " << XFrameRect(&w).Width()
            << "x" << XFrameRect(&w).Height();
        EXPECT_EQ(GetPlacementRect(record), want);
        EXPECT_EQ(OuterRect(&w), want);

        // As around a measurement window: hidden and shown again.
        w.hide();
        QApplication::processEvents();
        w.show();
        ASSERT_TRUE(WaitFor([&] { return Framed(&w); }));
        EXPECT_TRUE(WaitFor([&] { return XFrameRect(&w) == want; }))
            << XFrameRect(&w).left << "," << XFrameRect(&w).top << " " << XFrameRect(&w).Width()
            << "x" << XFrameRect(&w).Height();
        EXPECT_EQ(GetPlacementRect(record), want);
    }
}

TEST_F(PlacementWmTest, MovedWindowRecordsItsFrameAndComesBackThere) {
    WindowPlacement record;
    SetPlacementRect(record, {40, 50, 840, 650});
    PlacementRect moved;
    {
        TrackedWindow w(record, false);
        w.show();
        ASSERT_TRUE(WaitFor([&] {
            return XFrameRect(&w) == PlacementRect{40, 50, 840, 650};
        })) << XFrameRect(&w).left
            << "," << XFrameRect(&w).top << " " << XFrameRect(&w).Width() << "x"
            << XFrameRect(&w).Height();
        // A move as the window manager makes it.
        MoveFrame(&w, 300, 120);
        ASSERT_TRUE(WaitFor([&] { return XFrameRect(&w).left == 300; }));
        moved = XFrameRect(&w);
        EXPECT_EQ(moved, (PlacementRect{300, 120, 1100, 720}));
        EXPECT_TRUE(WaitFor([&] { return GetPlacementRect(record) == moved; }));
        // The minimum is an outer one.
        w.resize(100, 100);
        ASSERT_TRUE(WaitFor([&] { return XFrameRect(&w).Width() == 640; }));
        EXPECT_EQ(XFrameRect(&w).Height(), 450);
        moved = XFrameRect(&w);
        EXPECT_TRUE(WaitFor([&] { return GetPlacementRect(record) == moved; }));
    }
    TrackedWindow again(record, false);
    again.show();
    EXPECT_TRUE(WaitFor([&] { return XFrameRect(&again) == moved; }))
        << XFrameRect(&again).left << "," << XFrameRect(&again).top << " "
        << XFrameRect(&again).Width() << "x" << XFrameRect(&again).Height();
}

TEST_F(PlacementWmTest, WindowOpenedMaximisedIsRestoredToItsRecordedFrame) {
    WindowPlacement record;
    SetPlacementRect(record, {60, 70, 860, 670});
    record.maximized = 1;
    TrackedWindow w(record, false);
    w.show();
    ASSERT_TRUE(WaitFor([&] { return w.isMaximized() && XFrameRect(&w).Width() > 1000; }));
    w.showNormal();
    EXPECT_TRUE(WaitFor([&] {
        return XFrameRect(&w) == PlacementRect{60, 70, 860, 670};
    })) << XFrameRect(&w).left
        << "," << XFrameRect(&w).top << " " << XFrameRect(&w).Width() << "x"
        << XFrameRect(&w).Height();
    EXPECT_EQ(GetPlacementRect(record), (PlacementRect{60, 70, 860, 670}));
}

}  // namespace
}  // namespace korvin

int main(int argc, char** argv) {
    using namespace korvin;
    ::testing::InitGoogleTest(&argc, argv);
    pid_t xvfb = -1;
    pid_t wm = -1;
    if (OnPath("Xvfb") && OnPath("openbox")) {
        // Xvfb picks a free display and writes its number to the pipe.
        int fds[2];
        if (pipe(fds) == 0) {
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            posix_spawn_file_actions_addclose(&actions, fds[0]);
            xvfb = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                          "1280x1024x24", "-nolisten", "tcp"},
                         &actions);
            posix_spawn_file_actions_destroy(&actions);
            close(fds[1]);
            char buf[32] = {};
            std::string display;
            ssize_t n = 0;
            while ((n = read(fds[0], buf, sizeof buf - 1)) > 0) {
                display.append(buf, static_cast<std::size_t>(n));
                if (display.find('\n') != std::string::npos) break;
            }
            close(fds[0]);
            if (xvfb > 0 && !display.empty()) {
                display = ":" + display.substr(0, display.find('\n'));
                setenv("DISPLAY", display.c_str(), 1);
                gXcb = xcb_connect(display.c_str(), nullptr);
                wm = Spawn({"openbox"}, nullptr);
            }
        }
        if (gXcb && !xcb_connection_has_error(gXcb) && wm > 0) gHaveWm = WmFramesWindows();
    }
    int rc = 0;
    {
        if (gHaveWm) setenv("QT_QPA_PLATFORM", "xcb", 1);
        QApplication app(argc, argv);
        rc = RUN_ALL_TESTS();
    }
    if (gXcb) xcb_disconnect(gXcb);
    for (pid_t pid : {wm, xvfb}) {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
    return rc;
}
