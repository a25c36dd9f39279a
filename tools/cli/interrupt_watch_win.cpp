// The interrupt watch on Windows: a console control handler, which the
// system calls on a thread of its own for Ctrl-C, Ctrl-Break and the console
// window closing (the closest there is to SIGINT and SIGHUP).
#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <functional>

#include "tools/cli/cli_args.h"
#include "tools/cli/interrupt_watch.h"

namespace korvincli {
namespace {

std::atomic<NoticeQueue*> watched{nullptr};
std::atomic<int> seen{0};
// What the first one says at once (set before the handler is).
std::function<void()> first;

BOOL WINAPI OnControl(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            break;
        default:
            return FALSE;
    }
    NoticeQueue* queue = watched.load();
    if (queue == nullptr) return FALSE;
    if (++seen > 1) std::_Exit(kExitInterrupted);
    if (first) first();
    queue->Interrupt();
    return TRUE;
}

}  // namespace

struct InterruptWatch::Impl {};

InterruptWatch::InterruptWatch(NoticeQueue& queue, std::function<void()> onFirst)
    : impl_(std::make_unique<Impl>()) {
    seen.store(0);
    first = std::move(onFirst);
    watched.store(&queue);
    SetConsoleCtrlHandler(OnControl, TRUE);
}

InterruptWatch::~InterruptWatch() {
    SetConsoleCtrlHandler(OnControl, FALSE);
    watched.store(nullptr);
    first = nullptr;
}

}  // namespace korvincli
