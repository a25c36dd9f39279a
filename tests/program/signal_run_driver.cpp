// The whole program (korvin::RunKorvin) with a scripted operator, for the
// termination-signal tests: it starts a run at 50 ms as soon as the
// instrument is ready, opens what the mode asks for and then prints
// "ready <n>" with the number of records published so far, and goes on
// printing "rec <n>" as records come; the test then sends a signal.
//   main     nothing opened: the main window in front
//   usb      the USB Mode window opened over the main window
//   box      a question box open over the main window
//   start    the main window shows ("main-window"), then Exit as usual
// Message boxes are the program's own; in "start" each is printed as
// "box <text>" and closed.
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <string>

#include "app/data/acq_settings.h"
#include "app/data/real_store.h"
#include "app/link/link_state.h"
#include "app/program/startup.h"
#include "app/ui/main_dlg.h"

namespace {

std::string g_mode;

void Say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// The operator, one poll every 20 ms.
void Script() {
    auto* poll = new QTimer(qApp);
    auto state = std::make_shared<int>(0);  // 0 waiting, 1 running, 2 opening, 3 ready
    auto printed = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, poll, [=] {
        QWidget* front = QApplication::activeModalWidget();
        if (g_mode == "start") {
            if (auto* box = qobject_cast<QMessageBox*>(front)) {
                QString text = box->text();
                text.replace(QLatin1Char('\n'), QStringLiteral(" | "));
                Say("box " + text.toStdString());
                box->done(QMessageBox::Ok);
            } else if (auto* main = qobject_cast<CMainDlg*>(front); main && main->isVisible()) {
                Say("main-window");
                poll->stop();
                main->EndWithoutQuestions();
            }
            return;
        }
        const int block = BlockCount() - 1;
        if (*state >= 1 && block >= 0 && PublishedCount(block) > *printed) {
            *printed = PublishedCount(block);
            Say("rec " + std::to_string(*printed));
        }
        auto* main = qobject_cast<CMainDlg*>(front);
        if (*state == 0) {
            if (main == nullptr || !main->isVisible()) return;
            if (LinkStatus.realState.load() != RealState::Ready) return;
            acqSettings.measIntervalIndex = 0;  // 50 ms
            acqSettings.timeLimit = 0;
            LinkRequests.realStart.store(1);
            *state = 1;
        } else if (*state == 1 && *printed >= 5) {
            *state = 2;
            if (g_mode == "usb") {
                QTimer::singleShot(0, main, [main] { main->UsbModeButton().click(); });
            } else if (g_mode == "box") {
                QTimer::singleShot(0, main, [main] {
                    QMessageBox::question(main, QStringLiteral("KORVIN"),
                                          QStringLiteral("A question nobody answers?"));
                    Say("box-returned");
                });
            }
        } else if (*state == 2) {
            const bool opened = g_mode == "main" ? main != nullptr && main->isVisible()
                                                 : front != nullptr && main == nullptr;
            if (!opened || !front->isVisible()) return;
            *state = 3;
            Say("ready " + std::to_string(*printed) + " " + front->metaObject()->className());
        }
    });
    poll->start(20);
}
Q_COREAPP_STARTUP_FUNCTION(Script)

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s main|usb|box|start\n", argv[0]);
        return 2;
    }
    g_mode = argv[1];
    char name[] = "KORVIN";
    char* args[] = {name, nullptr};
    int count = 1;
    return korvin::RunKorvin(count, args);
}
