/*
 * Registers a factory for each of three measurement modes. No window is constructed here: each
 * lambda builds a new window whenever it is called and passes ownership to the caller through the
 * unique_ptr.
 */
#include "app/windows/install_windows.h"

#include "app/ui/mode_windows.h"
#include "app/windows/ave_memory_dlg.h"
#include "app/windows/real_mode_dlg.h"
#include "app/windows/std_memory_dlg.h"

namespace korvin::ui {

void InstallMeasurementWindows() {
    SetModeWindowFactory(ModeWindow::UsbMode,
                         [](QWidget* parent) { return std::make_unique<CRealModeDlg>(parent); });
    SetModeWindowFactory(ModeWindow::StandardMemory,
                         [](QWidget* parent) { return std::make_unique<CSingleModeDlg>(parent); });
    SetModeWindowFactory(ModeWindow::AverageMemory,
                         [](QWidget* parent) { return std::make_unique<CMultiModeDlg>(parent); });
}

}  // namespace korvin::ui
