// The attached USB devices through libusb and sysfs (usb_devices.h): only
// the descriptors and strings the kernel keeps are read; nothing is sent to
// any device.
#include <libusb.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <tuple>

#include "usblib/usb_devices.h"

namespace korvinusb {
namespace {

// A sysfs string attribute, one line, without its line break and with any
// control character a device may have put in it left out.
std::string SysfsText(const std::string& file) {
    std::ifstream in(file);
    std::string line;
    if (!in || !std::getline(in, line)) return {};
    std::string text;
    for (char c : line) {
        // Without the cast, a signed char would make bytes from 0x80 up negative, and the test
        // would drop every non-ASCII UTF-8 character.
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) text += c;
    }
    return text.size() > 126 ? text.substr(0, 126) : text;
}

std::vector<InterfaceShape> ShapeOf(const libusb_config_descriptor& config) {
    std::vector<InterfaceShape> shapes;
    for (int i = 0; i < config.bNumInterfaces; ++i) {
        const libusb_interface& itf = config.interface[i];
        InterfaceShape shape;
        if (itf.num_altsetting >= 1) {
            const libusb_interface_descriptor& alt = itf.altsetting[0];
            shape.interfaceClass = alt.bInterfaceClass;
            for (int e = 0; e < alt.bNumEndpoints; ++e) {
                shape.endpoints.push_back(
                    {alt.endpoint[e].bEndpointAddress,
                     static_cast<std::uint8_t>(alt.endpoint[e].bmAttributes & 3)});
            }
        }
        // Added even when the interface has no setting, as class 0 without endpoints, so that a
        // shape's index stays the interface's position in the configuration.
        shapes.push_back(shape);
    }
    return shapes;
}

UsbDeviceEntry Describe(libusb_device* dev) {
    UsbDeviceEntry entry;
    libusb_device_descriptor d{};
    // On failure the entry keeps its default id and the remaining fields are still filled in.
    if (libusb_get_device_descriptor(dev, &d) == 0) {
        entry.id = UsbId{d.idVendor, d.idProduct};
    }
    entry.bus = libusb_get_bus_number(dev);
    entry.address = libusb_get_device_address(dev);
    std::uint8_t ports[8];
    const int n = libusb_get_port_numbers(dev, ports, sizeof ports);
    entry.port = std::to_string(entry.bus) + "-";
    // A root hub sits on no port, so it gets "0" here; bus 1 with ports 1 and 4 gives "1-1.4".
    if (n <= 0) {
        entry.port += "0";
    } else {
        for (int i = 0; i < n; ++i) {
            if (i > 0) entry.port += '.';
            entry.port += std::to_string(ports[i]);
        }
    }
    entry.path = "usb:" + entry.port;
    char node[48];
    std::snprintf(node, sizeof node, "/dev/bus/usb/%03d/%03d", entry.bus, entry.address);
    entry.node = node;
    // Sysfs names a root hub's directory differently from the port text above: bus 1 is "usb1"
    // there, not "1-0".
    const std::string sysfs =
        "/sys/bus/usb/devices/" + (n <= 0 ? "usb" + std::to_string(entry.bus) : entry.port);
    entry.manufacturer = SysfsText(sysfs + "/manufacturer");
    entry.product = SysfsText(sysfs + "/product");
    libusb_config_descriptor* config = nullptr;
    // A device that is not configured has no active descriptor; it stays in the list with
    // instrument false. ShapeOf copies what it needs, so the descriptor can be freed right after
    // the check.
    if (libusb_get_active_config_descriptor(dev, &config) == 0 && config != nullptr) {
        entry.instrument = LooksLikeInstrument(ShapeOf(*config));
        libusb_free_config_descriptor(config);
    }
    // Tests the permissions of the node without opening it. A node that does not exist counts as
    // not accessible too.
    entry.accessible = access(entry.node.c_str(), R_OK | W_OK) == 0;
    return entry;
}

}  // namespace

std::vector<UsbDeviceEntry> ListUsbDevices() {
    std::vector<UsbDeviceEntry> entries;
    libusb_context* context = nullptr;
    // A context of its own keeps this listing apart from any other use of libusb in the process,
    // and libusb_exit below ends only this one.
    if (libusb_init(&context) != 0) return entries;
    libusb_device** list = nullptr;
    const ssize_t n = libusb_get_device_list(context, &list);
    // On failure n is negative, so the loop does not run and the result is empty.
    for (ssize_t i = 0; i < n; ++i) entries.push_back(Describe(list[i]));
    // The 1 also drops the list's reference on each device. This has to come before libusb_exit,
    // and the entries outlive both because they hold only copied numbers and strings.
    if (list != nullptr) libusb_free_device_list(list, 1);
    libusb_exit(context);
    std::sort(entries.begin(), entries.end(), [](const UsbDeviceEntry& a, const UsbDeviceEntry& b) {
        return std::tie(a.bus, a.address) < std::tie(b.bus, b.address);
    });
    return entries;
}

}  // namespace korvinusb
