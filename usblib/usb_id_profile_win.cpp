// The profile's id on Windows: the registry key QSettings keeps the user's
// profile under.
#include <windows.h>

#include <string>

#include "usblib/usb_id.h"

namespace korvinusb {

std::string ProfileUsbId() {
    char value[64] = {};
    DWORD size = sizeof value;
    if (RegGetValueA(HKEY_CURRENT_USER, "Software\\TAVELCO\\KORVIN\\APP", kUsbIdKey, RRF_RT_REG_SZ,
                     nullptr, value, &size) != ERROR_SUCCESS) {
        return {};
    }
    return value;
}

}  // namespace korvinusb
