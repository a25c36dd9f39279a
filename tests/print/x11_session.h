// An X server of the test's own (Xvfb) with openbox framing its windows,
// and what the X server itself says about a window: its frame rectangle,
// where its client area is, and what the screen shows (read through xcb,
// not through Qt).
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <memory>
#include <string>

#include "tests/print/test_processes.h"

struct xcb_connection_t;
class QWidget;

namespace korvin::printtest {

class X11Session {
public:
    // Starts Xvfb on a free display, sets DISPLAY, starts openbox and waits
    // until it frames windows.
    X11Session();
    ~X11Session();
    X11Session(const X11Session&) = delete;
    X11Session& operator=(const X11Session&) = delete;

    // Why there is no framed X session; empty when there is.
    const std::string& Problem() const { return problem_; }

    // The frame rectangle of a top-level widget's window: the geometry of
    // its ancestor that is a child of the root window.
    QRect FrameRect(const QWidget* window) const;
    // The top-left corner of the widget's own (client) window on the root.
    QPoint ClientOrigin(const QWidget* window) const;
    // What the screen shows in rect (root coordinates).
    QImage ScreenImage(const QRect& rect) const;

private:
    bool FramesWindows() const;

    std::unique_ptr<HelperProcess> xvfb_;
    std::unique_ptr<HelperProcess> wm_;
    xcb_connection_t* xcb_ = nullptr;
    std::string problem_;
};

}  // namespace korvin::printtest
