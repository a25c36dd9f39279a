// The measurement windows the main window opens.  They live in their own
// library, which depends on this one; the program hands their constructors
// in here at start-up.  A window that has none keeps its button disabled.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>

namespace korvin::ui {

enum class ModeWindow { UsbMode, StandardMemory, AverageMemory };

using ModeWindowFactory = std::function<std::unique_ptr<QDialog>(QWidget* parent)>;

// Installs (or, with an empty factory, removes) the constructor of a window.
void SetModeWindowFactory(ModeWindow which, ModeWindowFactory factory);
// The constructor installed for which, or an empty one.
const ModeWindowFactory& GetModeWindowFactory(ModeWindow which);

}  // namespace korvin::ui
