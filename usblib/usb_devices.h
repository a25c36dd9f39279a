// The USB devices attached to this system, as lsusb lists them, and which of
// them look like the instrument; and why the chosen instrument cannot be
// had.  Used by korvin-probe --list, korvin-cli devices and the program's
// Choose Instrument dialog, over libusb.
//
// Looking sends nothing to any device: the device and configuration
// descriptors are the copies the kernel keeps (libusb reads them from sysfs
// or the usbfs node), the manufacturer and product strings those of sysfs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "usblib/usb_id.h"

namespace korvinusb {

// What the matching needs of one interface's default setting.
struct InterfaceShape {
    std::uint8_t interfaceClass = 0;
    struct Endpoint {
        std::uint8_t address = 0;       // bit 7 set: IN
        std::uint8_t transferType = 0;  // bmAttributes & 3: 0 control, 1 iso, 2 bulk, 3 interrupt
    };
    std::vector<Endpoint> endpoints;
};

// True when a configuration of these interfaces (in interface order) is
// what the link drives: interface 0 of the vendor-specific class (0xFF), and
// pipes 0 (samples) and 1 (memory), counted over the endpoints of every
// interface in order as GetEndpointDescriptor numbers them, both IN and bulk
// or interrupt, the transfers the backend reads a pipe with.
bool LooksLikeInstrument(const std::vector<InterfaceShape>& interfaces);

struct UsbDeviceEntry {
    UsbId id;
    std::string manufacturer;  // from sysfs; empty where not readable
    std::string product;
    int bus = 0;
    int address = 0;          // the device number on its bus
    std::string port;         // the sysfs name, bus and hub ports: "1-1.4"; "1-0" for a root hub
    std::string path;         // the driver port's device path: "usb:1-1.4"
    std::string node;         // "/dev/bus/usb/001/004"
    bool instrument = false;  // its active configuration LooksLikeInstrument
    bool accessible = false;  // this user may open the node for reading and writing
};

// The attached devices, by bus and port; empty when libusb sees none (no
// USB here, or libusb could not start).
std::vector<UsbDeviceEntry> ListUsbDevices();

// Why the chosen instrument is not there, in the four cases an operator is
// told about, as far as the device list shows it.
enum class InstrumentLook {
    kIdNotSet,     // no id, or one that is not of the form vvvv:pppp
    kNotAttached,  // no attached device has the id
    kNoAccess,     // attached, but this user may not open it
    kAttached,     // attached and open to this user: it is up to the handshake
};

struct InstrumentLookResult {
    InstrumentLook look = InstrumentLook::kIdNotSet;
    UsbIdChoice id;
    UsbDeviceEntry device;  // the first device with the id, for kNoAccess and kAttached
};

InstrumentLookResult LookForInstrument(const UsbIdChoice& id,
                                       const std::vector<UsbDeviceEntry>& devices);

// The operator's words for a look ("id not set", "device not attached", "no
// access"), and for kAttached the words of a failed handshake ("attached but
// the handshake failed"): korvin-probe's and korvin-cli's, and the defaults
// of the program's catalogue.
const char* InstrumentLookWords(InstrumentLook look);

}  // namespace korvinusb
