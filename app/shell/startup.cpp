#include "app/shell/startup.h"

#include <QApplication>
#include <QFile>
#include <QStringList>

#include "app/link/link_state.h"
#include "app/shell/app_style.h"
#include "app/shell/notice_router.h"
#include "app/shell/placement_widget.h"
#include "app/shell/settings_import.h"
#include "app/shell/single_instance.h"
#include "app/shell/standin_main_dlg.h"

#if defined(KORVIN_HAVE_DATA) && __has_include("app/data/acq_settings.h")
#include "app/data/acq_settings.h"
#define KORVIN_USE_DATA 1
#endif
#if defined(KORVIN_HAVE_WORKER) && __has_include("app/link/comm_worker.h")
#include "app/link/comm_worker.h"
#define KORVIN_USE_WORKER 1
#endif
#if defined(KORVIN_HAVE_UI) && __has_include("app/ui/main_dlg.h")
#include "app/ui/main_dlg.h"
#define KORVIN_USE_UI 1
#endif
#if defined(KORVIN_USE_UI) && defined(KORVIN_HAVE_WINDOWS) && \
    __has_include("app/windows/mode_windows_install.h")
#include "app/windows/mode_windows_install.h"
#define KORVIN_USE_WINDOWS 1
#endif

namespace korvin {
namespace {

bool IsReadableFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly);
}

}  // namespace

QString CommandLineTail(int argc, char** argv) {
    QStringList parts;
    for (int i = 1; i < argc; ++i) parts << QString::fromLocal8Bit(argv[i]);
    return parts.join(QLatin1Char(' '));
}

void LoadRunState() {
    LoadSettings();
    LoadPlacements();
#ifdef KORVIN_USE_DATA
    InitDataStores(AppNumber(NumberId::APP_DEF_LIMIT));
#endif
    CreateSharedFonts();
}

void InstallModeWindows() {
#ifdef KORVIN_USE_WINDOWS
    InstallMeasurementWindows();
#endif
}

std::unique_ptr<QDialog> MakeMainWindow() {
#ifdef KORVIN_USE_UI
    return std::make_unique<CMainDlg>();
#else
    return std::make_unique<StandInMainDlg>();
#endif
}

int RunKorvin(int& argc, char** argv) {
    // An import run needs no display: decide on the application object from
    // the tail before Qt takes its own options out of the command line.
    QString tail = CommandLineTail(argc, argv);
    const bool importRun = !tail.isEmpty() && IsReadableFile(tail);
    std::unique_ptr<QCoreApplication> app;
    if (importRun) {
        app = std::make_unique<QCoreApplication>(argc, argv);
    } else {
        app = std::make_unique<QApplication>(argc, argv);
        tail = CommandLineTail(argc, argv);
    }

    SingleInstance instance;
    if (!instance.Acquire()) return 0;

    if (!tail.isEmpty() && ImportSettingsFile(tail)) return 0;
    // The file went away between the two looks: nothing to show it with.
    if (importRun) return 0;

    // Lives until the worker has stopped: the worker posts through it.
    NoticeRouter router;

    LoadRunState();
    InstallModeWindows();
    std::unique_ptr<QDialog> mainWindow = MakeMainWindow();

#ifdef KORVIN_USE_WORKER
    const bool workerStarted = StartCommWorker(router);
#endif

    mainWindow->exec();

    SavePlacements();
    // The main window empties its slot when it ends; make sure of it, or
    // the worker would never end.
    UnregisterNoticeWindow(kSlotMain);
#ifdef KORVIN_USE_WORKER
    if (workerStarted) JoinCommWorker();
#endif
    instance.Release();
    mainWindow.reset();
    return 0;
}

}  // namespace korvin
