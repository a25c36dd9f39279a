// The whole program (korvin::RunKorvin) with a scripted operator, for the
// recording journal's process tests: they start it, kill it and start it
// again. The operator's only window is this program's standard output:
//   record   starts a run at 50 ms without a time limit as soon as the
//            instrument is ready and prints every published record as its
//            kind 1 line, "rec <n>,<figure>"
//   exit     the same for 1 s, then stops the run and ends the program with
//            Exit (the save question answered No)
//   save     the same for 1 s, then stops the run and saves the block as
//            File Save does ("saved <path>"), waits until the journal
//            folder holds no journal ("journal-gone"), and ends with Exit
//   start    ends the program with Exit as soon as the main window shows
// Every message box is printed as "box <text>" (newlines as " | ") and
// answered OK, or No for a question. "main-window" is printed when the main
// window first shows.
#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "app/data/acq_settings.h"
#include "app/data/real_store.h"
#include "app/files/csv_data.h"
#include "app/files/csv_file.h"
#include "app/files/csv_writer.h"
#include "app/link/link_state.h"
#include "app/program/startup.h"
#include "app/shell/data_folders.h"
#include "app/ui/ui_port.h"

namespace {

using korvin::ui::BoxKind;

std::string g_mode;
std::string g_savePath;

class PrintingPort : public korvin::ui::UiPort {
public:
    void Beep() override {}
    int ShowBox(QWidget*, const QString&, const QString& text, BoxKind kind) override {
        QString line = text;
        line.replace(QLatin1Char('\n'), QStringLiteral(" | "));
        std::printf("box %s\n", line.toLocal8Bit().constData());
        std::fflush(stdout);
        return kind == BoxKind::Question ? korvin::ui::kIdNo : korvin::ui::kIdOk;
    }
    void FlashCaption(QWidget*) override {}
    bool IsForeground(QWidget*) override { return true; }
};

// The operator, one poll every 20 ms.
void Script() {
    auto* poll = new QTimer(qApp);
    auto printed = std::make_shared<int>(0);
    // 0 waiting, 1 started, 2 stopping, 3 done, 4 saved and waiting for the
    // journal to go
    auto state = std::make_shared<int>(0);
    auto startedAt = std::make_shared<qint64>(0);
    QObject::connect(poll, &QTimer::timeout, poll, [=] {
        auto* main = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (main == nullptr || !main->isVisible()) return;
        if (*state == 4) {
            // The keeper removes the saved block's journal on its own thread.
            const QDir journals(QString::fromStdString(korvin::JournalFolder()));
            if (!journals.entryList({QStringLiteral("*.journal")}, QDir::Files | QDir::Hidden)
                     .isEmpty()) {
                return;
            }
            std::printf("journal-gone\n");
            std::fflush(stdout);
            *state = 3;
            main->reject();
            return;
        }
        if (*state == 0 && g_mode == "start") {
            std::printf("main-window\n");
            std::fflush(stdout);
            *state = 3;
            main->reject();
            return;
        }
        if (*state == 0) {
            if (LinkStatus.realState.load() != RealState::Ready) return;
            std::printf("main-window\n");
            acqSettings.measIntervalIndex = 0;  // 50 ms
            acqSettings.timeLimit = 0;
            LinkRequests.realStart.store(1);
            *state = 1;
            *startedAt = QDateTime::currentMSecsSinceEpoch();
        }
        // Every record published so far, as its line in a kind 1 file.
        const int block = BlockCount() - 1;
        if (block >= 0) {
            const int count = PublishedCount(block);
            std::string lines;
            while (*printed < count) {
                float raw = 0.0f;
                CopyRecordRaws(block, *printed, 1, &raw);
                std::string line;
                AppendRealRecordLines(line, &raw, 1, *printed + 1, BlockSetting(block));
                if (!line.empty()) lines += "rec " + line.substr(0, line.size() - 2) + "\n";
                ++*printed;
            }
            std::fputs(lines.c_str(), stdout);
            std::fflush(stdout);
        }
        if (g_mode == "record") return;
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        if (*state == 1 && now - *startedAt > 1500 && block >= 0) {
            LinkRequests.realStop.store(1);
            *state = 2;
        } else if (*state == 2 && LinkStatus.realState.load() == RealState::Ready &&
                   IsLive(block) == 0) {
            *state = 3;
            if (g_mode == "save") {
                const CsvSaveResult saved = SaveCsvFile(g_savePath, kCsvRealBlock, block);
                if (saved.status == CsvSaveStatus::kSaved) SetSaved(block, 1);
                std::printf("saved %s\n", g_savePath.c_str());
                std::fflush(stdout);
                *state = 4;
                return;
            }
            main->reject();
        }
    });
    poll->start(20);
}
Q_COREAPP_STARTUP_FUNCTION(Script)

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s record|exit|save <file>|start\n", argv[0]);
        return 2;
    }
    g_mode = argv[1];
    if (g_mode == "save" && argc > 2) g_savePath = argv[2];
    PrintingPort port;
    korvin::ui::SetUiPort(&port);
    char name[] = "KORVIN";
    char* args[] = {name, nullptr};
    int count = 1;
    const int status = korvin::RunKorvin(count, args);
    korvin::ui::SetUiPort(nullptr);
    return status;
}
