// The presence check on Windows: whether a present device exposes the
// instrument driver's device interface class (SetupAPI).
// windows.h first: SetupAPI's header needs its types.
// clang-format off
#include <windows.h>
#include <setupapi.h>
// clang-format on

#include "tools/usb_presence.h"
#include "usblib/backend_win.h"

namespace korvinprobe {

PresenceReport CheckPresence(const char*, const std::string&, const std::string&) {
    PresenceReport report;
    const HDEVINFO list = SetupDiGetClassDevsA(&korvinusb::kKorvinInterfaceClass, nullptr, nullptr,
                                               DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (list == INVALID_HANDLE_VALUE) return report;
    SP_DEVICE_INTERFACE_DATA member = {};
    member.cbSize = sizeof member;
    const bool present = SetupDiEnumDeviceInterfaces(
                             list, nullptr, &korvinusb::kKorvinInterfaceClass, 0, &member) != FALSE;
    SetupDiDestroyDeviceInfoList(list);
    report.presence = present ? Presence::kInterfaceNotOpening : Presence::kNoDriverInterface;
    return report;
}

}  // namespace korvinprobe
