#include "app/program/startup.h"

#include <QApplication>
#include <QFile>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <optional>

#include "app/data/acq_settings.h"
#include "app/link/comm_worker.h"
#include "app/link/link_state.h"
#include "app/program/display_session.h"
#include "app/program/font_warmup.h"
#include "app/program/program_info.h"
#include "app/program/signal_end.h"
#include "app/shell/app_style.h"
#include "app/shell/catalogue.h"
#include "app/shell/notice_router.h"
#include "app/shell/placement_widget.h"
#include "app/shell/profile.h"
#include "app/shell/runtime_folder.h"
#include "app/shell/settings_import.h"
#include "app/shell/single_instance.h"
#include "app/ui/app_file_ui.h"
#include "app/ui/main_dlg.h"
#include "app/ui/program_icon.h"
#include "app/ui/recording_journal.h"
#include "app/windows/install_windows.h"
#include "app/windows/print_window.h"

namespace korvin {
namespace {

// One line on standard error, for a run that cannot do what it was asked.
void SayOnStandardError(const QString& text) {
    std::fprintf(stderr, "KORVIN: %s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

}  // namespace

QString CommandLineTail(int argc, char** argv) {
    QStringList parts;
    for (int i = 1; i < argc; ++i) parts << QString::fromLocal8Bit(argv[i]);
    return parts.join(QLatin1Char(' '));
}

void LoadSettingsAndStores() {
    LoadSettings();
    LoadPlacements();
    InitDataStores(AppNumber(NumberId::APP_DEF_LIMIT));
}

void LoadRunState() {
    LoadSettingsAndStores();
    CreateSharedFonts();
}

void InstallModeWindows() {
    ui::InstallMeasurementWindows();
}

std::unique_ptr<QDialog> MakeMainWindow() {
    return std::make_unique<CMainDlg>();
}

int RunKorvin(int& argc, char** argv) {
    // --help and --version answer before anything of the run, a display
    // above all.
    if (const std::optional<int> answered = AnswerInformationOption(argc, argv)) return *answered;
    // An import run needs no display: decide on the application object from
    // the tail before Qt takes its own options out of the command line.
    ProvideRuntimeFolder();
    QString tail = CommandLineTail(argc, argv);
    const bool importRun = !tail.isEmpty() && NamesImportFile(tail);
    std::unique_ptr<QCoreApplication> app;
    // A window run needs fonts: their groundwork goes on meanwhile.
    std::optional<FontWarmUp> fonts;
    if (!importRun) fonts.emplace();
    // A window run ends on a termination signal as at Exit.
    std::optional<SignalEnd> signalEnd;
    if (importRun) {
        app = std::make_unique<QCoreApplication>(argc, argv);
    } else {
        // Named before the first window, which takes the desktop's names.
        SetProgramIdentity();
        app = OpenDisplayApplication(argc, argv);
        fonts->FillDatabase();
        QApplication::setWindowIcon(ProgramIcon());
        // The program ends with the main window's run, never because the
        // last visible window closed: the main window is hidden while a
        // measurement window is open.
        QApplication::setQuitOnLastWindowClosed(false);
        signalEnd.emplace();
        tail = CommandLineTail(argc, argv);
    }

    SingleInstance instance;
    if (!instance.Acquire()) {
        // The running copy keeps its settings; an import would be lost on
        // its exit, so none is made, and the operator is told.
        if (importRun) {
            SayOnStandardError(QStringLiteral("%1 was not imported: another copy of KORVIN is "
                                              "running; end it and import again.")
                                   .arg(tail));
            return 1;
        }
        return 0;
    }
    if (!instance.HasChannel()) {
        SayOnStandardError(
            QStringLiteral("no private runtime folder of this user's could be had for the lock "
                           "that keeps a second copy from starting; this copy runs without it."));
    }

    if (!tail.isEmpty()) {
        QString refusal;
        switch (ImportSettingsFile(tail, &refusal)) {
            case ImportResult::kImported:
                return 0;
            case ImportResult::kRefused:
                SayOnStandardError(QStringLiteral("%1 was not imported: %2.").arg(tail, refusal));
                return 1;
            case ImportResult::kNotOpened:
                // Not a file to import: the window run starts as without it.
                SayOnStandardError(
                    QStringLiteral("the argument %1 was ignored: %2.").arg(tail, refusal));
                break;
        }
    }
    // The file went away between the two looks: nothing to show it with.
    if (importRun) return 0;

    // Lives until the worker has stopped: the worker posts through it.
    NoticeRouter router;

    LoadSettingsAndStores();
    // The shared fonts are measured beside the installing; the UI thread
    // makes them from the sizes found.
    if (fonts) fonts->Measure(CurrentSharedFontRequest());
    InstallAppCsvFileUi();
    InstallModeWindows();
    const std::optional<MeasuredSharedFonts> measured = fonts ? fonts->Finish() : std::nullopt;
    if (measured) {
        CreateSharedFonts(*measured);
    } else {
        CreateSharedFonts();
    }
    // Recordings an earlier run left in its journals are recovered before
    // the main window shows; this run's are journaled until saved or deleted.
    ui::RecordingJournal journal(router);
    std::unique_ptr<QDialog> mainWindow = MakeMainWindow();
    // The journals are complete before the worker frees the blocks.
    if (signalEnd)
        signalEnd->SetMainWindow(qobject_cast<CMainDlg*>(mainWindow.get()),
                                 [&journal] { journal.Detach(); });

    // A first start on a real instrument with none chosen: the operator is
    // asked which device it is, once the main window shows.
    if (auto* main = qobject_cast<CMainDlg*>(mainWindow.get())) {
        QTimer::singleShot(0, main, &CMainDlg::OfferChoiceAtStart);
    }

    const bool workerStarted = StartCommWorker(router);
    auto shutdown = [&instance, &journal, workerStarted] {
        // Whatever ends the run, the journals are complete before the
        // worker frees the blocks; only the normal end below removes them.
        journal.Detach();
        SavePlacements();
        FlushProfile();
        // The main window empties its slot when it ends; make sure of it,
        // or the worker would never end.
        UnregisterNoticeWindow(kSlotMain);
        if (workerStarted) JoinCommWorker();
        // Pages still on their way to the print system get a few seconds;
        // one that does not answer does not keep the program from ending.
        ui::FinishPrinting(std::chrono::seconds(5));
        instance.Release();
    };
    {
        // A display lost during the run ends the process from inside the
        // loop: the same shutdown then runs on the way out.
        const CutShortRunGuard guard(shutdown);
        mainWindow->exec();
    }
    shutdown();
    // Ended by a signal: no question was asked, so the blocks not saved
    // stay in their journals for the next start.
    const int endSignal = signalEnd ? signalEnd->Signal() : 0;
    if (endSignal == 0) journal.RemoveJournals();
    mainWindow.reset();
    return endSignal == 0 ? 0 : 128 + endSignal;
}

}  // namespace korvin
