// Printing a picture of a window on the system's default printer, one page,
// with no dialog.
#pragma once

class QWidget;

namespace korvin::ui {

// The PRINT command of the measurement windows.  Nothing happens, and
// nothing is reported, when there is no default printer.
void PrintWindowImage(QWidget* window);

}  // namespace korvin::ui
