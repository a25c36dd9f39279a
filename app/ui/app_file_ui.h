// The program's side of the CSV save and restore commands: the system's
// file dialog, and the write- and restore-failure messages in the site's
// catalogue texts,
// shown through the program's message boxes.
#pragma once

#include "app/files/qt/data_set_files.h"

namespace korvin::ui {

class AppCsvFileUi : public QtCsvFileUi {
public:
    void ShowWriteFailure(QWidget* owner, const QString& path, const QString& reason) override;
    void ShowRestoreFailure(QWidget* owner, const QString& path, const QString& reason) override;
};

// Installs one AppCsvFileUi for the whole run; call after the texts are
// loaded.
void InstallAppCsvFileUi();

}  // namespace korvin::ui

using korvin::ui::InstallAppCsvFileUi;
