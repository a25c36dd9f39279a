/*
 * Turns a failed CSV write or restore into an error box that names the path and the reason, and
 * registers the handler that does so.
 */
#include "app/ui/app_file_ui.h"

#include "app/shell/catalogue.h"
#include "app/shell/text_format.h"
#include "app/ui/ui_port.h"

namespace korvin::ui {

void AppCsvFileUi::ShowWriteFailure(QWidget* owner, const QString& path, const QString& reason) {
    CurrentUiPort().ShowBox(owner, QString::fromLatin1(kProductName),
                            FormatAppText(TextId::MESSAGE_FAIL_WRITE, {path, reason}),
                            BoxKind::Error);
}

void AppCsvFileUi::ShowRestoreFailure(QWidget* owner, const QString& path, const QString& reason) {
    CurrentUiPort().ShowBox(owner, QString::fromLatin1(kProductName),
                            FormatAppText(TextId::MESSAGE_FAIL_READ, {path, reason}),
                            BoxKind::Error);
}

void InstallAppCsvFileUi() {
    // Static, since SetCsvFileUi is given its address: the object has to outlive this call.
    static AppCsvFileUi ui;
    SetCsvFileUi(&ui);
}

}  // namespace korvin::ui
