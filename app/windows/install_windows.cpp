#include "app/windows/install_windows.h"

#include "app/ui/mode_windows.h"
#include "app/windows/real_mode_dlg.h"

namespace korvin::ui {

void InstallMeasurementWindows() {
    // Each measurement window adds its SetModeWindowFactory here.
    SetModeWindowFactory(ModeWindow::UsbMode, [](QWidget* parent) -> std::unique_ptr<QDialog> {
        return std::make_unique<CRealModeDlg>(parent);
    });
}

}  // namespace korvin::ui
