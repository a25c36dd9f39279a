// The save offer with the program's CSV save command.
#include "app/files/qt/data_set_files.h"
#include "app/shell/catalogue.h"
#include "app/shell/text_format.h"
#include "app/ui/confirm_save.h"
#include "app/ui/ui_port.h"

namespace korvin::ui {
namespace {

// The save command reports a cancelled dialog and a failed write alike;
// watching its file side tells them apart.
class WatchingFileUi : public CsvFileUi {
public:
    explicit WatchingFileUi(CsvFileUi* inner) : inner_(inner ? inner : &builtIn_) {}
    WatchingFileUi(const WatchingFileUi&) = delete;
    WatchingFileUi& operator=(const WatchingFileUi&) = delete;

    QString ChooseFile(QWidget* owner, const CsvFileRequest& request) override {
        chosen = inner_->ChooseFile(owner, request);
        return chosen;
    }
    void ShowWriteFailure(QWidget* owner, const QString& path, const QString& reason) override {
        failureShown = true;
        inner_->ShowWriteFailure(owner, path, reason);
    }

    QString chosen;
    bool failureShown = false;

private:
    QtCsvFileUi builtIn_{AppText(TextId::MESSAGE_FAIL_WRITE)};
    CsvFileUi* inner_;
};

}  // namespace

SaveOutcome CsvDataSetSaver::Save(QWidget* owner, int kind, int block) {
    // Watches the program's own side (or the one given) for this save and
    // puts it back afterwards.
    CsvFileUi* const installed = InstalledCsvFileUi();
    WatchingFileUi ui(fileUi_ ? fileUi_ : installed);
    SetCsvFileUi(&ui);
    const int saved = SaveDataSet(owner, kind, block);
    SetCsvFileUi(installed);
    if (saved) return SaveOutcome::Saved;
    if (ui.chosen.isEmpty()) return SaveOutcome::Cancelled;
    // A file was chosen but not written: make sure the operator knows.
    if (!ui.failureShown) {
        CurrentUiPort().ShowBox(owner, QString::fromLatin1(kProductName),
                                FormatAppText(TextId::MESSAGE_FAIL_WRITE, {ui.chosen, QString()}),
                                BoxKind::Error);
    }
    return SaveOutcome::Failed;
}

int ConfirmSaveAll(QWidget* owner) {
    CsvDataSetSaver saver;
    return ConfirmSaveAll(owner, saver);
}

}  // namespace korvin::ui
