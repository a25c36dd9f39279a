// On Windows the instrument is the device that offers its driver's
// interface class (backend_win.cpp), not a USB id: there is no USB device
// list to choose from, and the list is empty.
#include "usblib/usb_devices.h"

namespace korvinusb {

std::vector<UsbDeviceEntry> ListUsbDevices() {
    return {};
}

}  // namespace korvinusb
