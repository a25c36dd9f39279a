// The save offer with the program's CSV save command.
#include <optional>

#include "app/files/qt/data_set_files.h"
#include "app/shell/catalogue.h"
#include "app/ui/confirm_save.h"

namespace korvin::ui {

SaveOutcome CsvDataSetSaver::Save(QWidget* owner, int kind, int block) {
    // The side given, else the program's own; with neither, the Qt dialog
    // with the site's write-failure text.
    CsvFileUi* files = fileUi_ ? fileUi_ : InstalledCsvFileUi();
    std::optional<QtCsvFileUi> builtIn;
    if (files == nullptr)
        files = &builtIn.emplace(AppText(TextId::MESSAGE_FAIL_WRITE),
                                 AppText(TextId::MESSAGE_FAIL_READ));
    switch (SaveDataSetWith(*files, owner, kind, block)) {
        case SaveResult::Saved:
            return SaveOutcome::Saved;
        case SaveResult::Cancelled:
            return SaveOutcome::Cancelled;
        // The save command has told the operator which file and why.
        case SaveResult::NotOpened:
        case SaveResult::Failed:
            return SaveOutcome::Failed;
    }
    return SaveOutcome::Failed;
}

int ConfirmSaveAll(QWidget* owner) {
    CsvDataSetSaver saver;
    return ConfirmSaveAll(owner, saver);
}

}  // namespace korvin::ui
