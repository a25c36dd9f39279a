#include "app/windows/graph_entry.h"

namespace korvin::ui {

void RunGraphWindow(QWidget* /*parent*/) {}

}  // namespace korvin::ui
