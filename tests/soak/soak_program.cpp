#include "tests/soak/soak_program.h"

#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "app/data/real_store.h"
#include "app/data/store_lock.h"
#include "app/link/link_state.h"
#include "app/program/startup.h"
#include "app/shell/notice_router.h"
#include "app/ui/about_dlg.h"
#include "app/ui/main_dlg.h"
#include "app/windows/ave_memory_dlg.h"
#include "app/windows/real_graph_dlg.h"
#include "app/windows/real_mode_dlg.h"
#include "app/windows/std_memory_dlg.h"
#include "sim/korvin_sim.h"
#include "tests/soak/soak_driver.h"

namespace korvin::soak {

using namespace korvin::ui;

namespace {

// How long a window may take to answer (KORVIN_SOAK_ANSWER_MS: the test
// command, which runs the seeds side by side on a busy machine, allows more
// than a quiet machine's second).  The other waits follow it: on a loaded
// machine the worker's post and the window's handling of it are late by
// the same stalls.
qint64 AnswerMs() {
    static const qint64 ms = [] {
        const char* given = std::getenv("KORVIN_SOAK_ANSWER_MS");
        const long long v = given != nullptr ? std::atoll(given) : 0;
        return v > 0 ? static_cast<qint64>(v) : qint64{1000};
    }();
    return ms;
}
// The link and the windows settle after a step; a window opens.
qint64 SettleMs() {
    return AnswerMs();
}
qint64 OpenMs() {
    return 2 * AnswerMs();
}
// The worker wakes at least once a second.
qint64 WorkerQuietMs() {
    return 3 * AnswerMs();
}
// Runs and downloads ended and every window closed at the end.
qint64 ExitMs() {
    return 20 * AnswerMs();
}
// No timer tick for this long: the UI thread hangs; the run is ended.
constexpr std::int64_t kHangMs = 30000;

Driver* g_driver = nullptr;

// The offscreen platform says on every window shown that it cannot pass on
// size hints: not worth thousands of lines.
void QuietMessages(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (text.contains(QLatin1String("propagateSizeHints"))) return;
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
}

std::int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void StartDriver() {
    if (g_driver) g_driver->Begin();
}
Q_COREAPP_STARTUP_FUNCTION(StartDriver)

}  // namespace

void Driver::Begin() {
    clock_.start();
    timer_ = new QTimer(qApp);
    // One tick a millisecond: no busy loop, and fast enough that a step
    // costs little more than what the program does for it.
    timer_->setTimerType(Qt::PreciseTimer);
    timer_->setInterval(1);
    QObject::connect(timer_, &QTimer::timeout, this, [this] { Tick(); });
    timer_->start();
    qApp->installEventFilter(this);
}

bool Driver::eventFilter(QObject* watched, QEvent* e) {
    // Only what reaches a window: the router's own queue carries the
    // worker's events, which the router takes from the queue first.
    if (!watched->isWidgetType()) return false;
    if (WorkerNoticeEvent::From(e) && noticeFailure_.empty()) {
        // A notice may reach a window only while its modal run goes on (or
        // it waits, hidden, for the window it opened).
        const std::vector<QWidget*> open = OpenWindows();
        if (std::find(open.begin(), open.end(), watched) == open.end()) {
            noticeFailure_ =
                std::string("a notice (") + std::to_string(int(e->type())) +
                ") reached a window that is not open: " + watched->metaObject()->className();
        }
    }
    return QObject::eventFilter(watched, e);
}

void Driver::Fail(const std::string& what) {
    if (out_.failed) return;
    out_.failed = true;
    out_.failure = what;
    out_.failedAt = out_.steps.empty() ? 0 : out_.steps.size() - 1;
    exiting_ = true;
}

bool Driver::NextStep(Action* step) {
    if (random_) {
        if (out_.operatorActions >= plan_.operatorActions && out_.unplugs >= plan_.unplugs) {
            return false;
        }
        *step = random_->Next(FrontOf(QApplication::activeModalWidget()), sim::IsPresent(),
                              ShownStates.realState.load() == RealState::Running);
        return true;
    }
    if (next_ >= plan_.steps.size()) return false;
    *step = plan_.steps[next_++];
    return true;
}

void Driver::Tick() {
    const qint64 now = clock_.elapsed();
    tickAt_.store(SteadyMs());
    if (lastTick_ >= 0)
        out_.longestAnswerMs = std::max<std::int64_t>(out_.longestAnswerMs, now - lastTick_);
    if (lastTick_ >= 0 && now - lastTick_ > AnswerMs() && !out_.failed) {
        Fail("the program did not answer for " + std::to_string(now - lastTick_) +
             " ms of its own time (" + std::to_string(clock_.starvedMs()) +
             " ms in all spent waiting for a processor)");
    }
    lastTick_ = now;
    const std::int64_t workerNow = LinkStatus.now.load();
    if (workerNow != lastWorkerNow_) {
        lastWorkerNow_ = workerNow;
        lastWorkerChange_ = now;
    } else if (now - lastWorkerChange_ > WorkerQuietMs() && !exiting_) {
        Fail("the worker's cycle stopped: no cycle for " + std::to_string(now - lastWorkerChange_) +
             " ms");
    }
    if (!noticeFailure_.empty()) Fail(noticeFailure_);

    if (exiting_) {
        // The program must end once the runs have ended and its windows
        // are asked to close; one that does not is a failure, not a wait.
        if (exitingSince_ < 0) exitingSince_ = now;
        if (now - exitingSince_ > ExitMs() && !out_.failed) {
            Fail("the program did not end within " + std::to_string(ExitMs()) +
                 " ms of being asked to");
        } else if (now - exitingSince_ > 2 * ExitMs()) {
            // Failed, and still not ending: no replay can be had of it.
            std::fprintf(stderr, "soak: the program does not end (%s)\n", out_.failure.c_str());
            std::fflush(stderr);
            std::abort();
        }
        Exit();
        return;
    }
    if (!started_) {
        CMainDlg* m = MainWindow();
        if (!m || !m->isVisible() || QApplication::activeModalWidget() != m) return;
        SetUiPort(&port_);
        SetCsvFileUi(&files_);
        started_ = true;
        return;
    }
    if (settling_) {
        const std::string why = Pending();
        if (!why.empty()) {
            if (now < settleUntil_) return;
            Fail(why);
            return;
        }
        const std::string bad = Invariants(true);
        if (!bad.empty()) {
            Fail(bad);
            return;
        }
        settling_ = false;
    }
    if (now < waitUntil_) {
        // Time passes: downloads end, runs go on, faults fire.
        const std::string bad = Invariants(false);
        if (!bad.empty()) Fail(bad);
        return;
    }

    Action step;
    if (!NextStep(&step)) {
        exiting_ = true;
        return;
    }
    out_.steps.push_back(step);
    stepsTaken_.store(static_cast<int>(out_.steps.size()));
    if (IsInstrumentEvent(step.act)) {
        if (step.act == Act::Unplug && sim::IsPresent()) ++out_.unplugs;
        if (step.act != Act::Unplug && step.act != Act::Replug) ++out_.faults;
    } else {
        ++out_.operatorActions;
    }
    expectFront_.reset();
    port_.Clear();
    port_.answers.clear();
    Perform(step);
    port_.answers.clear();
    settling_ = true;
    settleUntil_ = now + (expectFront_ ? OpenMs() : SettleMs());
}

Front FrontOf(const QWidget* w) {
    if (!w) return Front::Other;
    if (qobject_cast<const CMainDlg*>(w)) return Front::Main;
    if (qobject_cast<const CRealModeDlg*>(w)) return Front::UsbMode;
    if (qobject_cast<const CRealGraphDlg*>(w)) return Front::Graph;
    if (qobject_cast<const CSingleModeDlg*>(w)) return Front::StdMemory;
    if (qobject_cast<const CMultiModeDlg*>(w)) return Front::AveMemory;
    if (qobject_cast<const CAboutDlg*>(w)) return Front::About;
    return Front::Other;
}

std::vector<QWidget*> OpenWindows() {
    // A dialog is modal for the whole of its exec(), also while hidden
    // under a window it opened (and after its end, until exec returns).
    std::vector<QWidget*> open;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->testAttribute(Qt::WA_ShowModal)) open.push_back(w);
    }
    return open;
}

CMainDlg* MainWindow() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* m = qobject_cast<CMainDlg*>(w)) return m;
    }
    return nullptr;
}

namespace {

const char* FrontName(Front f) {
    switch (f) {
        case Front::Main:
            return "main";
        case Front::UsbMode:
            return "USB Mode";
        case Front::Graph:
            return "graph";
        case Front::StdMemory:
            return "Standard Memory";
        case Front::AveMemory:
            return "Average Memory";
        case Front::About:
            return "About";
        case Front::Other:
            break;
    }
    return "other";
}

template <typename T>
std::string Num(T v) {
    return std::to_string(static_cast<long long>(v));
}

bool Busy(MemState s) {
    return s == MemState::Starting || s == MemState::Reading;
}

}  // namespace

bool Driver::WindowsSettled() const {
    // The window in front is shown, and every other window in its modal run
    // is one it was opened from: no window is between closing and the end
    // of its run.
    QWidget* top = QApplication::activeModalWidget();
    if (!top || !top->isVisible()) return false;
    for (QWidget* w : OpenWindows()) {
        bool under = w == top;
        for (QWidget* p = top->parentWidget(); p; p = p->parentWidget()) under = under || p == w;
        if (!under) return false;
    }
    return true;
}

std::string Driver::Pending() {
    if (!WindowsSettled()) return "the windows did not settle";
    QWidget* top = QApplication::activeModalWidget();
    const Front front = FrontOf(top);
    if (expectFront_ && front != *expectFront_) {
        return std::string("the ") + FrontName(*expectFront_) +
               " window did not open (in front: " + FrontName(front) + ")";
    }
    // What the windows took in from the notices agrees with the link.
    if (ShownStates.connection.load() != LinkStatus.deviceOpen.load()) {
        return "the windows show connection " + Num(ShownStates.connection.load()) +
               ", the link has " + Num(LinkStatus.deviceOpen.load());
    }
    if (ShownStates.realState.load() != LinkStatus.realState.load()) {
        return "the windows show real-time state " + Num(int(ShownStates.realState.load())) +
               ", the link has " + Num(int(LinkStatus.realState.load()));
    }
    if (ShownStates.stdState.load() != LinkStatus.stdState.load() ||
        ShownStates.aveState.load() != LinkStatus.aveState.load()) {
        return "the windows show memory states " + Num(int(ShownStates.stdState.load())) + "/" +
               Num(int(ShownStates.aveState.load())) + ", the link has " +
               Num(int(LinkStatus.stdState.load())) + "/" + Num(int(LinkStatus.aveState.load()));
    }
    // Connected and idle: the counts and the battery are the instrument's.
    const bool idle =
        LinkStatus.deviceOpen.load() == 1 && LinkStatus.connState.load() == ConnState::Idle &&
        !Busy(LinkStatus.stdState.load()) && !Busy(LinkStatus.aveState.load()) &&
        LinkRequests.stdClear.load() == 0 && LinkRequests.aveClear.load() == 0 && sim::IsPresent();
    if (idle) {
        const sim::InstrumentState st = sim::State();
        if (LinkStatus.stdCount.load() != st.stdCount ||
            LinkStatus.aveCount.load() != st.aveCount) {
            return "the link counts " + Num(LinkStatus.stdCount.load()) + "/" +
                   Num(LinkStatus.aveCount.load()) + " memory entries, the instrument holds " +
                   Num(st.stdCount) + "/" + Num(st.aveCount);
        }
        if ((LinkStatus.lowBattery.load() != 0) != st.lowBattery) {
            return "the link's LOBAT is " + Num(LinkStatus.lowBattery.load()) +
                   ", the instrument's battery " + (st.lowBattery ? "low" : "fine");
        }
    }
    // The controls agree with the states shown.
    const bool connected = ShownStates.connection.load() == 1;
    switch (front) {
        case Front::Main: {
            auto& m = *static_cast<CMainDlg*>(top);
            if (m.TimeSyncButton().isEnabled() != connected) {
                return "TIME SYNC is " + std::string(connected ? "disabled" : "enabled") +
                       " with connection " + Num(connected);
            }
            if (connected && idle) {
                const QString std = QString::number(LinkStatus.stdCount.load());
                const QString ave = QString::number(LinkStatus.aveCount.load());
                if (m.StdCountBox().Text() != std || m.AveCountBox().Text() != ave) {
                    (void)m.grab();
                    if (m.StdCountBox().Text() != std || m.AveCountBox().Text() != ave) {
                        return "the main window shows counts " +
                               m.StdCountBox().Text().toStdString() + "/" +
                               m.AveCountBox().Text().toStdString() + ", the link " +
                               std.toStdString() + "/" + ave.toStdString();
                    }
                }
            }
            break;
        }
        case Front::UsbMode: {
            auto& w = *static_cast<CRealModeDlg*>(top);
            const RealState shown = ShownStates.realState.load();
            if (w.StartButton().IsLatched() != (shown == RealState::Running)) {
                return "START is " + std::string(w.StartButton().IsLatched() ? "" : "not ") +
                       "latched in real-time state " + Num(int(shown));
            }
            if (shown == RealState::Offline && w.StartButton().isEnabled()) {
                return "START is enabled without an instrument";
            }
            if (shown == RealState::Running && w.MainButton().isEnabled()) {
                return "MAIN is enabled during a run";
            }
            break;
        }
        case Front::StdMemory:
        case Front::AveMemory: {
            auto& w = *static_cast<MemoryWindow*>(top);
            const bool standard = front == Front::StdMemory;
            const MemState shown =
                standard ? ShownStates.stdState.load() : ShownStates.aveState.load();
            // Latched also while a download asked for without an instrument
            // waits for one.
            if (w.DownloadButton().IsLatched() !=
                (shown == MemState::Reading || w.WaitingForInstrument())) {
                return "DOWNLOAD is " + std::string(w.DownloadButton().IsLatched() ? "" : "not ") +
                       "latched in memory state " + Num(int(shown));
            }
            const int count = standard ? LinkStatus.stdCount.load() : LinkStatus.aveCount.load();
            if (w.ClearButton().isEnabled() != (count > 0)) {
                return "CLEAR is " + std::string(count > 0 ? "disabled" : "enabled") + " with " +
                       Num(count) + " entries in the instrument";
            }
            break;
        }
        default:
            break;
    }
    return {};
}

std::string Driver::Invariants(bool full) {
    // Every open window holds its slot, and only they do.
    if (full) {
        bool open[kWindowSlotCount] = {};
        for (QWidget* w : OpenWindows()) {
            if (auto* p = qobject_cast<ProgramWindow*>(w)) open[p->Slot()] = true;
        }
        for (int s = 1; s < kWindowSlotCount; ++s) {
            const bool held = NotifyWindows[std::size_t(s)].load() != 0;
            if (held != open[s]) {
                return "slot " + Num(s) +
                       (held ? " is held with no window open"
                             : " is empty while its window is open");
            }
        }
    }
    std::string bad = records_.Check();
    if (!bad.empty()) return bad;
    if (std::getenv("KORVIN_SOAK_DEBUG")) {
        StoreLock lock;
        for (int b = 0; b < BlockCount(); ++b) {
            std::fprintf(stderr, "block %d: %d records:", b, RecordCount(b));
            for (int r = 0; r < RecordCount(b) && r < 12; ++r)
                std::fprintf(stderr, " %g", RecordRaw(b, r));
            std::fprintf(stderr, "\n");
        }
    }

    // A memory image changes only to what the instrument holds or, by a
    // restore, to what a file holds.
    ImageShape std, ave;
    {
        StoreLock lock;
        std = StdShape(stdImage);
        ave = AveShape(aveImage);
    }
    const std::vector<sim::StdBlock> simStd = sim::StandardMemory();
    const std::vector<sim::Summary> simAve = sim::AverageMemory();
    if (std != lastStd_ && !restoredStd_ && !SameAsInstrument(std, true, simStdBefore_, {}) &&
        !SameAsInstrument(std, true, simStd, {})) {
        return "the Standard image changed to " + Num(std.stdRecords.size()) +
               " blocks, which is not what the instrument holds (" + Num(simStd.size()) + ")";
    }
    if (ave != lastAve_ && !restoredAve_ && !SameAsInstrument(ave, false, {}, simAveBefore_) &&
        !SameAsInstrument(ave, false, {}, simAve)) {
        return "the Average image changed to " + Num(ave.aveMax.size()) +
               " records, which is not what the instrument holds (" + Num(simAve.size()) + ")";
    }
    lastStd_ = std;
    lastAve_ = ave;
    simStdBefore_ = simStd;
    simAveBefore_ = simAve;
    restoredStd_ = restoredAve_ = false;
    if (!full) return {};
    bad = saved_.Check();
    if (!bad.empty()) {
        // For the one who looks into it: where the image came from.
        bad += std::string(" (the instrument holds ") +
               (SameAsInstrument(std, true, simStd, {}) ? "the Standard image" : "another") +
               " and " +
               (SameAsInstrument(ave, false, {}, simAve) ? "the Average image" : "another") +
               "; last step " + (out_.steps.empty() ? "none" : Format(out_.steps.back())) + ")";
    }
    return bad;
}

void Driver::Exit() {
    CMainDlg* m = MainWindow();
    QWidget* top = QApplication::activeModalWidget();
    if (!m || !top) return;
    // Runs and downloads end first: the windows keep their MAIN buttons
    // disabled meanwhile.
    const RealState real = LinkStatus.realState.load();
    if (real == RealState::Starting || real == RealState::Running) {
        if (LinkRequests.realStop.load() == 0) LinkRequests.realStop.store(1);
        return;
    }
    if (real == RealState::Stopping || real == RealState::TimeUp) return;
    if (Busy(LinkStatus.stdState.load())) LinkRequests.stdAbort.store(1);
    if (Busy(LinkStatus.aveState.load())) LinkRequests.aveAbort.store(1);
    if (top == exitAsked_ && clock_.elapsed() - exitAskedAt_ < 3000) return;
    exitAsked_ = top;
    exitAskedAt_ = clock_.elapsed();
    // Nothing is saved on the way out: a No for every question the exit
    // can ask (one a block and one a memory image; with fewer the answers
    // ran out, the exit was cancelled and asked again for ever).
    port_.answers.assign(static_cast<std::size_t>(BlockCount()) + 16, kIdNo);
    QPointer<QWidget> target(top);
    QTimer::singleShot(0, top, [target] {
        if (target) static_cast<QDialog*>(target.data())->reject();
    });
}

SoakOutcome Driver::Run() {
    // A fresh program: an empty profile, the shared words and the
    // process-wide window state as at start, a reset simulator.
    // The profile is the soak's own (soak_test's main() points the XDG
    // folders at a temporary folder of its own before the first run).
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (!config.isEmpty()) QDir(config + QStringLiteral("/TAVELCO")).removeRecursively();
    ResetLinkWords();
    for (WindowSlotWord& slot : NotifyWindows) slot.store(0);
    SetMeasureMode(false);
    sim::Reset();
    sim::SetStallTimeoutMs(100);
    sim::SampleModel model = sim::GetSampleModel();
    model.sequence = NumberedSamples();
    sim::SetSampleModel(model);
    QDir(plan_.folder).removeRecursively();
    QDir().mkpath(plan_.folder);
    std::signal(SIGXFSZ, SIG_IGN);

    tickAt_.store(SteadyMs());
    std::thread watchdog([this] {
        while (!done_.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            if (SteadyMs() - tickAt_.load() > kHangMs) {
                std::fprintf(stderr,
                             "soak: the program hangs (no answer for %lld ms) after %d steps%s\n",
                             static_cast<long long>(kHangMs), stepsTaken_.load(),
                             plan_.seed ? (", seed " + std::to_string(*plan_.seed)).c_str() : "");
                std::fflush(stderr);
                std::abort();
            }
        }
    });
    g_driver = this;
    const QtMessageHandler previous = qInstallMessageHandler(QuietMessages);
    char name[] = "KORVIN";
    char* argv[] = {name, nullptr};
    int argc = 1;
    out_.programExit = RunKorvin(argc, argv);
    qInstallMessageHandler(previous);
    g_driver = nullptr;
    done_.store(true);
    watchdog.join();
    SetUiPort(nullptr);
    SetCsvFileUi(nullptr);
    if (!out_.failed && out_.programExit != 0) {
        Fail("the program ended with status " + Num(out_.programExit));
    }
    for (int s = 0; s < kWindowSlotCount && !out_.failed; ++s) {
        if (NotifyWindows[std::size_t(s)].load() != 0)
            Fail("slot " + Num(s) + " held after the end");
    }
    if (!out_.failed && workerRunning.load() != 0) Fail("the worker still runs after the end");
    out_.samples = records_.Samples();
    return out_;
}

SoakOutcome RunSoak(const SoakPlan& plan) {
    Driver driver(plan);
    return driver.Run();
}
}  // namespace korvin::soak
