#include "app/windows/install_windows.h"

#include "app/ui/mode_windows.h"

namespace korvin::ui {

void InstallMeasurementWindows() {
    // Each measurement window adds its SetModeWindowFactory here.
}

}  // namespace korvin::ui
