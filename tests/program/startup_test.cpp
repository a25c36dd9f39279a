// The whole run in one process on the instrument simulator: start-up, the
// main window's modal loop ended by its Exit (reject), placements saved,
// the worker ended, the single-instance lock given back.
#include "app/program/startup.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QGuiApplication>
#include <QTimer>

#include "app/link/link_state.h"
#include "app/shell/profile.h"
#include "app/shell/single_instance.h"

namespace {

bool g_sawMainWindow = false;
bool g_lockHeldWhileRunning = false;
QString g_title;
// The names the desktop knows the windows by, as the run had them.
QString g_desktopFileName;
QString g_applicationName;
QString g_applicationVersion;

// Once the program's QApplication exists: close the main window as the
// operator's Exit would, a little after it came up.
void CloseMainWindowSoon() {
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [poll] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) return;
        poll->stop();
        g_sawMainWindow = true;
        g_title = dialog->windowTitle();
        g_desktopFileName = QGuiApplication::desktopFileName();
        g_applicationName = QCoreApplication::applicationName();
        g_applicationVersion = QCoreApplication::applicationVersion();
        g_lockHeldWhileRunning = QFile::exists(korvin::SingleInstance().LockPath());
        dialog->move(dialog->pos() + QPoint(7, 9));
        QTimer::singleShot(300, dialog, [dialog] { dialog->reject(); });
    });
    poll->start(20);
}
Q_COREAPP_STARTUP_FUNCTION(CloseMainWindowSoon)

TEST(StartupTest, RunsTheMainWindowAndShutsDownInOrder) {
    char name[] = "KORVIN";
    char* argv[] = {name, nullptr};
    int argc = 1;
    EXPECT_EQ(korvin::RunKorvin(argc, argv), 0);
    EXPECT_TRUE(g_sawMainWindow);
    EXPECT_EQ(g_title, QStringLiteral("KORVIN : Main"));
    EXPECT_TRUE(g_lockHeldWhileRunning);
    // The desktop entry's id (Wayland's app id), installed as that file.
    EXPECT_EQ(g_desktopFileName, QStringLiteral(KORVIN_APP_ID));
    EXPECT_TRUE(QFile::exists(QStringLiteral(KORVIN_SOURCE_DIR "/dist/" KORVIN_APP_ID ".desktop")));
    EXPECT_EQ(g_applicationName, QStringLiteral("KORVIN"));
    EXPECT_EQ(g_applicationVersion, QStringLiteral(KORVIN_VERSION));
    // The worker saw the empty slot and ended before the run returned.
    EXPECT_EQ(workerRunning.load(), 0);
    EXPECT_EQ(NotifyWindows[kSlotMain].load(), 0u);
    EXPECT_FALSE(QFile::exists(korvin::SingleInstance().LockPath()));

    // Every record was written back; the main window's with its moved
    // position and its fixed outer size.
    korvin::FlushProfile();
    for (const char* section : {"W_MAIN", "W_REAL", "W_R_GRAPH", "W_SINGLE", "W_MULTIPLE"}) {
        EXPECT_EQ(korvin::ReadProfileInt(QLatin1String(section), QStringLiteral("MAXIMIZED"), -1),
                  0)
            << section;
    }
    const QString main = QStringLiteral("W_MAIN");
    const int left = korvin::ReadProfileInt(main, QStringLiteral("LEFT"), -1);
    const int top = korvin::ReadProfileInt(main, QStringLiteral("TOP"), -1);
    EXPECT_EQ(left, 7);
    EXPECT_EQ(top, 9);
    EXPECT_EQ(korvin::ReadProfileInt(main, QStringLiteral("RIGHT"), -1) - left, 640);
    EXPECT_EQ(korvin::ReadProfileInt(main, QStringLiteral("BOTTOM"), -1) - top, 450);
}

}  // namespace
