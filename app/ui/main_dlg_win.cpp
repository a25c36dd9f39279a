// The system's device-change message on Windows.
#include <windows.h>

#include "app/ui/main_dlg.h"

namespace korvin::ui {

bool CMainDlg::nativeEvent(const QByteArray& eventType, void* message, qintptr* result) {
    const MSG* msg = static_cast<const MSG*>(message);
    constexpr WPARAM kDevNodesChanged = 0x0007;  // DBT_DEVNODES_CHANGED
    // The eventType test comes first because message points to a MSG only for that type; msg is
    // not read otherwise. The base class still receives the message afterwards.
    if (eventType == "windows_generic_MSG" && msg->message == WM_DEVICECHANGE &&
        msg->wParam == kDevNodesChanged) {
        OnDevicesChanged();
    }
    return ProgramWindow::nativeEvent(eventType, message, result);
}

}  // namespace korvin::ui
