// The graph window as the USB Mode window opens it: modally, on the current
// block, which the graph window may change.
#pragma once

class QWidget;

namespace korvin::ui {

// Runs the graph window modally with parent as its owner; returns when it
// has closed.
void RunGraphWindow(QWidget* parent);

}  // namespace korvin::ui
