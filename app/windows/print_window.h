// Printing a picture of a window on the system's default printer, one page,
// with no dialog.
#pragma once

#include <QImage>
#include <chrono>

class QPrinter;
class QWidget;

namespace korvin::ui {

// The PRINT command of the measurement windows.  The window's picture
// (CaptureWindowImage) is taken now and printed as one document of one page
// on the default printer, scaled to fit the page's printable area with its
// aspect ratio kept (FitToPage).  Returns at once: the print system is
// asked for the printer and given the page on a thread of its own, so one
// that does not answer never holds the window up.  A page that is not
// printed is told in a message box (titled "KORVIN", stop icon) over the
// window in front: no default printer (MESSAGE NO_PRINTER), a printer that
// did not take the job (PRINT_REFUSED, with its name), no thread for the
// print system (PRINT_NOT_STARTED).  The thread hands the box to the UI
// thread through the running NoticeRouter; with none, it goes to standard
// error.
void PrintWindowImage(QWidget* window);

// Prints picture as one page on printer, fitted to its printable area
// (FitToPage), in colour: a queue that describes no colour would otherwise
// get a greyscale page, although the device may well print colour.  False
// when nothing was printed (an empty picture or page, a painter that did
// not start).
bool PrintPicture(QPrinter& printer, const QImage& picture);

// The window as the screen shows it now, frame and title bar included: the
// window manager's frame rectangle read back from the screen where the
// window system shows frames (X11, Windows), parts of it off the screen
// white.  Elsewhere (offscreen, Wayland), and for a window not on the
// screen, the window's own image.  Null for no window.
QImage CaptureWindowImage(QWidget* window);

// Waits up to limit until every picture asked for so far has been handed
// to the print system (or failed); true when none is left.  A failure's
// box is posted by then, shown when the UI thread next handles its events.  The program calls it
// before it ends.
bool FinishPrinting(std::chrono::milliseconds limit);

}  // namespace korvin::ui
