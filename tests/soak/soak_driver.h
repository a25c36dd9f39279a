// The soak's driver: the operator of one run of the program (see
// soak_program.h).  It acts from a zero-delay timer, one step at a time,
// settles (waits until the notices are handled and the window it opened is
// in front) and checks.  Its steps are in soak_steps.cpp.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <atomic>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "app/files/qt/data_set_files.h"
#include "tests/soak/soak_actions.h"
#include "tests/soak/soak_checks.h"
#include "tests/soak/soak_program.h"
#include "tests/support/fair_clock.h"
#include "tests/ui/recording_ui_port.h"

class QDialog;
class QWidget;

namespace korvin::ui {
class CColorButton;
class CMainDlg;
class CRealModeDlg;
class MemoryWindow;
}  // namespace korvin::ui

namespace korvin::soak {

// The window in front: the active modal window's kind.
Front FrontOf(const QWidget* front);
// The windows in a modal run (shown, or hidden under one they opened).
std::vector<QWidget*> OpenWindows();
// The program's main window, or nullptr.
ui::CMainDlg* MainWindow();

struct ScriptedFiles : CsvFileUi {
    QString path;
    int failures = 0;
    QString ChooseFile(QWidget*, const CsvFileRequest&) override { return path; }
    void ShowWriteFailure(QWidget*, const QString&, const QString&) override { ++failures; }
    void ShowRestoreFailure(QWidget*, const QString&, const QString&) override {}
};

class Driver : public QObject {
public:
    explicit Driver(const SoakPlan& plan) : plan_(plan) {
        if (plan.seed) random_.emplace(*plan.seed);
    }

    SoakOutcome Run();
    void Begin();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void Tick();
    bool NextStep(Action* step);
    void Perform(const Action& step);
    void PerformInstrument(const Action& step);
    void PerformUsb(ui::CRealModeDlg& w, const Action& step);
    void PerformMemory(ui::MemoryWindow& w, bool standard, const Action& step);
    // FILE SAVE clicked onto a normal or a full disk: the file written, the
    // save failed (as it must on a full disk), or the run failed (a normal
    // disk's save failed, or a full disk's was not reported).
    enum class SaveEnd { Written, Failed, Wrong };
    SaveEnd ClickSave(QWidget& save, const QString& path, bool full);
    void SaveReal(ui::CRealModeDlg& w, const Action& step);
    void SaveMemory(ui::MemoryWindow& w, bool standard, const Action& step);
    void RestoreMemory(ui::MemoryWindow& w, bool standard, const Action& step);
    // Checks that may take until the notices are handled: empty when they
    // all hold.
    std::string Pending();
    bool WindowsSettled() const;
    // Checks that hold at any moment (full: also the slots and the saved
    // flags, which change only by the operator's steps).
    std::string Invariants(bool full);
    void Fail(const std::string& what);
    void Exit();
    QString FilePath(const char* kind, int n) const {
        return plan_.folder + QStringLiteral("/%1-%2.csv").arg(QLatin1String(kind)).arg(n);
    }

    SoakPlan plan_;
    std::optional<RandomSteps> random_;
    std::size_t next_ = 0;
    SoakOutcome out_;
    ui::RecordingUiPort port_;
    ScriptedFiles files_;
    // The UI thread's own time: the answer and settle bounds follow the
    // machine's load.
    test::FairClock clock_;
    QTimer* timer_ = nullptr;
    bool started_ = false;
    bool exiting_ = false;
    qint64 exitingSince_ = -1;
    bool settling_ = false;
    qint64 settleUntil_ = 0;
    qint64 waitUntil_ = 0;
    qint64 lastTick_ = -1;
    qint64 lastWorkerChange_ = 0;
    std::int64_t lastWorkerNow_ = -1;
    std::optional<Front> expectFront_;
    QPointer<QWidget> exitAsked_;
    qint64 exitAskedAt_ = 0;
    std::string noticeFailure_;

    RecordCheck records_;
    SavedCheck saved_;
    ImageShape lastStd_, lastAve_;
    std::vector<sim::StdBlock> simStdBefore_;
    std::vector<sim::Summary> simAveBefore_;
    bool restoredStd_ = false, restoredAve_ = false;
    std::map<QString, int> fileRecords_;
    std::map<QString, ImageShape> fileImage_;
    std::set<QString> unknownFiles_;  // written, but with which image is not known
    std::mt19937 memoryRng_{7};

    std::atomic<std::int64_t> tickAt_{0};
    std::atomic<int> stepsTaken_{0};
    std::atomic<bool> done_{false};
};

}  // namespace korvin::soak
