// devices: the attached USB devices, as korvin-probe --list prints them, for
// choosing the instrument's id.  Talks to no device.
#include "tools/cli/commands.h"
#include "tools/device_list.h"
#include "usblib/usb_devices.h"
#include "usblib/usb_id.h"

namespace korvincli {

int RunDevices(const CliCommand& command, CliIo& io) {
    const std::vector<korvinusb::UsbDeviceEntry> devices = korvinusb::ListUsbDevices();
    const korvinusb::UsbIdChoice id = korvinusb::ChosenUsbId();
    const std::string text = command.json ? korvinprobe::DeviceListJson(devices, id)
                                          : korvinprobe::DeviceListText(devices, id);
    PrintOut(io, "%s", text.c_str());
    return kExitDone;
}

}  // namespace korvincli
