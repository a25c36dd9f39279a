// The frames the window manager gives the program's windows: an Xvfb server
// with openbox, the windows on the xcb platform, and what the window
// manager was asked for (_MOTIF_WM_HINTS) and allows (_NET_WM_ALLOWED_ACTIONS)
// read from the X server. The fixed-size main window, the About box, the
// message boxes, Choose Instrument and the access offer have no maximise
// button, and the About box's title fits its title bar. Skipped without Xvfb
// and openbox.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QMessageBox>
#include <QTimer>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/data/acq_settings.h"
#include "app/shell/app_style.h"
#include "app/ui/about_dlg.h"
#include "app/ui/access_offer.h"
#include "app/ui/choose_instrument_dlg.h"
#include "app/ui/device_watch.h"
#include "app/ui/main_dlg.h"
#include "app/ui/ui_port.h"
#include "tests/support/x_display.h"
#include "usblib/driver_port.h"

namespace korvin::ui {
namespace {

test::XDisplay* gX = nullptr;
bool gHaveWm = false;

std::vector<std::uint32_t> Property(const QWidget* w, const char* name) {
    return gX->Property32(w, name);
}

bool Allows(const std::vector<std::uint32_t>& actions, const char* action) {
    const xcb_atom_t atom = gX->Atom(action);
    for (std::uint32_t a : actions) {
        if (a == atom) return true;
    }
    return false;
}

bool WaitFor(const std::function<bool()>& condition) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 5000) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        if (condition()) return true;
    }
    return false;
}

constexpr std::uint32_t kMwmFunctions = 1, kMwmDecorations = 2;
constexpr std::uint32_t kMwmAll = 1, kMwmFuncMinimize = 8, kMwmFuncMaximize = 16,
                        kMwmDecorMinimize = 32, kMwmDecorMaximize = 64;

// What the window asked for and what the window manager allows it: never
// maximising (the windows have a fixed size), always closing, minimising
// where the window has a minimise button.
void ExpectButtons(const QWidget* w, bool minimise, const char* name) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(WaitFor([&] { return !Property(w, "_NET_WM_ALLOWED_ACTIONS").empty(); }));
    const std::vector<std::uint32_t> motif = Property(w, "_MOTIF_WM_HINTS");
    ASSERT_GE(motif.size(), 3u);
    ASSERT_NE(motif[0] & kMwmFunctions, 0u);
    ASSERT_NE(motif[0] & kMwmDecorations, 0u);
    EXPECT_EQ(motif[1] & (kMwmAll | kMwmFuncMaximize), 0u);
    EXPECT_EQ(motif[2] & (kMwmAll | kMwmDecorMaximize), 0u);
    EXPECT_EQ((motif[1] & kMwmFuncMinimize) != 0, minimise);
    EXPECT_EQ((motif[2] & kMwmDecorMinimize) != 0, minimise);
    const std::vector<std::uint32_t> actions = Property(w, "_NET_WM_ALLOWED_ACTIONS");
    EXPECT_FALSE(Allows(actions, "_NET_WM_ACTION_MAXIMIZE_HORZ"));
    EXPECT_FALSE(Allows(actions, "_NET_WM_ACTION_MAXIMIZE_VERT"));
    EXPECT_TRUE(Allows(actions, "_NET_WM_ACTION_CLOSE"));
    // Minimising is the window manager's own choice for a window that asks
    // for no minimise button; one that asks for it gets it.
    EXPECT_TRUE(!minimise || Allows(actions, "_NET_WM_ACTION_MINIMIZE"));
}

class WindowFramesWmTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!gHaveWm) GTEST_SKIP() << "no Xvfb with openbox";
        InitDataStores(300);
        CreateSharedFonts();
    }
};

TEST_F(WindowFramesWmTest, NoMaximiseButtonWhereTheWindowHasNone) {
    {
        CMainDlg main;
        main.show();
        ExpectButtons(&main, true, "main window");
    }
    {
        CAboutDlg about;
        about.show();
        ExpectButtons(&about, false, "About box");
    }
    for (BoxKind kind : {BoxKind::Error, BoxKind::Confirm, BoxKind::Question}) {
        bool inspected = false;
        QTimer::singleShot(0, [&] {
            ASSERT_TRUE(WaitFor([] { return QApplication::activeModalWidget() != nullptr; }));
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            ExpectButtons(box, false, "message box");
            inspected = true;
            box->done(QMessageBox::Cancel);
        });
        CurrentUiPort().ShowBox(nullptr, QStringLiteral("KORVIN"), QStringLiteral("Text"), kind);
        EXPECT_TRUE(inspected);
    }
    {
        DeviceChangeWatch watch(static_cast<const KorvinDriverPort*>(nullptr));
        ChooseInstrumentDialog choose(
            nullptr, [] { return std::vector<korvinusb::UsbDeviceEntry>{}; }, &watch);
        choose.show();
        ExpectButtons(&choose, false, "Choose Instrument");
    }
    {
        bool inspected = false;
        QTimer::singleShot(0, [&] {
            ASSERT_TRUE(WaitFor([] { return QApplication::activeModalWidget() != nullptr; }));
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            ExpectButtons(box, false, "access offer");
            inspected = true;
            box->done(QMessageBox::Cancel);
        });
        AccessOffer offer(nullptr);
        offer.Offer(QStringLiteral("1234:5678"));
        EXPECT_TRUE(inspected);
    }
}

// The title bar keeps the window icon and the buttons square, as high as the
// bar; the rest must hold the whole title, in a title font no larger than the
// application's bold one (openbox's own is smaller), whatever that font is.
TEST_F(WindowFramesWmTest, AboutBoxTitleFitsItsTitleBar) {
    const QFont before = QApplication::font();
    for (const qreal points : {before.pointSizeF(), 16.0}) {
        SCOPED_TRACE(points);
        QFont font = before;
        font.setPointSizeF(points);
        QApplication::setFont(font);
        CAboutDlg about;
        about.show();
        ASSERT_TRUE(WaitFor([&] { return gX->FrameRect(&about).width() > about.width(); }));
        const QRect frame = gX->FrameRect(&about);
        const int frameWidth = frame.width();
        const int bar = frame.height() - about.height();  // the title bar and the bottom edge
        font.setBold(true);
        const int title = QFontMetrics(font).horizontalAdvance(about.windowTitle());
        // Icon, minimise, maximise and close, should the frame show them all.
        EXPECT_GE(frameWidth - 4 * bar, title) << "frame " << frameWidth << ", bar " << bar;
    }
    QApplication::setFont(before);
}

}  // namespace
}  // namespace korvin::ui

int main(int argc, char** argv) {
    using namespace korvin;
    using namespace korvin::ui;
    ::testing::InitGoogleTest(&argc, argv);
    test::XDisplay display;
    if (display.Available()) {
        display.UseInThisProcess();
        gX = &display;
        gHaveWm = true;
    }
    int rc = 0;
    {
        QApplication app(argc, argv);
        ResetSettings(SystemColoursFromPalette());
        rc = RUN_ALL_TESTS();
    }
    return rc;
}
