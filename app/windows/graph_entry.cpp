#include "app/windows/graph_entry.h"

#include "app/windows/real_graph_dlg.h"

namespace korvin::ui {

void RunGraphWindow(QWidget* parent) {
    // The block chosen on the graph's tabs stays current for the caller.
    CRealGraphDlg graph(parent);
    graph.exec();
}

}  // namespace korvin::ui
