#include "app/windows/print_window.h"

namespace korvin::ui {

void PrintWindowImage(QWidget* /*window*/) {}

}  // namespace korvin::ui
