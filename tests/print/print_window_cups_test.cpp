// Window printing on a real print system: a CUPS scheduler of the test's own
// (tests/print/test_scheduler.h) with a PDF queue as the default
// destination.  Each window is one row: opened, its PRINT button pressed,
// the job followed to its end and the PDF read back: one page, the
// window's picture fitted to the printable area touching two opposite
// edges, with the aspect ratio of what the screen showed, and showing the
// window.  Without a default destination PRINT prints nothing and says so
// in a box; a print system that does not answer never holds the window up.
//
// Offscreen the picture is the window's own image.  With --x11 the same
// rows (and the capture of a window partly off the screen) run on an Xvfb
// server of the test's own under openbox, where the picture is the window
// manager's frame with the window in it, as the X server shows it.
// Skipped only where the scheduler (or, with --x11, the framed X session)
// cannot start.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "app/data/acq_settings.h"
#include "app/link/link_state.h"
#include "app/shell/app_style.h"
#include "app/shell/catalogue.h"
#include "app/shell/notice_router.h"
#include "app/shell/placement.h"
#include "app/shell/settings.h"
#include "app/windows/ave_memory_dlg.h"
#include "app/windows/print_window.h"
#include "app/windows/real_graph_dlg.h"
#include "app/windows/real_mode_dlg.h"
#include "app/windows/std_memory_dlg.h"
#include "tests/print/printed_page.h"
#include "tests/print/shape_window.h"
#include "tests/print/test_scheduler.h"
#include "tests/ui/recording_ui_port.h"
#ifdef KORVIN_PRINT_X11
#include "tests/support/x_display.h"
#endif

namespace korvin::test {
class XDisplay;
}

namespace korvin::ui {
namespace {

using namespace std::chrono_literals;
using printtest::ColourDistance;
using printtest::TestScheduler;

// Set by main for the --x11 run.
bool gX11Run = false;
test::XDisplay* gX11 = nullptr;
std::string gX11Problem;

// One window as the print test sees it.  The rows for the measurement
// windows are added beside the test windows below.
struct WindowRow {
    const char* name;
    // Makes the window, ready to be shown.
    std::function<std::unique_ptr<QWidget>()> open;
    // Presses the window's PRINT button.
    std::function<void(QWidget*)> pressPrint;
    // Pixels of the window's layout known beforehand, for its size now
    // (may be left empty: the page is compared with the screen anyway).
    std::function<std::vector<KnownPixel>(const QWidget*)> knownPixels;
};

void PrintTo(const WindowRow& row, std::ostream* out) {
    *out << row.name;
}

// Presses the child button labelled as the PRINT buttons are.
void ClickPrintButton(QWidget* window) {
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        if (button->text() == QStringLiteral("&Print")) {
            button->click();
            return;
        }
    }
    ADD_FAILURE() << "the window has no PRINT button";
}

std::vector<WindowRow> WindowRows() {
    return {
        {"WideLowTestWindow",
         [] { return std::make_unique<ShapeWindow>(kSlotStdMemory, QSize(1200, 460)); },
         ClickPrintButton, ShapeWindow::Fields},
        {"TallNarrowTestWindow",
         [] { return std::make_unique<ShapeWindow>(kSlotAveMemory, QSize(640, 1000)); },
         ClickPrintButton, ShapeWindow::Fields},
        {"StandardMemoryWindow", [] { return std::make_unique<CSingleModeDlg>(); },
         ClickPrintButton, nullptr},
        {"AverageMemoryWindow", [] { return std::make_unique<CMultiModeDlg>(); }, ClickPrintButton,
         nullptr},
    };
}

std::unique_ptr<QWidget> OpenWideTestWindow() {
    return WindowRows().front().open();
}

// Runs the event loop for a while.
void Spin(std::chrono::milliseconds span) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < span.count()) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

// Shows the window and waits until the screen shows it as it will stay:
// exposed, painted, and under the window manager framed with a frame that
// no longer moves or changes size.
bool ShowAndSettle(QWidget* window) {
    window->show();
    // The limits are watchdogs for a window that never shows, not measures
    // of speed.
    if (!QTest::qWaitForWindowExposed(window, 30000)) return false;
    if (!gX11) {
        Spin(100ms);
        return true;
    }
    QRect last;
    QElapsedTimer timer;
    timer.start();
    QElapsedTimer still;
    still.start();
    while (timer.elapsed() < 30000) {
        Spin(20ms);
        const QRect now = gX11->FrameRect(window);
        if (now != last || now.width() <= window->width()) {
            last = now;
            still.restart();
        } else if (still.elapsed() > 400) {
            return true;
        }
    }
    return false;
}

// Collects what Qt and the program write to the message log meanwhile
// (from any thread).
class MessageCatcher {
public:
    MessageCatcher() { previous_ = qInstallMessageHandler(&Catch); }
    ~MessageCatcher() { qInstallMessageHandler(previous_); }
    static std::vector<std::string> Messages() {
        std::lock_guard lock(mutex_);
        return messages_;
    }

private:
    static void Catch(QtMsgType, const QMessageLogContext&, const QString& text) {
        std::lock_guard lock(mutex_);
        messages_.push_back(text.toStdString());
    }
    static inline std::mutex mutex_;
    static inline std::vector<std::string> messages_;
    QtMessageHandler previous_ = nullptr;
};

std::vector<QWidget*> VisibleTopLevels() {
    std::vector<QWidget*> shown;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible()) shown.push_back(w);
    }
    return shown;
}

// ---------------------------------------------------------------------------
// The printed page of each window.

class PrintedPageTest : public ::testing::TestWithParam<WindowRow> {
protected:
    static constexpr char kQueue[] = "korvin-pdf";

    static void SetUpTestSuite() {
        scheduler_ = new TestScheduler;
        if (!scheduler_->Running()) return;
        queueProblem_ = scheduler_->AddPdfQueue(kQueue);
        if (queueProblem_.empty()) queueProblem_ = scheduler_->MakeDefault(kQueue);
    }
    static void TearDownTestSuite() {
        delete scheduler_;
        scheduler_ = nullptr;
    }

    void SetUp() override {
        if (gX11Run && !gX11) GTEST_SKIP() << "no framed X session: " << gX11Problem;
        if (!scheduler_->Running()) GTEST_SKIP() << "no CUPS scheduler: " << scheduler_->Problem();
        ASSERT_EQ(queueProblem_, "");
        scheduler_->Use();
        ResetPlacements();
    }
    void TearDown() override { EXPECT_TRUE(FinishPrinting(30s)); }

    // Waits until the queue has done `jobs` jobs in all and has none left.
    static bool WaitForJobs(int jobs) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 60000) {
            if (scheduler_->JobCount("completed", kQueue) >= jobs &&
                scheduler_->JobCount("not-completed", kQueue) == 0) {
                return true;
            }
            Spin(100ms);
        }
        return false;
    }

    static inline TestScheduler* scheduler_ = nullptr;
    static inline std::string queueProblem_;
};

TEST_P(PrintedPageTest, OnePageWithTheWindowFittedToThePrintableArea) {
    const WindowRow& row = GetParam();
    std::unique_ptr<QWidget> window = row.open();
    ASSERT_TRUE(ShowAndSettle(window.get()));

    // What the screen shows, as the test reads it, and where the client
    // area is in it.
    QImage shown;
    QPoint clientAt;
    if (gX11) {
        const QRect frame = gX11->FrameRect(window.get());
        ASSERT_GT(frame.height(), window->height()) << "the window manager framed no title bar";
        shown = gX11->ScreenImage(frame);
        clientAt = gX11->ClientOrigin(window.get()) - frame.topLeft();
    } else {
        shown = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    ASSERT_FALSE(shown.isNull());
    const std::vector<KnownPixel> known =
        row.knownPixels ? row.knownPixels(window.get()) : std::vector<KnownPixel>();

    const std::string output = scheduler_->OutputOf(kQueue);
    std::filesystem::remove(output);
    const int jobsBefore = scheduler_->JobCount("all", kQueue);
    ASSERT_GE(jobsBefore, 0);

    row.pressPrint(window.get());
    ASSERT_TRUE(FinishPrinting(60s)) << "the page was not handed to the scheduler";
    ASSERT_TRUE(WaitForJobs(jobsBefore + 1)) << scheduler_->LogTail();
    EXPECT_EQ(scheduler_->JobCount("all", kQueue), jobsBefore + 1) << "one document";

    const printtest::PrintedPdf pdf = printtest::ReadPrintedPdf(output);
    ASSERT_EQ(pdf.problem, "") << scheduler_->LogTail();
    EXPECT_EQ(pdf.pages, 1);

    const auto area = printtest::DriverPaperArea(scheduler_->DriverOf(kQueue), "A4");
    ASSERT_TRUE(area.has_value());
    const double k = printtest::kPixelsPerPoint;
    const QImage& page = pdf.firstPage;
    EXPECT_NEAR(page.width(), area->paper.width() * k, 2.0);
    EXPECT_NEAR(page.height(), area->paper.height() * k, 2.0);
    const QRectF printable(area->printable.topLeft() * k, area->printable.size() * k);

    // The picture: at the printable area's top-left corner, on it, touching
    // its left and right edges when it is wider than the area's shape,
    // else its top and bottom, with the shape of what the screen showed.
    const QRect ink = printtest::InkBox(page);
    ASSERT_FALSE(ink.isEmpty()) << "blank page";
    const double shownAspect = double(shown.width()) / shown.height();
    const double pageAspect = printable.width() / printable.height();
    constexpr double kEdge = 2.5;  // raster pixels
    // A window whose outer pixels are white (a measurement window offscreen,
    // without a frame: its list areas reach its edges) leaves white margins
    // of its own inside the picture; then the ink lies inside the picture
    // the fit rule gives, which stands for the picture.
    const bool whiteEdges = !gX11 && !row.knownPixels;
    QRectF printed(ink.left(), ink.top(), ink.width(), ink.height());
    if (whiteEdges) {
        const double fit =
            std::min(printable.width() / shown.width(), printable.height() / shown.height());
        const QRectF picture(printable.topLeft(),
                             QSizeF(shown.width() * fit, shown.height() * fit));
        EXPECT_TRUE(picture.adjusted(-kEdge, -kEdge, kEdge, kEdge).contains(printed))
            << "ink outside the fitted picture";
        printed = picture;
    }
    EXPECT_NEAR(printed.left(), printable.left(), kEdge);
    EXPECT_NEAR(printed.top(), printable.top(), kEdge);
    EXPECT_LE(printed.right(), printable.right() + kEdge);
    EXPECT_LE(printed.bottom(), printable.bottom() + kEdge);
    if (shownAspect >= pageAspect) {
        EXPECT_NEAR(printed.right(), printable.right(), kEdge) << "left and right edges";
    } else {
        EXPECT_NEAR(printed.bottom(), printable.bottom(), kEdge) << "top and bottom edges";
    }
    EXPECT_NEAR((printed.width() / printed.height()) / shownAspect, 1.0, 0.01)
        << "printed " << printed.width() << " x " << printed.height() << ", shown " << shown.width()
        << " x " << shown.height();

    // The window on the page: where the screen shows an even colour, the
    // page shows it too, title bar and frame included; and the layout's
    // known pixels are where they belong.
    const double scale = printed.width() / shown.width();
    const auto onPage = [&](QPoint p) {
        return QPoint(int(printed.left() + (p.x() + 0.5) * scale),
                      int(printed.top() + (p.y() + 0.5) * scale));
    };
    constexpr int kColour = 48;  // the driver's image compression and scaling
    int compared = 0;
    for (int gy = 1; gy < 16; ++gy) {
        for (int gx = 1; gx < 16; ++gx) {
            const QPoint p(shown.width() * gx / 16, shown.height() * gy / 16);
            if (!printtest::Uniform(shown, p, 5, 6)) continue;
            ++compared;
            const QRgb want = shown.pixel(p);
            const QRgb got = page.pixel(onPage(p));
            EXPECT_LE(ColourDistance(got, want), kColour)
                << "at " << p.x() << "," << p.y() << " the screen shows #" << std::hex << want
                << ", the page #" << got;
        }
    }
    EXPECT_GE(compared, 40) << "too few even places to compare";
    if (gX11) {
        // The title bar is on the page above the client area.
        int titleCompared = 0;
        for (int x = shown.width() / 8; x < shown.width(); x += shown.width() / 8) {
            for (int y = 1; y < clientAt.y(); ++y) {
                const QPoint p(x, y);
                if (!printtest::Uniform(shown, p, 2, 6)) continue;
                ++titleCompared;
                EXPECT_LE(ColourDistance(page.pixel(onPage(p)), shown.pixel(p)), kColour)
                    << "title bar at " << x << "," << y;
                break;
            }
        }
        EXPECT_GE(titleCompared, 3) << "too few even places in the title bar";
    }
    for (const KnownPixel& px : known) {
        const QRgb got = page.pixel(onPage(clientAt + px.client));
        EXPECT_LE(ColourDistance(got, px.colour), kColour)
            << "client " << px.client.x() << "," << px.client.y() << ": want #" << std::hex
            << px.colour << ", the page #" << got;
    }
}

INSTANTIATE_TEST_SUITE_P(Windows, PrintedPageTest, ::testing::ValuesIn(WindowRows()),
                         [](const ::testing::TestParamInfo<WindowRow>& row) {
                             return std::string(row.param.name);
                         });

// ---------------------------------------------------------------------------
// The picture of a window that lies partly off the screen: the whole frame
// rectangle, with what the screen shows where it is on the screen and
// white beyond.  (Offscreen there is no screen to read.)

TEST(PrintCaptureTest, WindowPartlyOffTheScreenShowsTheScreenAndWhiteBeyond) {
    if (!gX11) GTEST_SKIP() << "needs the framed X session (--x11)";
    ResetPlacements();
    SetPlacementRect(PlacementRecord(kSlotStdMemory), {900, 200, 1540, 650});
    std::unique_ptr<QWidget> window = OpenWideTestWindow();
    ASSERT_TRUE(ShowAndSettle(window.get()));
    const QRect frame = gX11->FrameRect(window.get());
    const QRect screen = window->screen()->geometry();
    ASSERT_GT(frame.right(), screen.right()) << "the window manager kept the window on the screen";
    const QRect onScreen = frame & screen;
    const QImage shown = gX11->ScreenImage(onScreen);
    ASSERT_FALSE(shown.isNull());

    const QImage picture = CaptureWindowImage(window.get()).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(picture.size(), frame.size());
    int compared = 0;
    for (int y = 0; y < picture.height(); y += 7) {
        for (int x = 0; x < picture.width(); x += 7) {
            const QPoint p(x, y);
            const QPoint onRoot = frame.topLeft() + p;
            if (!onScreen.contains(onRoot)) {
                ASSERT_EQ(picture.pixel(p), qRgb(255, 255, 255)) << "off the screen at " << x;
                continue;
            }
            ++compared;
            ASSERT_EQ(picture.pixel(p), shown.pixel(onRoot - onScreen.topLeft()))
                << "at " << x << "," << y;
        }
    }
    EXPECT_GT(compared, 1000);
}

// ---------------------------------------------------------------------------
// Nothing printed: a scheduler without queues, one whose only queue is not
// the default, and a default queue whose job cannot be made (the print
// client's spool file has no folder to go to).  The operator is told why
// in one error box titled with the product name, on the UI thread.

// The boxes shown once every page asked for has ended and the UI thread
// has handled what the print path posted to it.
std::vector<RecordingUiPort::Box> BoxesAfterPrinting(RecordingUiPort& port) {
    EXPECT_TRUE(FinishPrinting(30s)) << "the page is still on its way";
    QCoreApplication::sendPostedEvents();
    QApplication::processEvents();
    return port.boxes;
}

// Sets TMPDIR for its life (unset: left as it is).
class ScopedTmpDir {
public:
    explicit ScopedTmpDir(const char* folder) {
        if (!folder) return;
        if (const char* was = std::getenv("TMPDIR")) was_ = was;
        setenv("TMPDIR", folder, 1);
        set_ = true;
    }
    ~ScopedTmpDir() {
        if (!set_) return;
        if (was_.empty()) {
            unsetenv("TMPDIR");
        } else {
            setenv("TMPDIR", was_.c_str(), 1);
        }
    }
    ScopedTmpDir(const ScopedTmpDir&) = delete;
    ScopedTmpDir& operator=(const ScopedTmpDir&) = delete;

private:
    std::string was_;
    bool set_ = false;
};

TEST(PrintFailureTest, PrintSaysWhyNothingWasPrinted) {
    const std::string noPrinter =
        "Nothing was printed: no printer is set up (the system names no default printer). Set "
        "one up as the default printer, then print again.";
    const std::string refused =
        "Nothing was printed: the printer korvin-pdf refused the job. Check that it is switched "
        "on, connected and takes jobs, then print again.";
    struct Row {
        const char* name;
        bool addQueue;        // the queue is added before the row (not the default)
        bool makeDefault;     // the queue is made the default before the row
        const char* profile;  // the profile's own NO_PRINTER text, or nullptr
        const char* tmpDir;   // TMPDIR during the row, or nullptr
        std::string text;     // the box's text
        bool logged;          // Qt logs a warning of its own
    };
    // In order, on one scheduler.
    // clang-format off
    const Row rows[] = {
        {"no queue",                  false, false, nullptr, nullptr, noPrinter, false},
        {"a queue, none the default", true,  false, nullptr, nullptr, noPrinter, false},
        {"the profile's text",        false, false, "Kein Drucker eingerichtet.", nullptr,
         "Kein Drucker eingerichtet.", false},
        {"the job cannot be made",    false, true,  nullptr, "/nonexistent/korvin-tmp", refused,
         true},
    };
    // clang-format on
    TestScheduler scheduler;
    if (!scheduler.Running()) GTEST_SKIP() << "no CUPS scheduler: " << scheduler.Problem();
    bool queued = false;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.addQueue) {
            EXPECT_EQ(scheduler.AddPdfQueue("korvin-pdf"), "");
            queued = true;
        }
        if (row.makeDefault) {
            EXPECT_EQ(scheduler.MakeDefault("korvin-pdf"), "");
        }
        scheduler.Use();
        ResetPlacements();
        ResetTexts();
        if (row.profile) SetAppText(TextId::MESSAGE_NO_PRINTER, QString::fromUtf8(row.profile));

        RecordingUiPort port;
        ScopedUiPort scoped(port);
        std::unique_ptr<QWidget> window = OpenWideTestWindow();
        EXPECT_TRUE(ShowAndSettle(window.get()));
        const std::vector<QWidget*> before = VisibleTopLevels();
        std::vector<RecordingUiPort::Box> boxes;
        {
            MessageCatcher catcher;
            const ScopedTmpDir tmp(row.tmpDir);
            ClickPrintButton(window.get());
            // PRINT itself shows nothing: the box comes from the print
            // thread by way of the UI thread's event queue.
            EXPECT_TRUE(port.boxes.empty()) << "a box shown inside PRINT";
            boxes = BoxesAfterPrinting(port);
            if (!row.logged) {
                EXPECT_EQ(MessageCatcher::Messages(), std::vector<std::string>());
            }
        }
        // The box is the program's own, through the UI port: no other
        // window comes up.
        EXPECT_EQ(VisibleTopLevels(), before) << "a window came up";
        EXPECT_EQ(boxes.size(), 1u);
        for (const RecordingUiPort::Box& box : boxes) {
            EXPECT_EQ(box.title, QStringLiteral("KORVIN"));
            EXPECT_EQ(box.kind, BoxKind::Error);
            EXPECT_EQ(box.text.toStdString(), row.text);
        }
        if (queued) {
            EXPECT_EQ(scheduler.JobCount("all", "korvin-pdf"), 0);
            EXPECT_FALSE(std::filesystem::exists(scheduler.OutputOf("korvin-pdf")));
        }
    }
    ResetTexts();
}

// ---------------------------------------------------------------------------
// A print system that takes the connection and never answers.

// A Unix socket that is listened on and never read: a client's connection
// is taken and its request waits for an answer that does not come.  After
// a minute and a half it goes away by itself, so that a PRINT that waits
// for it ends and fails the test rather than hanging it.
class SilentServer {
public:
    SilentServer() {
        path_ = dir_.path().toStdString() + "/silent.sock";
        fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path_.c_str());
        if (bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            listen(fd_, 16) != 0) {
            Close();
            return;
        }
        watchdog_ = std::thread([this] {
            std::unique_lock lock(mutex_);
            closed_.wait_for(lock, 90s, [this] { return fd_ < 0; });
            CloseLocked();
        });
    }
    ~SilentServer() {
        Close();
        if (watchdog_.joinable()) watchdog_.join();
    }
    bool Listening() const {
        std::lock_guard lock(mutex_);
        return fd_ >= 0;
    }
    const std::string& Path() const { return path_; }
    // Drops the waiting connections and goes away.
    void Close() {
        std::lock_guard lock(mutex_);
        CloseLocked();
    }

private:
    void CloseLocked() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
        unlink(path_.c_str());
        closed_.notify_all();
    }

    QTemporaryDir dir_;
    std::string path_;
    mutable std::mutex mutex_;
    std::condition_variable closed_;
    std::thread watchdog_;
    int fd_ = -1;
};

// Counts the paints of a window.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return QObject::eventFilter(watched, e);
    }
};

// Whether the event loop runs now: a timer started here fires, and an
// update asked for paints the window (each waited for under a watchdog,
// not timed).
bool LoopRunsWhilePrinting(QWidget* window) {
    bool fired = false;
    QTimer::singleShot(20ms, window, [&] { fired = true; });
    PaintCounter counter;
    window->installEventFilter(&counter);
    window->update();
    const bool ran = QTest::qWaitFor([&] { return fired && counter.paints > 0; }, 60000);
    window->removeEventFilter(&counter);
    return ran;
}

TEST(PrintUnansweredTest, WindowKeepsRunningWhileThePrintSystemDoesNotAnswer) {
    SilentServer server;
    ASSERT_TRUE(server.Listening());
    setenv("CUPS_SERVER", server.Path().c_str(), 1);
    unsetenv("LPDEST");
    unsetenv("PRINTER");
    ResetPlacements();

    RecordingUiPort port;
    ScopedUiPort scoped(port);
    std::unique_ptr<QWidget> window = OpenWideTestWindow();
    ASSERT_TRUE(ShowAndSettle(window.get()));

    // PRINT returns while its page still waits for the print system, which
    // never answers until it goes away.
    ClickPrintButton(window.get());
    EXPECT_FALSE(FinishPrinting(0ms)) << "PRINT waited for the print system";
    // The event loop runs while the page waits: a timer started now fires,
    // and the window paints what it is asked to, both before the page is
    // given up.
    EXPECT_TRUE(LoopRunsWhilePrinting(window.get())) << "the event loop stood still";
    EXPECT_FALSE(FinishPrinting(0ms)) << "the page no longer waits for the print system";

    // A second PRINT while the first page waits does not wait either.
    ClickPrintButton(window.get());
    EXPECT_FALSE(FinishPrinting(0ms)) << "the second PRINT waited for the print system";
    EXPECT_TRUE(LoopRunsWhilePrinting(window.get()));
    EXPECT_FALSE(FinishPrinting(0ms));
    EXPECT_TRUE(port.log.empty());

    // Once the print system goes away the waiting pages are given up, each
    // with its box: no printer could be had.
    server.Close();
    const std::vector<RecordingUiPort::Box> boxes = BoxesAfterPrinting(port);
    EXPECT_EQ(boxes.size(), 2u);
    for (const RecordingUiPort::Box& box : boxes) {
        EXPECT_EQ(box.text, AppText(TextId::MESSAGE_NO_PRINTER));
    }
}

}  // namespace
}  // namespace korvin::ui

int main(int argc, char** argv) {
    using namespace korvin;
    ::testing::InitGoogleTest(&argc, argv);
#ifdef KORVIN_PRINT_X11
    std::unique_ptr<test::XDisplay> session;
#endif
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--x11") == 0) ui::gX11Run = true;
    }
    if (ui::gX11Run) {
#ifdef KORVIN_PRINT_X11
        session = std::make_unique<test::XDisplay>();
        if (session->Available()) {
            session->UseInThisProcess();
            ui::gX11 = session.get();
        } else {
            ui::gX11Problem = session->Problem();
        }
#else
        ui::gX11Problem = "built without xcb";
#endif
    }
    int rc = 0;
    {
        QApplication app(argc, argv);
        // As the program has it when a measurement window opens.
        ResetSettings(SystemColoursFromPalette());
        InitDataStores(AppNumber(NumberId::APP_DEF_LIMIT));
        CreateSharedFonts();
        NoticeRouter router;
        rc = RUN_ALL_TESTS();
    }
    return rc;
}
