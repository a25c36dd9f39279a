// A display of a test's own: an Xvfb server on a free display number and,
// where frames matter, openbox on it, both ended with the object (or with
// the test, however it ends); and what the X server itself says about a
// window, read through xcb rather than through Qt: its frame, where its
// client area is, its properties, what the screen shows.
#pragma once

#include <xcb/xcb.h>

#include <QImage>
#include <QPoint>
#include <QRect>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/helper_process.h"

class QWidget;

namespace korvin::test {

class XDisplay {
public:
    // Starts Xvfb and, with a window manager, openbox, and waits until
    // openbox frames the windows mapped on the display.
    explicit XDisplay(bool withWindowManager = true);
    ~XDisplay();
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    // False (the test skips) when Xvfb or openbox is missing or did not
    // come up; Problem() then says why.
    bool Available() const { return problem_.empty(); }
    const std::string& Problem() const { return problem_; }
    // ":n"
    const std::string& Name() const { return name_; }
    // Points this process's windows at the display (DISPLAY, and the xcb
    // platform for Qt); call before the QApplication is made.
    void UseInThisProcess() const;
    // Ends the server now, as a display that goes away under its clients.
    void EndServer();

    xcb_connection_t* Connection() const { return xcb_; }
    xcb_window_t Root() const;
    xcb_atom_t Atom(const char* name) const;
    // A 32-bit property of a top-level widget's window; empty when unset.
    std::vector<std::uint32_t> Property32(const QWidget* window, const char* name) const;
    // The frame rectangle of a top-level widget's window: the geometry of
    // its ancestor that is a child of the root window.
    QRect FrameRect(const QWidget* window) const;
    // The top-left corner of the widget's own (client) window on the root.
    QPoint ClientOrigin(const QWidget* window) const;
    // The top-left corner of a mapped window with this title (any client's)
    // on the root; nullopt while there is none.
    std::optional<QPoint> ClientOrigin(const std::string& title) const;
    // What the screen shows in rect (root coordinates).
    QImage ScreenImage(const QRect& rect) const;
    // Asks the window manager to move a window's frame to (x, y), as a
    // pager or the operator's drag does.
    void MoveFrame(const QWidget* window, int x, int y) const;
    // Waits until a window with this title is mapped (any client's).
    bool WaitForWindow(const std::string& title, int timeoutMs) const;

private:
    bool FramesWindows() const;

    std::unique_ptr<HelperProcess> xvfb_;
    std::unique_ptr<HelperProcess> wm_;
    xcb_connection_t* xcb_ = nullptr;
    std::string name_;
    std::string problem_;
};

}  // namespace korvin::test
