// The attached devices as korvin-probe --list, korvin-cli devices and the
// Choose Instrument dialog see them, on the emulated bus (umockdev): the
// instrument marked by its descriptors and a mouse and a storage stick not,
// their strings, a device plugged in and out, a node this user may not open;
// and that looking sends nothing to any device.
#include "usblib/usb_devices.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/usblib/usb_emulator.h"
#include "tools/device_list.h"

namespace {

const korvinusb::UsbDeviceEntry* Find(const std::vector<korvinusb::UsbDeviceEntry>& devices,
                                      const std::string& port) {
    for (const auto& d : devices) {
        if (d.port == port) return &d;
    }
    return nullptr;
}

class UsbDevicesTest : public ::testing::Test {
protected:
    void SetUp() override { UsbEmulator::Instance().Reset(); }
};

TEST_F(UsbDevicesTest, ListsEveryDeviceAndMarksTheInstrumentOnly) {
    const std::vector<korvinusb::UsbDeviceEntry> devices = korvinusb::ListUsbDevices();
    // clang-format off
    const struct {
        const char* port; uint16_t vendor, product; const char* manufacturer; const char* name;
        int address; bool instrument;
    } rows[] = {
        {"1-1", kEmuVendor,        kEmuProduct,        "TAVELCO",  "KORVIN tachometer", 2, true},
        {"1-2", kEmuVendor,        kEmuOtherProduct,   "",         "",                  3, true},
        {"1-4", kEmuMouseVendor,   kEmuMouseProduct,   "Logitech", "USB Optical Mouse", 5, false},
        {"1-5", kEmuStorageVendor, kEmuStorageProduct, "SanDisk",  "Cruzer Blade",      6, false},
    };
    // clang-format on
    for (const auto& row : rows) {
        SCOPED_TRACE(row.port);
        const korvinusb::UsbDeviceEntry* d = Find(devices, row.port);
        EXPECT_NE(d, nullptr);
        if (d == nullptr) continue;
        EXPECT_EQ(d->id.vendor, row.vendor);
        EXPECT_EQ(d->id.product, row.product);
        EXPECT_EQ(d->manufacturer, row.manufacturer);
        EXPECT_EQ(d->product, row.name);
        EXPECT_EQ(d->bus, 1);
        EXPECT_EQ(d->address, row.address);
        EXPECT_EQ(d->path, std::string("usb:") + row.port);
        EXPECT_EQ(d->node, "/dev/bus/usb/001/00" + std::to_string(row.address));
        EXPECT_EQ(d->instrument, row.instrument);
    }
    EXPECT_EQ(Find(devices, "1-3"), nullptr);
    // As lsusb would say it, with the chosen one marked.
    const korvinusb::UsbIdChoice chosen{korvinusb::UsbIdSource::kProfile, "1234:5678"};
    const std::string text = korvinprobe::DeviceListText(devices, chosen);
    for (const char* line :
         {"Bus 001 Device 002: ID 1234:5678 TAVELCO KORVIN tachometer (port 1-1) [looks like the "
          "instrument, chosen]",
          "Bus 001 Device 005: ID 046d:c077 Logitech USB Optical Mouse (port 1-4)\n",
          "Bus 001 Device 006: ID 0781:5567 SanDisk Cruzer Blade (port 1-5)\n"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << "\nin\n" << text;
    }
    const std::string json = korvinprobe::DeviceListJson(devices, chosen);
    EXPECT_NE(json.find("{\"id\":\"046d:c077\",\"manufacturer\":\"Logitech\",\"product\":\"USB "
                        "Optical Mouse\",\"bus\":1,\"device\":5,\"port\":\"1-4\",\"path\":\"usb:"
                        "1-4\",\"instrument\":false,\"chosen\":false,\"access\":true}"),
              std::string::npos)
        << json;
    EXPECT_EQ(json.rfind("{\"chosen\":\"1234:5678\",\"devices\":[", 0), 0u) << json;
    // Nothing was asked of the instrument (the only device that answers).
    EXPECT_TRUE(UsbEmulator::Instance().Setups().empty());
    EXPECT_TRUE(UsbEmulator::Instance().ClaimedInterfaces().empty());
}

TEST_F(UsbDevicesTest, FollowsADevicePluggedInAndOut) {
    UsbEmulator::Instance().PlugPassingDevice();
    const auto plugged = korvinusb::ListUsbDevices();
    const korvinusb::UsbDeviceEntry* d = Find(plugged, "1-3");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->id.product, kEmuPassingProduct);
    EXPECT_TRUE(d->instrument);
    UsbEmulator::Instance().UnplugPassingDevice();
    EXPECT_EQ(Find(korvinusb::ListUsbDevices(), "1-3"), nullptr);
}

// What check() finds as an ordinary user: as root, in a child that has
// become one (nobody, without root's groups), handing the answer back as its
// exit status.
constexpr uid_t kNobody = 65534;
int AsOrdinaryUser(const std::function<int()>& check) {
    if (geteuid() != 0) return check();
    const pid_t child = fork();
    if (child == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(100);
        _exit(check());
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// A node this user may not open for reading and writing is "no access",
// its device still listed; an open one is up to the handshake.
TEST_F(UsbDevicesTest, UnreadableNodeIsNoAccess) {
    const std::string root = UsbEmulator::Instance().RootDir();
    // The testbed (the test's own temporary folder) is open to the ordinary
    // user: its folders (umockdev makes the socket of a udev monitor in
    // them), its sysfs files and its sockets; the storage stick's node is root's alone, the
    // instrument's everyone's.
    ASSERT_EQ(chmod(root.c_str(), 0777), 0);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        struct stat st {};
        if (lstat(entry.path().c_str(), &st) != 0 || S_ISLNK(st.st_mode)) continue;
        const mode_t mode = S_ISDIR(st.st_mode)    ? 0777
                            : S_ISSOCK(st.st_mode) ? 0777
                                                   : (st.st_mode & 07777) | 0444;
        chmod(entry.path().c_str(), mode);
    }
    const std::string storage = root + "/dev/bus/usb/001/006";
    const std::string instrument = root + "/dev/bus/usb/001/002";
    struct stat before {};
    ASSERT_EQ(stat(storage.c_str(), &before), 0);
    ASSERT_EQ(chmod(storage.c_str(), 0600), 0);
    ASSERT_EQ(chmod(instrument.c_str(), 0666), 0);
    // umockdev's preload sets itself up at its first look, as the user who
    // looks: the child would not be let in to do that as nobody.
    ASSERT_NE(Find(korvinusb::ListUsbDevices(), "1-5"), nullptr);
    enum : int {
        kStorageListed = 1,
        kStorageOpen = 2,
        kInstrumentOpen = 4,
        kLookNoAccess = 8,
        kLookAttached = 16
    };
    const int seen = AsOrdinaryUser([] {
        const auto devices = korvinusb::ListUsbDevices();
        int bits = 0;
        const korvinusb::UsbDeviceEntry* s = Find(devices, "1-5");
        const korvinusb::UsbDeviceEntry* i = Find(devices, "1-1");
        if (s != nullptr) bits |= kStorageListed | (s->accessible ? kStorageOpen : 0);
        if (i != nullptr && i->accessible) bits |= kInstrumentOpen;
        using korvinusb::InstrumentLook;
        using korvinusb::UsbIdSource;
        if (korvinusb::LookForInstrument({UsbIdSource::kProfile, "0781:5567"}, devices).look ==
            InstrumentLook::kNoAccess)
            bits |= kLookNoAccess;
        if (korvinusb::LookForInstrument({UsbIdSource::kProfile, "1234:5678"}, devices).look ==
            InstrumentLook::kAttached)
            bits |= kLookAttached;
        return bits;
    });
    chmod(storage.c_str(), before.st_mode & 07777);
    EXPECT_EQ(seen, kStorageListed | kInstrumentOpen | kLookNoAccess | kLookAttached)
        << "100: the child could not become uid " << kNobody;
}

}  // namespace
