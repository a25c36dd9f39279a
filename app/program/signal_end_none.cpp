// Systems without POSIX signals: nothing is caught.
#include <QSocketNotifier>
#include <QTimer>

#include "app/program/signal_end.h"
#include "app/ui/main_dlg.h"

namespace korvin {

SignalEnd::SignalEnd() = default;
// Defined where QSocketNotifier is complete, which deleting the unique_ptr member needs.
SignalEnd::~SignalEnd() = default;

void SignalEnd::SetMainWindow(ui::CMainDlg* main, std::function<void()> beforeEnd) {
    main_ = main;
    beforeEnd_ = std::move(beforeEnd);
}

// Stays 0, so RunKorvin removes the journals after its normal end.
int SignalEnd::Signal() {
    return signal_;
}

void SignalEnd::TakeSignal() {}

void SignalEnd::CloseFront() {}

}  // namespace korvin
