#include "app/windows/print_window.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "app/shell/catalogue.h"
#include "app/shell/notice_router.h"
#include "app/shell/text_format.h"
#include "app/ui/ui_port.h"
#include "app/windows/print_fit.h"

namespace korvin::ui {
namespace {

// Whether the screen can be read back with the window system's frames on
// it.  The offscreen platform has no screen to read (its grab answers with
// whichever window contains the rectangle), Wayland lets no client read it.
bool ScreenCanBeRead() {
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("xcb") || platform == QLatin1String("windows");
}

// The window's outer rectangle as the screens show it; the parts on no
// screen stay white.  Null when no screen gives a picture.
QImage GrabOuterRect(const QWidget* window) {
    const QWindow* handle = window->windowHandle();
    if (!handle) return {};
    // The frame as the window system tells it now (as the placement code
    // reads it): the widget's own frame geometry may be stale.
    const QRect outer = window->geometry().marginsAdded(handle->frameMargins());
    if (outer.isEmpty()) return {};
    const qreal ratio = window->devicePixelRatioF();
    QImage image(outer.size() * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    QPainter painter(&image);
    bool grabbed = false;
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect shown = outer & screen->geometry();
        if (shown.isEmpty()) continue;
        const QPoint at = shown.topLeft() - screen->geometry().topLeft();
        const QPixmap part = screen->grabWindow(0, at.x(), at.y(), shown.width(), shown.height());
        if (part.isNull()) continue;
        painter.drawPixmap(QRect(shown.topLeft() - outer.topLeft(), shown.size()), part);
        grabbed = true;
    }
    painter.end();
    if (!grabbed) return {};
    image.setDevicePixelRatio(1.0);
    return image;
}

// The pictures waiting for the print system, and whether the spooling
// thread is at them.
struct PrintQueue {
    std::mutex mutex;
    std::condition_variable idle;
    std::deque<QImage> pictures;
    bool spooling = false;
};

PrintQueue& Queue() {
    // Never destroyed: a print system that does not answer may hold the
    // spooling thread past the end of the program.
    static PrintQueue* queue = new PrintQueue;
    return *queue;
}

// Tells the operator that a page was not printed, and why, in a box over
// the window in front.  UI thread.
void ShowPrintFailure(const QString& text) {
    CurrentUiPort().ShowBox(QApplication::activeWindow(), QString::fromLatin1(kProductName), text,
                            BoxKind::Error);
}

// Why a page was not printed.
struct PrintFailure {
    TextId text;
    QString argument;  // the printer's name, or the system's reason
};

// Has the failure told on the UI thread, through the program's notice
// router (the spooling thread shows no box itself).  The text is formatted
// there, from the catalogue as it stands then.
void PostPrintFailure(PrintFailure failure) {
    const bool posted = NoticeRouter::PostToUiThread([failure = std::move(failure)] {
        ShowPrintFailure(FormatAppText(failure.text, {failure.argument}));
    });
    // No router: the program is past its windows; standard error is all
    // that is left to tell it on.
    if (!posted) {
        std::fprintf(stderr, "KORVIN: %s\n",
                     qPrintable(FormatAppText(failure.text, {failure.argument})));
    }
}

// One document of one page on the default printer; the reason told when
// there is none or it did not take the page.  Every call here may wait for
// the print system: the printer query, the printer's page set-up and the
// hand-over of the job when the painter ends.
void PrintOnDefaultPrinter(const QImage& picture) {
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull()) {
        PostPrintFailure({TextId::MESSAGE_NO_PRINTER, QString()});
        return;
    }
    QPrinter printer(info, QPrinter::HighResolution);
    if (!PrintPicture(printer, picture) || printer.printerState() == QPrinter::Error) {
        PostPrintFailure({TextId::MESSAGE_PRINT_REFUSED, info.printerName()});
    }
}

void SpoolPictures() {
    PrintQueue& queue = Queue();
    std::unique_lock lock(queue.mutex);
    while (!queue.pictures.empty()) {
        QImage picture = std::move(queue.pictures.front());
        queue.pictures.pop_front();
        lock.unlock();
        PrintOnDefaultPrinter(picture);
        picture = QImage();
        lock.lock();
    }
    queue.spooling = false;
    queue.idle.notify_all();
}

}  // namespace

bool PrintPicture(QPrinter& printer, const QImage& picture) {
    // Qt takes the colour mode from the queue's description, and a queue
    // without a colour model is taken for greyscale.  Asked for colour, a
    // colour device prints the page as the screen shows it; a greyscale one
    // prints it grey as it would anyway.
    printer.setColorMode(QPrinter::Color);
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    const PrintSize size =
        FitToPage({picture.width(), picture.height()}, {page.width(), page.height()});
    if (size.width <= 0 || size.height <= 0) return false;
    QPainter painter;
    if (!painter.begin(&printer)) return false;
    // The painter's origin is the top-left corner of the printable area.
    painter.drawImage(QRect(0, 0, size.width, size.height), picture);
    return painter.end();
}

QImage CaptureWindowImage(QWidget* window) {
    if (!window) return {};
    QWidget* top = window->window();
    if (ScreenCanBeRead() && top->isVisible() && !top->isMinimized()) {
        QImage image = GrabOuterRect(top);
        if (!image.isNull()) return image;
    }
    return top->grab().toImage();
}

void PrintWindowImage(QWidget* window) {
    QImage picture = CaptureWindowImage(window);
    if (picture.isNull()) return;
    bool started = true;
    QString reason;
    {
        PrintQueue& queue = Queue();
        std::lock_guard lock(queue.mutex);
        queue.pictures.push_back(std::move(picture));
        if (queue.spooling) return;
        // A thread for each run of pictures: the print system's client
        // library takes the server to ask from the environment once per
        // thread.
        try {
            std::thread(SpoolPictures).detach();
            queue.spooling = true;
        } catch (const std::system_error& e) {
            queue.pictures.clear();
            started = false;
            reason = QString::fromLocal8Bit(e.code().message().c_str());
        }
    }
    // Outside the queue's lock: the box runs an event loop, in which PRINT
    // may be pressed again.
    if (!started) ShowPrintFailure(FormatAppText(TextId::MESSAGE_PRINT_NOT_STARTED, {reason}));
}

bool FinishPrinting(std::chrono::milliseconds limit) {
    PrintQueue& queue = Queue();
    std::unique_lock lock(queue.mutex);
    return queue.idle.wait_for(lock, limit, [&] { return !queue.spooling; });
}

}  // namespace korvin::ui
