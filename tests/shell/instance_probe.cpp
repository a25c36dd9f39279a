// A small program that takes the single-instance lock like KORVIN does.
// The first copy prints "probe: ready" and, when a later start asks it to
// come to the front, "probe: activated"; a later copy prints "probe:
// second" and exits with 3.  Other lines (the USB library's load banner)
// may come in between.
// With --no-window the first copy has no main window (still loading); it
// reads commands on its standard input, one a line.  Before it answers one,
// it handles every activation request that reached it before the command
// (their connection, data and end were in its sockets already): "window"
// makes the main window (as the load ending does) and answers "probe:
// window"; "ping" answers "probe: pong".
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/link/link_state.h"
#include "app/link/messages.h"
#include "app/shell/notice_router.h"
#include "app/shell/single_instance.h"

namespace {

class MainWindowStandIn : public QObject {
protected:
    bool event(QEvent* e) override {
        if (const auto* n = korvin::WorkerNoticeEvent::From(e)) {
            if (n->msg() == UWM_ACTIVATE) {
                std::puts("probe: activated");
                std::fflush(stdout);
            }
            return true;
        }
        return QObject::event(e);
    }
};

// Runs the event loop's rounds that accept a waiting connection, read its
// request and its end, and deliver what that posts.
void HandleWaitingRequests() {
    for (int round = 0; round < 5; ++round) QCoreApplication::processEvents();
}

void Answer(const char* word) {
    std::printf("probe: %s\n", word);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const bool noWindow = argc > 1 && std::strcmp(argv[1], "--no-window") == 0;
    korvin::SingleInstance instance;
    if (!instance.Acquire()) {
        std::puts("probe: second");
        return 3;
    }
    korvin::NoticeRouter router;
    MainWindowStandIn window;
    if (!noWindow) router.RegisterWindow(kSlotMain, &window);
    std::string input;
    QSocketNotifier commands(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&commands, &QSocketNotifier::activated, &commands, [&] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            commands.setEnabled(false);
            return;
        }
        input.append(buffer, static_cast<std::size_t>(n));
        for (std::size_t end; (end = input.find('\n')) != std::string::npos;) {
            const std::string command = input.substr(0, end);
            input.erase(0, end + 1);
            HandleWaitingRequests();
            if (command == "window") {
                router.RegisterWindow(kSlotMain, &window);
                HandleWaitingRequests();
                Answer("window");
            } else if (command == "ping") {
                Answer("pong");
            }
        }
    });
    commands.setEnabled(noWindow);
    Answer("ready");
    return app.exec();
}
