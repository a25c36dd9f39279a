// SIGTERM, SIGHUP and SIGINT through a self-pipe watched on the UI thread.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <cerrno>

#include "app/program/signal_end.h"
#include "app/ui/main_dlg.h"
#include "app/ui/program_window.h"

namespace korvin {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};
// Read end, write end; one pair for the process.
int g_pipe[2] = {-1, -1};

void OnSignal(int sig) {
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(sig);
    // A full pipe already holds a signal: this one is not needed.
    [[maybe_unused]] const ssize_t n = write(g_pipe[1], &byte, 1);
    errno = saved;
}

void Catch(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int sig : kSignals) sigaction(sig, &action, nullptr);
}

// The first signal waiting in the pipe; 0 when none.
int ReadPipe() {
    unsigned char bytes[16];
    int first = 0;
    for (;;) {
        const ssize_t n = read(g_pipe[0], bytes, sizeof bytes);
        if (n > 0) {
            if (first == 0) first = bytes[0];
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return first;
    }
}

}  // namespace

SignalEnd::SignalEnd() {
    if (g_pipe[0] < 0 && pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    notifier_ = std::make_unique<QSocketNotifier>(g_pipe[0], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { TakeSignal(); });
    Catch(OnSignal);
}

SignalEnd::~SignalEnd() {
    if (g_pipe[0] < 0) return;
    Catch(SIG_DFL);
    notifier_.reset();
    ReadPipe();
}

void SignalEnd::SetMainWindow(ui::CMainDlg* main, std::function<void()> beforeEnd) {
    main_ = main;
    beforeEnd_ = std::move(beforeEnd);
}

int SignalEnd::Signal() {
    if (signal_ == 0 && g_pipe[0] >= 0) signal_ = ReadPipe();
    return signal_;
}

void SignalEnd::TakeSignal() {
    const int sig = ReadPipe();
    if (sig == 0 || signal_ != 0) return;
    signal_ = sig;
    // The end must not wait for an operator; a second signal is not waited
    // for either.
    Catch(SIG_DFL);
    notifier_->setEnabled(false);
    closer_ = new QTimer(this);
    connect(closer_, &QTimer::timeout, this, [this] { CloseFront(); });
    closer_->start(20);
    CloseFront();
}

void SignalEnd::CloseFront() {
    if (QWidget* popup = QApplication::activePopupWidget()) {
        popup->close();
        return;
    }
    QWidget* front = QApplication::activeModalWidget();
    // Between two windows, or the main window not yet running: the next
    // step looks again.
    if (front == nullptr) return;
    if (front == main_.data()) {
        // In front again once every window opened from it has returned.
        if (!main_->isVisible()) return;
        closer_->stop();
        if (beforeEnd_) beforeEnd_();
        main_->EndWithoutQuestions();
        return;
    }
    auto* dialog = qobject_cast<QDialog*>(front);
    if (dialog == nullptr) {
        front->close();
        return;
    }
    // A measurement window ends as its cancel command ends it; a box or a
    // file dialog as if it were cancelled, also one without a cancel button.
    dialog->reject();
    if (dialog->isVisible() && qobject_cast<ui::ProgramWindow*>(dialog) == nullptr)
        dialog->done(QDialog::Rejected);
}

}  // namespace korvin
