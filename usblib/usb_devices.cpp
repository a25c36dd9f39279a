/*
 * Judges devices from descriptor data gathered beforehand, with no USB call of its own. The two
 * judgements are independent: LooksLikeInstrument goes by interface class and endpoints, while
 * LookForInstrument goes by id and access and does not consult an entry's instrument flag.
 * InstrumentLookWords turns the latter's outcome into text.
 */
#include "usblib/usb_devices.h"

#include <string>

#include "usblib/vendor_requests.h"

namespace korvinusb {
namespace {

constexpr std::uint8_t kVendorSpecificClass = 0xFF;
// The descriptors' own codes: an endpoint's direction bit and the bulk and
// interrupt transfer types.
constexpr std::uint8_t kEndpointIn = 0x80;
constexpr std::uint8_t kBulk = 2;
constexpr std::uint8_t kInterrupt = 3;

}  // namespace

bool LooksLikeInstrument(const std::vector<InterfaceShape>& interfaces) {
    if (interfaces.empty() || interfaces[0].interfaceClass != kVendorSpecificClass) return false;
    std::vector<InterfaceShape::Endpoint> pipes;
    // Flattened so that the index is the pipe number: with one endpoint on interface 0, pipe 1 is
    // the first endpoint of the next interface that has any.
    for (const InterfaceShape& itf : interfaces) {
        pipes.insert(pipes.end(), itf.endpoints.begin(), itf.endpoints.end());
    }
    for (const int pipe : {kSamplePipe, kMemoryPipe}) {
        if (static_cast<std::size_t>(pipe) >= pipes.size()) return false;
        const InterfaceShape::Endpoint& e = pipes[static_cast<std::size_t>(pipe)];
        if ((e.address & kEndpointIn) == 0) return false;
        if (e.transferType != kBulk && e.transferType != kInterrupt) return false;
    }
    return true;
}

InstrumentLookResult LookForInstrument(const UsbIdChoice& id,
                                       const std::vector<UsbDeviceEntry>& devices) {
    InstrumentLookResult result;
    result.id = id;
    UsbId wanted;
    // The look is still kIdNotSet from its initialiser, which is the answer for a missing or
    // malformed id.
    if (id.source == UsbIdSource::kNone || !ParseUsbId(id.text, &wanted)) return result;
    result.look = InstrumentLook::kNotAttached;
    for (const UsbDeviceEntry& device : devices) {
        if (!(device.id == wanted)) continue;
        result.device = device;
        result.look = device.accessible ? InstrumentLook::kAttached : InstrumentLook::kNoAccess;
        // A match without access does not end the search, because another device with the same id
        // may be open to this user.
        if (device.accessible) break;
    }
    return result;
}

const char* InstrumentLookWords(InstrumentLook look) {
    switch (look) {
        case InstrumentLook::kIdNotSet:
            return "id not set";
        case InstrumentLook::kNotAttached:
            return "device not attached";
        case InstrumentLook::kNoAccess:
            return "no access";
        case InstrumentLook::kAttached:
            break;
    }
    return "attached but the handshake failed";
}

}  // namespace korvinusb
