// The end of a window run on SIGTERM, SIGHUP or SIGINT: the run ends as the
// Exit command ends it, without its questions. The signal only writes one
// byte into a pipe of the process's own (nothing else is safe in a signal
// handler); the UI thread reads it, closes the windows open over the main
// window as their cancel commands do, and ends the main window. Start-up
// then does the rest of the Exit path (worker stopped, placements saved)
// but keeps the journals of the blocks not saved, and the process ends with
// 128 + the signal's number. A second signal ends the process at once.
// signal_end_posix.cpp on POSIX systems; elsewhere none is caught.
#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class QSocketNotifier;
class QTimer;

namespace korvin::ui {
class CMainDlg;
}

namespace korvin {

class SignalEnd : public QObject {
public:
    // Catches the signals from now on. Needs the application object.
    SignalEnd();
    // The signals' default actions again.
    ~SignalEnd() override;
    SignalEnd(const SignalEnd&) = delete;
    SignalEnd& operator=(const SignalEnd&) = delete;

    // The main window the end closes; a signal that comes before it exists
    // (or before it runs) waits for it. beforeEnd runs just before the main
    // window ends (its end lets the worker go, which frees the blocks).
    void SetMainWindow(ui::CMainDlg* main, std::function<void()> beforeEnd);
    // The signal that ended the run, also one still waiting in the pipe
    // (it came after the run had ended); 0 when none came.
    int Signal();

private:
    void TakeSignal();
    // One step of the end: the window in front closed, or the main window
    // ended once it is in front.
    void CloseFront();

    int signal_ = 0;
    QPointer<ui::CMainDlg> main_;
    std::function<void()> beforeEnd_;
    std::unique_ptr<QSocketNotifier> notifier_;
    QTimer* closer_ = nullptr;
};

}  // namespace korvin
