// The save offer with the program's CSV save command.
#include "app/files/qt/data_set_files.h"
#include "app/shell/catalogue.h"
#include "app/shell/text_format.h"
#include "confirm_save.h"
#include "ui_port.h"

namespace korvin::ui {
namespace {

// The save command reports a cancelled dialog and a failed write alike;
// watching its file side tells them apart.
class WatchingFileUi : public CsvFileUi {
public:
    QString ChooseFile(QWidget* owner, const CsvFileRequest& request) override {
        chosen = inner_.ChooseFile(owner, request);
        return chosen;
    }
    void ShowWriteFailure(QWidget* owner, const QString& path, const QString& reason) override {
        failed = true;
        inner_.ShowWriteFailure(owner, path, reason);
    }
    QString chosen;
    bool failed = false;

private:
    QtCsvFileUi inner_{AppText(TextId::MESSAGE_FAIL_WRITE)};
};

class CsvSaver : public DataSetSaver {
public:
    SaveOutcome Save(QWidget* owner, int kind, int block) override {
        WatchingFileUi ui;
        SetCsvFileUi(&ui);
        const int saved = SaveDataSet(owner, kind, block);
        SetCsvFileUi(nullptr);
        if (saved) return SaveOutcome::Saved;
        if (ui.chosen.isEmpty()) return SaveOutcome::Cancelled;
        // A file was chosen but not written: make sure the operator knows.
        if (!ui.failed) {
            CurrentUiPort().ShowBox(
                owner, QString::fromLatin1(kProductName),
                FormatAppText(TextId::MESSAGE_FAIL_WRITE, {ui.chosen, QString()}), BoxKind::Error);
        }
        return SaveOutcome::Failed;
    }
};

}  // namespace

int ConfirmSaveAll(QWidget* owner) {
    CsvSaver saver;
    return ConfirmSaveAll(owner, saver);
}

}  // namespace korvin::ui
