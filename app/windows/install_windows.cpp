#include "app/windows/install_windows.h"

#include <QWidget>

#include "app/ui/mode_windows.h"
#include "app/windows/ave_memory_dlg.h"
#include "app/windows/std_memory_dlg.h"

namespace korvin::ui {
namespace {

// The main window hides itself while a measurement window runs on top of
// its own modal run.  A dialog's own hide ends that run, so closing the
// measurement window would end the program; hidden as a plain widget
// first, the main window's hide finds it hidden already and its run goes
// on.
template <typename Window>
ModeWindowFactory Opener() {
    return [](QWidget* parent) -> std::unique_ptr<QDialog> {
        auto window = std::make_unique<Window>(parent);
        if (parent) parent->QWidget::setVisible(false);
        return window;
    };
}

}  // namespace

void InstallMeasurementWindows() {
    // Each measurement window adds its SetModeWindowFactory here.
    SetModeWindowFactory(ModeWindow::StandardMemory, Opener<CSingleModeDlg>());
    SetModeWindowFactory(ModeWindow::AverageMemory, Opener<CMultiModeDlg>());
}

}  // namespace korvin::ui
