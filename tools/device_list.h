// The attached USB devices as korvin-probe --list and korvin-cli devices
// print them: one line each as lsusb would, marked where one looks like the
// instrument, is the chosen one or may not be opened; or as JSON.
#pragma once

#include <string>
#include <vector>

#include "usblib/usb_devices.h"

namespace korvinprobe {

// "Bus 001 Device 002: ID 1234:5678 TAVELCO KORVIN (port 1-1) [instrument, chosen]"
std::string DeviceLine(const korvinusb::UsbDeviceEntry& device, const korvinusb::UsbIdChoice& id);

// The whole list: a line each, or a line saying there are none.
std::string DeviceListText(const std::vector<korvinusb::UsbDeviceEntry>& devices,
                           const korvinusb::UsbIdChoice& id);

// One JSON object on one line: {"chosen": "1234:5678"|null, "devices": [...]}.
std::string DeviceListJson(const std::vector<korvinusb::UsbDeviceEntry>& devices,
                           const korvinusb::UsbIdChoice& id);

// A JSON string literal of text.
std::string JsonString(const std::string& text);

}  // namespace korvinprobe
