// Why the instrument with the chosen id (KORVIN_USB_ID, else the profile's
// USB_ID: usblib/usb_id.h) does not open: looks the id up in the system's
// own device list (Linux sysfs, usb_presence_linux.cpp), without going
// through USB.  On Windows (usb_presence_win.cpp) the id means nothing: the
// driver's device interface class is looked up instead.
#pragma once

#include <string>

namespace korvinprobe {

enum class Presence {
    kNoId,          // no id chosen (usbId null or empty)
    kBadId,         // an id, but not of the form vvvv:pppp
    kNoUsbNodes,    // this system has no USB device nodes (no devRoot/bus/usb)
    kAbsent,        // no attached device has that id
    kNoPermission,  // attached, but this user may not open its device node
    kAccessible,    // attached and its device node may be opened
    kUnknown,       // this system offers no device list to look at
    // Windows: no present device exposes the driver's interface class
    kNoDriverInterface,
    // Windows: one does, but it did not open (another program holds it)
    kInterfaceNotOpening,
};

struct PresenceReport {
    Presence presence = Presence::kUnknown;
    std::string node;  // the device node, when one was found
};

// Looks for the id in sysRoot/bus/usb/devices (sysRoot normally "/sys"),
// and checks read and write access to the node under devRoot ("/dev").
// Without the folder devRoot/bus/usb no USB device can be opened at all,
// whatever the device list says.
PresenceReport CheckPresence(const char* usbId, const std::string& sysRoot = "/sys",
                             const std::string& devRoot = "/dev");

}  // namespace korvinprobe
