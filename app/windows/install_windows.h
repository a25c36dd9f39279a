// Hands the constructors of the measurement windows to the main window,
// whose buttons open them (a button without one stays disabled).
#pragma once

namespace korvin::ui {

void InstallMeasurementWindows();

}  // namespace korvin::ui
