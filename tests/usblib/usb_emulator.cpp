/*
 * Puts fake USB devices into a umockdev testbed and plays the instrument behind one node of its
 * usbfs. The constructor adds the sysfs records, swaps the instrument's node for a FIFO and
 * attaches OnIoctl, which passes requests to HandleIoctl on umockdev's thread. A submitted URB
 * goes into urbs_: control and OUT transfers are finished at once, while an IN transfer waits for
 * QueueIn, a discard or Unplug, and a later reap request hands it back. The test's calls and the
 * ioctl handler share queues, logs and flags under mutex_. A change that makes a URB reapable must
 * be followed by Evaluate, because libusb is woken through the FIFO.
 */
#include "tests/usblib/usb_emulator.h"

// clang-format off
#include <sys/ioctl.h>
#include <linux/usbdevice_fs.h>
// clang-format on
#include <fcntl.h>
#include <sys/stat.h>
#include <umockdev.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <tuple>

namespace {

// Must name the node that DeviceRecord builds for device number 2, since the FIFO and the ioctl
// handler are attached by this path.
constexpr const char* kNode = "/dev/bus/usb/001/002";
// Must match the path DeviceRecord builds for port 3; the uevents and the removal find the device
// by it.
constexpr const char* kPassingSysPath = "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-3";

std::string Hex(const std::vector<uint8_t>& bytes) {
    std::string s;
    // Two hex digits and the terminating zero.
    char b[3];
    for (uint8_t v : bytes) {
        std::snprintf(b, sizeof b, "%02x", v);
        s += b;
    }
    return s;
}

// The standard 18-byte USB device descriptor, with 16-bit fields low byte first: vendor 0x1234
// becomes 0x34, 0x12. The three string indices near the end are 0, so the names come only from the
// sysfs attributes in DeviceRecord. The last byte promises one configuration, which is the one
// appended there.
std::vector<uint8_t> DeviceDescriptor(uint16_t vendor, uint16_t product) {
    return {18,
            1,
            0x00,
            0x02,
            0,
            0,
            0,
            64,
            static_cast<uint8_t>(vendor & 0xFF),
            static_cast<uint8_t>(vendor >> 8),
            static_cast<uint8_t>(product & 0xFF),
            static_cast<uint8_t>(product >> 8),
            0x00,
            0x01,
            0,
            0,
            0,
            1};
}

// A device of the emulated bus: its sysfs entry and node, with the
// manufacturer and product strings where they are not empty.
std::string DeviceRecord(int port, int devnum, uint16_t vendor, uint16_t product,
                         const std::vector<uint8_t>& config, const std::string& manufacturer = "",
                         const std::string& productName = "") {
    // The sysfs descriptors attribute holds the device descriptor directly followed by the
    // configuration set, so the order of these two steps matters.
    std::vector<uint8_t> descriptors = DeviceDescriptor(vendor, product);
    descriptors.insert(descriptors.end(), config.begin(), config.end());
    char node[32];
    // The node name pads the number to three digits, so 2 gives bus/usb/001/002, while DEVNUM and
    // devnum below carry it unpadded.
    std::snprintf(node, sizeof node, "bus/usb/001/%03d", devnum);
    std::string r;
    r += "P: /devices/pci0000:00/0000:00:14.0/usb1/1-" + std::to_string(port) + "\n";
    r += std::string("N: ") + node + "\n";
    r += "E: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\n";
    r += std::string("E: DEVNAME=/dev/") + node + "\n";
    r += "E: BUSNUM=001\nE: DEVNUM=" + std::to_string(devnum) + "\n";
    // The doubled backslash leaves a literal \n in the record, which umockdev turns into the
    // newline that ends a sysfs attribute; the plain \n ends the record's own line.
    r += "A: busnum=1\\n\nA: devnum=" + std::to_string(devnum) + "\\n\n";
    r += "A: speed=480\\n\nA: bConfigurationValue=1\\n\n";
    if (!manufacturer.empty()) r += "A: manufacturer=" + manufacturer + "\\n\n";
    if (!productName.empty()) r += "A: product=" + productName + "\\n\n";
    // H: marks a binary attribute given in hex, needed because descriptors contain zero bytes.
    r += "H: descriptors=" + Hex(descriptors) + "\n";
    return r;
}

// Bridges the GObject signal to the member function; the result tells umockdev whether the request
// was handled.
gboolean OnIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self) {
    return static_cast<UsbEmulator*>(self)->HandleIoctl(client) ? TRUE : FALSE;
}

}  // namespace

// A transfer from its submission until it is reaped. It owns one reference to the client and one
// to the data, so the code that deletes it must drop both first.
struct UsbEmulator::Urb {
    UMockdevIoctlClient* client;
    UMockdevIoctlData* data;  // the resolved URB, its buffer resolved below it
    // True once status and actual_length are final; an IN transfer that waits for data stays false
    // until it is reaped or discarded.
    bool done = false;
};

// Bytes 2 and 3 of the first row are the total length and must follow a change to the rows:
// 9+9+7+7+9+7+7 = 55. A bulk packet size of 0x00, 0x02 is 512, low byte first. The endpoint
// addresses are repeated in the SUBMITURB case of HandleIoctl, so a new endpoint has to be added
// there as well.
std::vector<uint8_t> UsbEmulator::ConfigurationSet() {
    return {9, 2, 55,   0, 2,    1,    0,  0x80, 50,  // configuration
            9, 4, 0,    0, 2,    0xFF, 0,  0,    0,   // interface 0
            7, 5, 0x81, 2, 0x00, 0x02, 0,             // bulk IN
            7, 5, 0x82, 2, 0x00, 0x02, 0,             // bulk IN
            9, 4, 1,    0, 2,    0xFF, 0,  0,    0,   // interface 1
            7, 5, 0x83, 3, 8,    0,    10,            // interrupt IN
            7, 5, 0x04, 2, 0x00, 0x02, 0};            // bulk OUT
}

// Total length 9+9+9+7 = 34. The set is seen only through sysfs, as the ioctl handler is attached
// to the instrument's node alone.
std::vector<uint8_t> UsbEmulator::MouseConfigurationSet() {
    return {9, 2,    34,   0, 1, 1, 0,    0xA0, 50,  // configuration
            9, 4,    0,    0, 1, 3, 1,    2,    0,   // interface 0: HID, boot mouse
            9, 0x21, 0x11, 1, 0, 1, 0x22, 52,   0,   // HID descriptor
            7, 5,    0x81, 3, 4, 0, 10};             // interrupt IN
}

// Total length 9+9+7+7 = 32.
std::vector<uint8_t> UsbEmulator::StorageConfigurationSet() {
    return {9, 2, 32,   0, 1,    1,    0, 0x80, 100,  // configuration
            9, 4, 0,    0, 2,    8,    6, 0x50, 0,    // interface 0: mass storage, SCSI, BOT
            7, 5, 0x81, 2, 0x00, 0x02, 0,             // bulk IN
            7, 5, 0x02, 2, 0x00, 0x02, 0};            // bulk OUT
}

std::string UsbEmulator::RootDir() {
    // The returned string belongs to the caller, hence the copy and g_free.
    gchar* root = umockdev_testbed_get_root_dir(static_cast<UMockdevTestbed*>(testbed_));
    std::string dir = root;
    g_free(root);
    return dir;
}

UsbEmulator& UsbEmulator::Instance() {
    // Allocated and never deleted, so no destructor runs at exit while umockdev's thread could
    // still call into the object.
    static UsbEmulator* emulator = new UsbEmulator();
    return *emulator;
}

UsbEmulator::UsbEmulator() {
    UMockdevTestbed* testbed = umockdev_testbed_new();
    testbed_ = testbed;
    GError* error = nullptr;
    const std::vector<uint8_t> instrument = ConfigurationSet();
    // The first record has to stay port 1, device 2: that is the device behind kNode.
    for (const std::string& record :
         {DeviceRecord(1, 2, kEmuVendor, kEmuProduct, instrument, "TAVELCO", "KORVIN tachometer"),
          DeviceRecord(2, 3, kEmuVendor, kEmuOtherProduct, instrument),
          DeviceRecord(4, 5, kEmuMouseVendor, kEmuMouseProduct, MouseConfigurationSet(), "Logitech",
                       "USB Optical Mouse"),
          DeviceRecord(5, 6, kEmuStorageVendor, kEmuStorageProduct, StorageConfigurationSet(),
                       "SanDisk", "Cruzer Blade")}) {
        if (!umockdev_testbed_add_from_string(testbed, record.c_str(), &error)) {
            std::fprintf(stderr, "umockdev: %s\n", error->message);
            std::abort();
        }
    }
    // A regular file always polls ready, which would spin libusb's event
    // loop: make the node a FIFO whose one page is full while nothing can be
    // reaped and empty while something can.
    gchar* root = umockdev_testbed_get_root_dir(testbed);
    const std::string path = std::string(root) + kNode;
    g_free(root);
    // Adding the record created a file at this path, and mkfifo fails if the name exists.
    unlink(path.c_str());
    if (mkfifo(path.c_str(), 0666) != 0) std::abort();
    // Opening a FIFO for both reading and writing does not wait for a peer on Linux. O_NONBLOCK
    // lets the loops in Evaluate end with an error once the pipe is empty or full, instead of
    // hanging.
    fifo_ = open(path.c_str(), O_RDWR | O_NONBLOCK);
    // With a capacity of one page, a single 4096-byte write fills the pipe and makes it
    // unwritable.
    if (fifo_ < 0 || fcntl(fifo_, F_SETPIPE_SZ, 4096) < 0) std::abort();
    std::lock_guard<std::mutex> lock(mutex_);
    // No URB exists yet, so this fills the FIFO: the node starts out as not ready.
    Evaluate();

    UMockdevIoctlBase* handler = umockdev_ioctl_base_new();
    g_signal_connect_after(handler, "handle-ioctl", G_CALLBACK(OnIoctl), this);
    if (!umockdev_testbed_attach_ioctl(testbed, kNode, handler, &error)) {
        std::fprintf(stderr, "umockdev: %s\n", error->message);
        std::abort();
    }
}

// Leaves urbs_ alone, because that list is changed on umockdev's thread only; HandleIoctl drops
// leftover transfers once their client has disconnected.
void UsbEmulator::Reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    unplugged_ = false;
    replies_.clear();
    stalls_.clear();
    inQueues_.clear();
    setups_.clear();
    clearedHalts_.clear();
    claimed_.clear();
    resets_ = 0;
    discards_ = 0;
}

// A second call for the same pair replaces the first. The configuration descriptor and the
// GET_STATUS answer built into CompleteControl come before this table, so a reply set for those is
// not used.
void UsbEmulator::SetReply(uint8_t requestType, uint8_t request, std::vector<uint8_t> data) {
    std::lock_guard<std::mutex> lock(mutex_);
    replies_[{requestType, request}] = std::move(data);
}

// A stall wins over a reply for the same pair and stays until Reset; neither a cleared halt nor a
// device reset removes it.
void UsbEmulator::SetStall(uint8_t requestType, uint8_t request) {
    std::lock_guard<std::mutex> lock(mutex_);
    stalls_[{requestType, request}] = true;
}

// Data may be queued before or after the transfer is submitted, as it is matched up only when the
// URB is reaped. An empty chunk completes one transfer with zero bytes.
void UsbEmulator::QueueIn(uint8_t endpoint, std::vector<uint8_t> data) {
    std::lock_guard<std::mutex> lock(mutex_);
    inQueues_[endpoint].push_back(std::move(data));
    Evaluate();
}

void UsbEmulator::Unplug() {
    std::lock_guard<std::mutex> lock(mutex_);
    unplugged_ = true;
    // Pending transfers have just become reapable, so the FIFO must be drained for libusb to
    // collect them.
    Evaluate();
}

// The entry is added before the uevent goes out, so that a listener reading sysfs on "add" finds
// the device.
void UsbEmulator::PlugPassingDevice() {
    auto* testbed = static_cast<UMockdevTestbed*>(testbed_);
    GError* error = nullptr;
    if (!umockdev_testbed_add_from_string(
            testbed, DeviceRecord(3, 4, kEmuVendor, kEmuPassingProduct, ConfigurationSet()).c_str(),
            &error)) {
        std::fprintf(stderr, "umockdev: %s\n", error->message);
        std::abort();
    }
    umockdev_testbed_uevent(testbed, kPassingSysPath, "add");
}

void UsbEmulator::UnplugPassingDevice() {
    auto* testbed = static_cast<UMockdevTestbed*>(testbed_);
    umockdev_testbed_uevent(testbed, kPassingSysPath, "remove");
    umockdev_testbed_remove_device(testbed, kPassingSysPath);
}

// Lets a test act when a read is really pending. It returns at once if one already is. After
// Unplug it finds none, since Reapable then holds for all transfers.
bool UsbEmulator::WaitForWaitingIn(uint8_t endpoint, std::chrono::seconds watchdog) {
    std::unique_lock<std::mutex> lock(mutex_);
    return submitted_.wait_for(lock, watchdog, [&] {
        for (const Urb* urb : urbs_) {
            const auto* u = reinterpret_cast<const usbdevfs_urb*>(urb->data->data);
            // A closed file's URB stays listed until the next ioctl sweeps it out, so the client's
            // connection is checked too.
            if (u->endpoint == endpoint && !Reapable(*urb) &&
                umockdev_ioctl_client_get_connected(urb->client))
                return true;
        }
        return false;
    });
}

std::vector<SeenSetup> UsbEmulator::Setups() {
    std::lock_guard<std::mutex> lock(mutex_);
    return setups_;
}

std::vector<SeenSetup> UsbEmulator::VendorSetups() {
    std::vector<SeenSetup> out;
    // Setups takes the lock and returns a copy; locking here as well would deadlock, as mutex_ is
    // not recursive.
    for (const SeenSetup& s : Setups()) {
        // Bits 5 and 6 of the request type hold its class, and 0x40 means vendor. Both 0x40 (OUT)
        // and 0xC0 (IN) pass, while the standard 0x80 gives 0.
        if ((s.requestType & 0x60) == 0x40) out.push_back(s);
    }
    return out;
}

std::vector<uint8_t> UsbEmulator::ClearedHalts() {
    std::lock_guard<std::mutex> lock(mutex_);
    return clearedHalts_;
}

std::vector<unsigned> UsbEmulator::ClaimedInterfaces() {
    std::lock_guard<std::mutex> lock(mutex_);
    return claimed_;
}

int UsbEmulator::Resets() {
    std::lock_guard<std::mutex> lock(mutex_);
    return resets_;
}

int UsbEmulator::Discards() {
    std::lock_guard<std::mutex> lock(mutex_);
    return discards_;
}

// Needs mutex_. Tells whether a reap request would return this URB now: it is finished, the device
// is gone, or it is an IN transfer with a chunk queued for its endpoint.
bool UsbEmulator::Reapable(const Urb& urb) {
    if (urb.done || unplugged_) return true;
    const auto* u = reinterpret_cast<const usbdevfs_urb*>(urb.data->data);
    auto it = inQueues_.find(u->endpoint);
    return (u->endpoint & 0x80) != 0 && it != inQueues_.end() && !it->second.empty();
}

// libusb polls a usbfs node for writability, so an empty FIFO means "something to reap" and a full
// one means "wait". fifoFull_ remembers the state, and the pipe is touched only when it has to
// change.
void UsbEmulator::Evaluate() {
    bool ready = false;
    for (const Urb* urb : urbs_) ready = ready || Reapable(*urb);
    char page[4096];
    if (ready && fifoFull_) {
        while (read(fifo_, page, sizeof page) > 0) {
        }
        fifoFull_ = false;
    } else if (!ready && !fifoFull_) {
        std::memset(page, 0, sizeof page);
        while (write(fifo_, page, sizeof page) > 0) {
        }
        fifoFull_ = true;
    }
}

// Needs mutex_. Finishes a control transfer on submission: the buffer starts with the 8-byte setup
// packet, followed by the data stage. The request is logged before the stall check, so stalled
// requests show up in Setups too.
void UsbEmulator::CompleteControl(Urb& urb) {
    auto* u = reinterpret_cast<usbdevfs_urb*>(urb.data->data);
    auto* buffer = static_cast<uint8_t*>(u->buffer);
    SeenSetup s{buffer[0],
                buffer[1],
                static_cast<uint16_t>(buffer[2] | (buffer[3] << 8)),
                static_cast<uint16_t>(buffer[4] | (buffer[5] << 8)),
                static_cast<uint16_t>(buffer[6] | (buffer[7] << 8)),
                {}};
    const bool in = (s.requestType & 0x80) != 0;
    if (!in) s.data.assign(buffer + 8, buffer + 8 + s.length);
    setups_.push_back(s);
    urb.done = true;
    u->actual_length = 0;
    u->status = 0;
    const std::pair<uint8_t, uint8_t> key{s.requestType, s.request};
    // Looking up a pair without a stall inserts false, which reads the same as absent.
    if (stalls_[key]) {
        u->status = -EPIPE;
        return;
    }
    if (!in) {
        // actual_length counts the data stage without the 8 setup bytes. An OUT request succeeds
        // without an entry in replies_.
        u->actual_length = s.length;
        return;
    }
    std::vector<uint8_t> reply;
    // GET_DESCRIPTOR for type 2 (configuration), index 0. A host usually asks for 9 bytes first,
    // reads the total length 55 and asks again.
    if (s.requestType == 0x80 && s.request == 6 && s.value == 0x0200) {
        reply = ConfigurationSet();
    } else if (s.requestType == 0x80 && s.request == 0) {
        // GET_STATUS of the device: two zero bytes.
        reply = {0, 0};
    } else if (auto it = replies_.find(key); it != replies_.end()) {
        reply = it->second;
    } else {
        // An IN request nobody prepared is answered as a stall, which is how a device refuses an
        // unsupported request.
        u->status = -EPIPE;
        return;
    }
    // A reply is cut to the length asked for: 55 bytes against a request for 9 copies 9. A shorter
    // reply gives a short transfer.
    const size_t n = std::min<size_t>(reply.size(), s.length);
    std::memcpy(buffer + 8, reply.data(), n);
    u->actual_length = static_cast<int>(n);
}

// Answers one ioctl. The lock is held until return, even after the client has been completed, so
// the test's calls see the lists only between requests.
bool UsbEmulator::HandleIoctl(void* clientPtr) {
    auto* client = static_cast<UMockdevIoctlClient*>(clientPtr);
    const gulong request = umockdev_ioctl_client_get_request(client);
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    std::lock_guard<std::mutex> lock(mutex_);
    // Transfers of a closed file can never be reaped: forget them.
    for (auto it = urbs_.begin(); it != urbs_.end();) {
        if (umockdev_ioctl_client_get_connected((*it)->client)) {
            ++it;
            continue;
        }
        umockdev_ioctl_data_unref((*it)->data);
        g_object_unref((*it)->client);
        delete *it;
        it = urbs_.erase(it);
    }
    // A vanished device fails with ENODEV, but reaping, discarding and releasing still go through
    // so that libusb can collect its pending transfers and clean up.
    if (unplugged_ && request != USBDEVFS_REAPURBNDELAY && request != USBDEVFS_DISCARDURB &&
        request != USBDEVFS_RELEASEINTERFACE) {
        umockdev_ioctl_client_complete(client, -1, ENODEV);
        return true;
    }
    switch (request) {
        case USBDEVFS_GET_CAPABILITIES: {
            UMockdevIoctlData* d = umockdev_ioctl_data_resolve(arg, 0, sizeof(guint32), nullptr);
            // REAP_AFTER_DISCONNECT promises that URBs can be collected after an unplug, which the
            // check above and the reap case below keep.
            const guint32 caps = USBDEVFS_CAP_BULK_SCATTER_GATHER |
                                 USBDEVFS_CAP_NO_PACKET_SIZE_LIM | USBDEVFS_CAP_BULK_CONTINUATION |
                                 USBDEVFS_CAP_ZERO_PACKET | USBDEVFS_CAP_REAP_AFTER_DISCONNECT;
            std::memcpy(d->data, &caps, sizeof caps);
            umockdev_ioctl_data_unref(d);
            umockdev_ioctl_client_complete(client, 0, 0);
            return true;
        }
        case USBDEVFS_CLAIMINTERFACE:
        // Both requests share this code because the structure of DISCONNECT_CLAIM begins with the
        // interface number. The log is not shortened on release.
        case USBDEVFS_DISCONNECT_CLAIM: {
            UMockdevIoctlData* d = umockdev_ioctl_data_resolve(arg, 0, sizeof(unsigned), nullptr);
            unsigned number = 0;
            std::memcpy(&number, d->data, sizeof number);
            umockdev_ioctl_data_unref(d);
            claimed_.push_back(number);
            umockdev_ioctl_client_complete(client, 0, 0);
            return true;
        }
        case USBDEVFS_CLEAR_HALT: {
            UMockdevIoctlData* d = umockdev_ioctl_data_resolve(arg, 0, sizeof(unsigned), nullptr);
            unsigned endpoint = 0;
            std::memcpy(&endpoint, d->data, sizeof endpoint);
            umockdev_ioctl_data_unref(d);
            clearedHalts_.push_back(static_cast<uint8_t>(endpoint));
            umockdev_ioctl_client_complete(client, 0, 0);
            return true;
        }
        case USBDEVFS_RESET:
            ++resets_;
            umockdev_ioctl_client_complete(client, 0, 0);
            return true;
        case USBDEVFS_RELEASEINTERFACE:
        case USBDEVFS_SETINTERFACE:
        case USBDEVFS_SETCONFIGURATION:
        case USBDEVFS_RESETEP:
            umockdev_ioctl_client_complete(client, 0, 0);
            return true;
        case USBDEVFS_GETDRIVER:
        case USBDEVFS_IOCTL:
            // ENODATA says that no kernel driver is bound to the interface.
            umockdev_ioctl_client_complete(client, -1, ENODATA);
            return true;
        case USBDEVFS_GET_SPEED:
            // The speed is the ioctl's own result: 3 is high speed in the kernel's numbering,
            // matching speed=480 in DeviceRecord.
            umockdev_ioctl_client_complete(client, 3, 0);
            return true;
        case USBDEVFS_CONNECTINFO: {
            UMockdevIoctlData* d =
                umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_connectinfo), nullptr);
            // Device number 2, as in the instrument's record, and not a low-speed device.
            usbdevfs_connectinfo info{2, 0};
            std::memcpy(d->data, &info, sizeof info);
            umockdev_ioctl_data_unref(d);
            umockdev_ioctl_client_complete(client, 0, 0);
            return true;
        }
        case USBDEVFS_SUBMITURB: {
            UMockdevIoctlData* data =
                umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_urb), nullptr);
            auto* u = reinterpret_cast<usbdevfs_urb*>(data->data);
            // Resolving makes the client's transfer buffer reachable through u->buffer;
            // CompleteControl and the reap case rely on that.
            UMockdevIoctlData* buffer =
                umockdev_ioctl_data_resolve(data, offsetof(usbdevfs_urb, buffer),
                                            static_cast<gsize>(u->buffer_length), nullptr);
            umockdev_ioctl_data_unref(buffer);  // the URB keeps it
            // Endpoint 0 and the four endpoints of ConfigurationSet.
            const bool known = u->endpoint == 0 || u->endpoint == 0x81 || u->endpoint == 0x82 ||
                               u->endpoint == 0x83 || u->endpoint == 0x04;
            if (!known) {
                umockdev_ioctl_data_unref(data);
                umockdev_ioctl_client_complete(client, -1, ENOENT);
                return true;
            }
            // The client reference keeps the pointer valid for the later comparisons and the
            // connection check.
            auto* urb = new Urb{static_cast<UMockdevIoctlClient*>(g_object_ref(client)), data};
            if (u->type == USBDEVFS_URB_TYPE_CONTROL) CompleteControl(*urb);
            if ((u->endpoint & 0x80) == 0 && u->type != USBDEVFS_URB_TYPE_CONTROL) {
                u->actual_length = u->buffer_length;  // OUT data is taken at once
                u->status = 0;
                urb->done = true;
            }
            urbs_.push_back(urb);
            umockdev_ioctl_client_complete(client, 0, 0);
            Evaluate();
            // Sent after the URB is in urbs_, so a woken WaitForWaitingIn finds it.
            submitted_.notify_all();
            return true;
        }
        case USBDEVFS_DISCARDURB: {
            // The argument is the URB's address in the client, so it is compared with client_addr
            // and not with the local copy.
            const gulong address = reinterpret_cast<gulong>(*reinterpret_cast<void**>(arg->data));
            for (Urb* urb : urbs_) {
                // A finished URB can no longer be cancelled and falls through to EINVAL. A
                // discarded one stays in the list, as libusb still has to reap it.
                if (urb->client == client && urb->data->client_addr == address && !urb->done) {
                    auto* u = reinterpret_cast<usbdevfs_urb*>(urb->data->data);
                    u->status = -ENOENT;
                    u->actual_length = 0;
                    urb->done = true;
                    ++discards_;
                    umockdev_ioctl_client_complete(client, 0, 0);
                    Evaluate();
                    return true;
                }
            }
            umockdev_ioctl_client_complete(client, -1, EINVAL);
            return true;
        }
        case USBDEVFS_REAPURBNDELAY: {
            for (auto it = urbs_.begin(); it != urbs_.end(); ++it) {
                Urb* urb = *it;
                // The list is in submission order, so of two reads waiting on one endpoint the
                // older gets the chunk.
                if (urb->client != client || !Reapable(*urb)) continue;
                auto* u = reinterpret_cast<usbdevfs_urb*>(urb->data->data);
                // A transfer finished before the unplug keeps its own result; only one still
                // waiting ends with ESHUTDOWN.
                if (!urb->done && unplugged_) {
                    u->status = -ESHUTDOWN;
                    u->actual_length = 0;
                } else if (!urb->done) {
                    auto& queue = inQueues_[u->endpoint];
                    std::vector<uint8_t>& chunk = queue.front();
                    const size_t n =
                        std::min<size_t>(chunk.size(), static_cast<size_t>(u->buffer_length));
                    std::memcpy(u->buffer, chunk.data(), n);
                    u->actual_length = static_cast<int>(n);
                    u->status = 0;
                    // What does not fit stays at the front for the next transfer: a 100-byte chunk
                    // read with a 64-byte buffer gives 64, then 36.
                    chunk.erase(chunk.begin(), chunk.begin() + static_cast<long>(n));
                    if (chunk.empty()) queue.erase(queue.begin());
                }
                UMockdevIoctlData* pointer =
                    umockdev_ioctl_data_resolve(arg, 0, sizeof(gpointer), nullptr);
                // Gives the client back the address of its own URB, by which libusb recognises the
                // transfer.
                umockdev_ioctl_data_set_ptr(pointer, 0, urb->data);
                umockdev_ioctl_data_unref(pointer);
                umockdev_ioctl_data_unref(urb->data);
                g_object_unref(urb->client);
                delete urb;
                // Erasing invalidates the iterator, so the loop must not go on; one request reaps
                // one URB.
                urbs_.erase(it);
                umockdev_ioctl_client_complete(client, 0, 0);
                Evaluate();
                return true;
            }
            // EAGAIN means nothing is ready yet; ENODEV after an unplug tells libusb that no URBs
            // are left to collect.
            umockdev_ioctl_client_complete(client, -1, unplugged_ ? ENODEV : EAGAIN);
            Evaluate();
            return true;
        }
        default:
            return false;
    }
}
