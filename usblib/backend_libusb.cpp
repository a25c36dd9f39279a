#include "usblib/backend_libusb.h"

#include <libusb.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "usblib/request_block.h"
#include "usblib/usb_id.h"
#include "usblib/usb_watch.h"

namespace korvinusb {
namespace {

constexpr unsigned kControlTimeoutMs = 2000;
constexpr unsigned kStatusTimeoutMs = 1000;
// Read afresh on each pipe read, so a change applies to every pipe from its next read on.
unsigned pipeReadTimeoutMs = kDefaultPipeReadTimeoutMs;

// bmRequestType fields, as plain numbers (libusb's enums do not combine).
constexpr unsigned kDirectionIn = LIBUSB_ENDPOINT_IN;
constexpr unsigned kDirectionOut = LIBUSB_ENDPOINT_OUT;
constexpr unsigned kTypeStandard = LIBUSB_REQUEST_TYPE_STANDARD;
constexpr unsigned kTypeVendor = LIBUSB_REQUEST_TYPE_VENDOR;

libusb_context* context = nullptr;

libusb_context* Context() {
    // The context is created on first use and then kept. A failed start leaves it null, so the
    // next call tries again.
    if (context == nullptr && libusb_init(&context) != 0) context = nullptr;
    return context;
}

// The id of this run (usblib/usb_id.h), looked up afresh on every
// enumeration, so that a newly chosen id counts from the next one on.
bool ConfiguredId(UsbId* id) {
    return ParseUsbId(ChosenUsbId().text, id);
}

bool Matches(libusb_device* dev, const UsbId& id) {
    libusb_device_descriptor d{};
    return libusb_get_device_descriptor(dev, &d) == 0 && d.idVendor == id.vendor &&
           d.idProduct == id.product;
}

// Names a device by bus and chain of ports, for example usb:1-2.4 for port 4 of a hub on port 2 of
// bus 1. The name depends on where the device is plugged in, so Attach can find it again in a
// fresh device list.
std::string DevicePath(libusb_device* dev) {
    uint8_t ports[8];
    const int n = libusb_get_port_numbers(dev, ports, sizeof ports);
    std::string path = "usb:" + std::to_string(libusb_get_bus_number(dev)) + "-";
    // A device without a port chain, such as a root hub, gets port 0.
    if (n <= 0) return path + "0";
    for (int i = 0; i < n; ++i) {
        if (i > 0) path += '.';
        path += std::to_string(ports[i]);
    }
    return path;
}

// The paths of the present devices with the configured id.
std::vector<std::string> ListInstruments() {
    std::vector<std::string> paths;
    UsbId id{};
    if (!ConfiguredId(&id) || Context() == nullptr) return paths;
    libusb_device** list = nullptr;
    const ssize_t n = libusb_get_device_list(context, &list);
    // An error makes n negative, and the loop is then skipped.
    for (ssize_t i = 0; i < n; ++i) {
        if (Matches(list[i], id)) paths.push_back(DevicePath(list[i]));
    }
    // The 1 also drops the list's references to the devices; only the path strings are kept.
    if (list != nullptr) libusb_free_device_list(list, 1);
    return paths;
}

// A pipe's number is its position in OpenUsbDevice::pipes, not its endpoint address.
struct Pipe {
    uint8_t address;
    uint8_t type;  // LIBUSB_TRANSFER_TYPE_*
};

// One opened device, shared by its device handle and pipe handles. users counts those handles, and
// claimed holds the interface numbers to give back before the close.
struct OpenUsbDevice {
    std::string path;
    libusb_device_handle* handle = nullptr;
    std::vector<int> claimed;
    std::vector<Pipe> pipes;
    int users = 0;
};

// Points into openDevices without owning the device; the entry counts as one user, which keeps the
// device alive.
struct HandleEntry {
    OpenUsbDevice* device;
    int pipe;  // -1 for the device itself
};

// The paths found by the last enumeration of index 0.
std::vector<std::string> members;
// Held by pointer so that a device stays at its address when the vector grows or shrinks, since
// handle entries refer to it.
std::vector<std::unique_ptr<OpenUsbDevice>> openDevices;
std::map<KorvinHandle, HandleEntry> handles;
// Closing does not give a number back, so a stale handle fails in Lookup and does not reach a
// newer device.
KorvinHandle nextHandle = 1;

// Destroys the device, so no handle entry may refer to it any more and dev must not be used
// afterwards. Interfaces are released before the close because releasing needs the open libusb
// handle.
void Release(OpenUsbDevice* dev) {
    for (int number : dev->claimed) libusb_release_interface(dev->handle, number);
    libusb_close(dev->handle);
    for (auto it = openDevices.begin(); it != openDevices.end(); ++it) {
        if (it->get() == dev) {
            openDevices.erase(it);
            break;
        }
    }
}

// Opens the device with this path and claims its interfaces, or answers the
// device already open under it.
OpenUsbDevice* Attach(const std::string& path) {
    // A pipe opened after the device reuses the same libusb handle and the interfaces already
    // claimed with it.
    for (auto& dev : openDevices) {
        if (dev->path == path) return dev.get();
    }
    UsbId id{};
    if (!ConfiguredId(&id) || Context() == nullptr) return nullptr;
    libusb_device** list = nullptr;
    const ssize_t n = libusb_get_device_list(context, &list);
    libusb_device* found = nullptr;
    for (ssize_t i = 0; i < n && found == nullptr; ++i) {
        if (Matches(list[i], id) && DevicePath(list[i]) == path) found = list[i];
    }
    auto dev = std::make_unique<OpenUsbDevice>();
    dev->path = path;
    // The open comes before the list is freed: found is only kept alive by the list, while an open
    // handle holds its own reference.
    const bool opened = found != nullptr && libusb_open(found, &dev->handle) == 0;
    if (list != nullptr) libusb_free_device_list(list, 1);
    if (!opened) return nullptr;
    // Lets libusb detach a kernel driver when an interface is claimed and attach it again on
    // release. The result is ignored because a driver still in the way shows up as a failed claim
    // below.
    libusb_set_auto_detach_kernel_driver(dev->handle, 1);

    libusb_config_descriptor* config = nullptr;
    if (libusb_get_active_config_descriptor(libusb_get_device(dev->handle), &config) != 0) {
        libusb_close(dev->handle);
        return nullptr;
    }
    bool ok = true;
    for (int i = 0; i < config->bNumInterfaces && ok; ++i) {
        const libusb_interface& itf = config->interface[i];
        if (itf.num_altsetting < 1) continue;
        const libusb_interface_descriptor& alt = itf.altsetting[0];
        // Claiming is all or nothing: one interface that cannot be had makes the whole attach
        // fail.
        if (libusb_claim_interface(dev->handle, alt.bInterfaceNumber) != 0) {
            ok = false;
            break;
        }
        dev->claimed.push_back(alt.bInterfaceNumber);
        // Numbering runs on across interfaces: with two endpoints in the first and one in the
        // second, the pipes are 0, 1 and 2. Only alternate setting 0 is considered.
        for (int e = 0; e < alt.bNumEndpoints; ++e) {
            dev->pipes.push_back(Pipe{alt.endpoint[e].bEndpointAddress,
                                      static_cast<uint8_t>(alt.endpoint[e].bmAttributes & 3)});
        }
    }
    libusb_free_config_descriptor(config);
    // The device is not in openDevices yet and has no destructor that closes it, so the claims and
    // the handle are undone here.
    if (!ok) {
        for (int number : dev->claimed) libusb_release_interface(dev->handle, number);
        libusb_close(dev->handle);
        return nullptr;
    }
    openDevices.push_back(std::move(dev));
    // dev is empty after the move, so the pointer is taken from the vector.
    return openDevices.back().get();
}

// Splits "<device path>\PIPE0n" into the device path and n; a device path
// alone gives pipe -1.  False for a malformed pipe suffix.
bool SplitPath(const std::string& path, std::string* device, int* pipe) {
    const size_t slash = path.rfind('\\');
    if (slash == std::string::npos) {
        *device = path;
        *pipe = -1;
        return true;
    }
    const std::string name = path.substr(slash + 1);
    // Only PIPE00 to PIPE02 are accepted: "usb:1-2\PIPE01" gives "usb:1-2" and 1. Whether the
    // device has that pipe is checked in Open.
    if (name.size() != 6 || name.compare(0, 5, "PIPE0") != 0 || name[5] < '0' || name[5] > '2') {
        return false;
    }
    *device = path.substr(0, slash);
    *pipe = name[5] - '0';
    return true;
}

HandleEntry* Lookup(KorvinHandle h) {
    auto it = handles.find(h);
    return it == handles.end() ? nullptr : &it->second;
}

// Finds the position of the active configuration. A descriptor request takes a position, while the
// device reports the active one by its bConfigurationValue, and the two often differ: a single
// configuration usually has value 1 but position 0. Falls back to 0 when nothing can be read.
int ConfigurationIndex(libusb_device* dev) {
    libusb_config_descriptor* active = nullptr;
    if (libusb_get_active_config_descriptor(dev, &active) != 0) return 0;
    const uint8_t value = active->bConfigurationValue;
    libusb_free_config_descriptor(active);
    libusb_device_descriptor d{};
    if (libusb_get_device_descriptor(dev, &d) != 0) return 0;
    for (uint8_t i = 0; i < d.bNumConfigurations; ++i) {
        libusb_config_descriptor* c = nullptr;
        if (libusb_get_config_descriptor(dev, i, &c) != 0) continue;
        const bool match = c->bConfigurationValue == value;
        libusb_free_config_descriptor(c);
        if (match) return i;
    }
    return 0;
}

int GetDescriptors(libusb_device_handle* h, void* out, uint32_t outLen, uint32_t* returned) {
    if (out == nullptr || outLen == 0) return 0;
    uint8_t set[KORVIN_DESCRIPTOR_SET_SIZE] = {};
    const int index = ConfigurationIndex(libusb_get_device(h));
    const int n = libusb_get_descriptor(h, LIBUSB_DT_CONFIG, static_cast<uint8_t>(index), set,
                                        static_cast<int>(sizeof set));
    // Fewer bytes than the 9 of a configuration header cannot be walked, so the request fails.
    if (n < LIBUSB_DT_CONFIG_SIZE) return 0;
    // The answer is cut to the caller's buffer or padded with zeros. The size returned includes
    // the padding, so a reader finds the end by a descriptor length of 0, not by the size.
    const uint32_t size = outLen < sizeof set ? outLen : static_cast<uint32_t>(sizeof set);
    std::memset(out, 0, outLen);
    std::memcpy(out, set, size);
    *returned = size;
    return 1;
}

int IsWorking(libusb_device_handle* h, void* out, uint32_t outLen, uint32_t* returned) {
    if (out == nullptr || outLen < 4) return 0;
    uint8_t status[2] = {};
    const int r = libusb_control_transfer(h, kDirectionIn | kTypeStandard | LIBUSB_RECIPIENT_DEVICE,
                                          LIBUSB_REQUEST_GET_STATUS, 0, 0, status, sizeof status,
                                          kStatusTimeoutMs);
    // A device that is gone fails the request itself. Other errors succeed with a working value of
    // 0, so callers must look at both the result and the value.
    if (r == LIBUSB_ERROR_NO_DEVICE) return 0;
    const uint32_t working = r == 2 ? 1 : 0;
    std::memcpy(out, &working, sizeof working);
    *returned = sizeof working;
    return 1;
}

int Control(libusb_device_handle* h, const void* in, uint32_t inLen, void* out, uint32_t outLen,
            uint32_t* returned) {
    if (in == nullptr || inLen < KORVIN_REQUEST_BLOCK_SIZE) return 0;
    const DecodedRequest r = DecodeRequestBlock(static_cast<const uint8_t*>(in));
    // Checked before any copy, because length bounds the copies to and from data. The selector
    // goes into the recipient bits, where 3 (other) is the highest value let through.
    if (r.length > KORVIN_MAX_CONTROL_DATA || r.selector > LIBUSB_RECIPIENT_OTHER) return 0;
    // A vendor IN request to the device gives 0x80 | 0x40 | 0 = 0xC0, the matching OUT request
    // 0x40.
    const uint8_t requestType =
        static_cast<uint8_t>((r.isOut ? kDirectionOut : kDirectionIn) |
                             (r.typeFlag ? kTypeVendor : kTypeStandard) | r.selector);
    uint8_t data[KORVIN_MAX_CONTROL_DATA] = {};
    if (r.isOut) {
        std::memcpy(data, r.data, r.length);
    } else if (r.length > outLen || (r.length > 0 && out == nullptr)) {
        return 0;
    }
    const int n = libusb_control_transfer(h, requestType, r.request, r.value, r.index, data,
                                          r.length, kControlTimeoutMs);
    if (n < 0 || n > r.length) return 0;
    if (r.isOut) {
        // A partly sent OUT request is a failure, whereas a short IN reply succeeds and reports
        // the bytes that came.
        if (n != r.length) return 0;
        *returned = 0;
        return 1;
    }
    if (n > 0) std::memcpy(out, data, static_cast<size_t>(n));
    *returned = static_cast<uint32_t>(n);
    return 1;
}

int Enumerate(int index, char* path, size_t pathCap) {
    if (index < 0) return KORVIN_ENUM_NO_MORE;
    // Only index 0 scans the bus; later indexes read the same snapshot. A caller has to start at 0
    // and count up to see a consistent list.
    if (index == 0) members = ListInstruments();
    if (static_cast<size_t>(index) >= members.size()) return KORVIN_ENUM_NO_MORE;
    const std::string& member = members[static_cast<size_t>(index)];
    // The terminating zero needs room too, so a path of 7 characters takes a buffer of 8.
    if (path == nullptr || member.size() + 1 > pathCap) return KORVIN_ENUM_FAILED;
    std::memcpy(path, member.c_str(), member.size() + 1);
    return KORVIN_ENUM_OK;
}

KorvinHandle Open(const char* path) {
    if (path == nullptr) return KORVIN_INVALID_HANDLE;
    std::string devicePath;
    int pipe = -1;
    if (!SplitPath(path, &devicePath, &pipe)) return KORVIN_INVALID_HANDLE;
    OpenUsbDevice* dev = Attach(devicePath);
    if (dev == nullptr) return KORVIN_INVALID_HANDLE;
    if (pipe >= 0 && static_cast<size_t>(pipe) >= dev->pipes.size()) {
        // With no users the device was attached just for this call and is let go again; otherwise
        // other handles still need it.
        if (dev->users == 0) Release(dev);
        return KORVIN_INVALID_HANDLE;
    }
    ++dev->users;
    const KorvinHandle h = nextHandle++;
    handles[h] = HandleEntry{dev, pipe};
    return h;
}

int Request(KorvinHandle h, uint32_t code, const void* in, uint32_t inLen, void* out,
            uint32_t outLen, uint32_t* returned) {
    HandleEntry* e = Lookup(h);
    if (e == nullptr || returned == nullptr) return 0;
    *returned = 0;
    libusb_device_handle* usb = e->device->handle;
    // The only request made on a pipe handle. All others need the device handle, which the test
    // after this block enforces.
    if (code == IOCTL_RESET_PIPE) {
        if (e->pipe < 0) return 0;
        const Pipe& p = e->device->pipes[static_cast<size_t>(e->pipe)];
        return libusb_clear_halt(usb, p.address) == 0 ? 1 : 0;
    }
    if (e->pipe >= 0) return 0;
    switch (code) {
        case IOCTL_GET_DESCRIPTORS:
            return GetDescriptors(usb, out, outLen, returned);
        case IOCTL_RESET_DEVICE:
            return libusb_reset_device(usb) == 0 ? 1 : 0;
        case IOCTL_IS_WORKING:
            return IsWorking(usb, out, outLen, returned);
        case IOCTL_CONTROL_TRANSFER:
            return Control(usb, in, inLen, out, outLen, returned);
        default:
            return 0;
    }
}

int Read(KorvinHandle h, void* buf, uint32_t len, uint32_t* got) {
    HandleEntry* e = Lookup(h);
    if (e == nullptr || e->pipe < 0 || got == nullptr) return 0;
    *got = 0;
    const Pipe& p = e->device->pipes[static_cast<size_t>(e->pipe)];
    // Only IN pipes can be read, and libusb takes the length as an int.
    if ((p.address & LIBUSB_ENDPOINT_IN) == 0 || len > INT_MAX) return 0;
    if (len == 0) return 1;
    if (buf == nullptr) return 0;
    int transferred = 0;
    // Stays in place for isochronous and control endpoints, which then fail below without a
    // transfer.
    int r = LIBUSB_ERROR_NOT_SUPPORTED;
    auto* data = static_cast<unsigned char*>(buf);
    if (p.type == LIBUSB_TRANSFER_TYPE_BULK) {
        r = libusb_bulk_transfer(e->device->handle, p.address, data, static_cast<int>(len),
                                 &transferred, pipeReadTimeoutMs);
    } else if (p.type == LIBUSB_TRANSFER_TYPE_INTERRUPT) {
        r = libusb_interrupt_transfer(e->device->handle, p.address, data, static_cast<int>(len),
                                      &transferred, pipeReadTimeoutMs);
    }
    // A short packet can end a read early with success, so *got may be less than len. A timeout
    // counts as a failure.
    if (r != 0 || transferred < 0) return 0;
    *got = static_cast<uint32_t>(transferred);
    return 1;
}

int Close(KorvinHandle h) {
    auto it = handles.find(h);
    if (it == handles.end()) return 0;
    OpenUsbDevice* dev = it->second.device;
    // The entry goes first, since Release may destroy the device it points to; dev was copied out
    // beforehand for that reason.
    handles.erase(it);
    if (--dev->users == 0) Release(dev);
    return 1;
}

const KorvinDriverPort kPort = {
    .name = "libusb",
    .enumerate = Enumerate,
    .open = Open,
    .request = Request,
    .read = Read,
    .close = Close,
    .watch = WatchUsbDevices,
    .unwatch = UnwatchUsbDevices,
};

}  // namespace

// A value of 0 makes libusb wait without a limit.
void SetLibusbPipeReadTimeoutMs(unsigned ms) {
    pipeReadTimeoutMs = ms;
}

}  // namespace korvinusb

// Returns a table with static lifetime, which the caller must not free.
extern "C" const KorvinDriverPort* korvin_libusb_port(void) {
    return &korvinusb::kPort;
}
