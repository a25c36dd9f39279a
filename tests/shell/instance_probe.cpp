// A small program that takes the single-instance lock like KORVIN does.
// The first copy prints "probe: ready" and, when a later start asks it to
// come to the front, "probe: activated"; a later copy prints "probe:
// second" and exits with 3.  Other lines (the USB library's load banner)
// may come in between.
// With --no-window the first copy has no main window (still loading).
#include <QCoreApplication>
#include <cstdio>
#include <cstring>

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
    std::puts("probe: ready");
    std::fflush(stdout);
    return app.exec();
}
