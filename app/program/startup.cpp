#include "app/program/startup.h"

#include <QApplication>
#include <QFile>
#include <QStringList>
#include <chrono>
#include <optional>

#include "app/data/acq_settings.h"
#include "app/link/comm_worker.h"
#include "app/link/link_state.h"
#include "app/program/font_warmup.h"
#include "app/shell/app_style.h"
#include "app/shell/catalogue.h"
#include "app/shell/notice_router.h"
#include "app/shell/placement_widget.h"
#include "app/shell/settings_import.h"
#include "app/shell/single_instance.h"
#include "app/ui/app_file_ui.h"
#include "app/ui/main_dlg.h"
#include "app/ui/program_icon.h"
#include "app/windows/install_windows.h"
#include "app/windows/print_window.h"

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
    InitDataStores(AppNumber(NumberId::APP_DEF_LIMIT));
    CreateSharedFonts();
}

void InstallModeWindows() {
    ui::InstallMeasurementWindows();
}

std::unique_ptr<QDialog> MakeMainWindow() {
    return std::make_unique<CMainDlg>();
}

int RunKorvin(int& argc, char** argv) {
    // An import run needs no display: decide on the application object from
    // the tail before Qt takes its own options out of the command line.
    QString tail = CommandLineTail(argc, argv);
    const bool importRun = !tail.isEmpty() && IsReadableFile(tail);
    std::unique_ptr<QCoreApplication> app;
    // A window run needs fonts: their groundwork goes on meanwhile.
    std::optional<FontWarmUp> fonts;
    if (!importRun) fonts.emplace();
    if (importRun) {
        app = std::make_unique<QCoreApplication>(argc, argv);
    } else {
        app = std::make_unique<QApplication>(argc, argv);
        // The profile is not read yet: the families the catalogue names by
        // default, which are the ones used unless a site changed them.
        fonts->Resolve({AppText(TextId::APP_CAP_FONT_NAME), AppText(TextId::APP_NUM_FONT_NAME)});
        QApplication::setWindowIcon(ProgramIcon());
        // The program ends with the main window's run, never because the
        // last visible window closed: the main window is hidden while a
        // measurement window is open.
        QApplication::setQuitOnLastWindowClosed(false);
        tail = CommandLineTail(argc, argv);
    }

    SingleInstance instance;
    if (!instance.Acquire()) return 0;

    if (!tail.isEmpty() && ImportSettingsFile(tail)) return 0;
    // The file went away between the two looks: nothing to show it with.
    if (importRun) return 0;

    // Lives until the worker has stopped: the worker posts through it.
    NoticeRouter router;

    if (fonts) fonts->Finish();
    LoadRunState();
    InstallAppCsvFileUi();
    InstallModeWindows();
    std::unique_ptr<QDialog> mainWindow = MakeMainWindow();

    const bool workerStarted = StartCommWorker(router);

    mainWindow->exec();

    SavePlacements();
    // The main window empties its slot when it ends; make sure of it, or
    // the worker would never end.
    UnregisterNoticeWindow(kSlotMain);
    if (workerStarted) JoinCommWorker();
    // Pages still on their way to the print system get a few seconds; one
    // that does not answer does not keep the program from ending.
    ui::FinishPrinting(std::chrono::seconds(5));
    instance.Release();
    mainWindow.reset();
    return 0;
}

}  // namespace korvin
