// An emulated USB instrument for the libusb backend's tests: umockdev fakes
// sysfs and the usbfs device node (the test runs with the umockdev preload),
// and this class answers every usbfs ioctl libusb sends, as a small device
// model: control requests from a table, bulk and interrupt IN data from
// queues, stalls, and an unplug.
//
// Four devices are attached, on bus 1: the instrument at port 1 (device 2),
// a second device with the same descriptors and another product id at port
// 2 (device 3), a mouse at port 4 (device 5) and a storage stick at port 5
// (device 6).  Only the instrument answers ioctls.  A third one (product kEmuPassingProduct,
// port 3, device 4) can be plugged in and out, with the uevents the system
// sends for that.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

constexpr uint16_t kEmuVendor = 0x1234;
constexpr uint16_t kEmuProduct = 0x5678;
constexpr uint16_t kEmuOtherProduct = 0x9999;
constexpr uint16_t kEmuPassingProduct = 0x4242;
constexpr uint16_t kEmuMouseVendor = 0x046d;
constexpr uint16_t kEmuMouseProduct = 0xc077;
constexpr uint16_t kEmuStorageVendor = 0x0781;
constexpr uint16_t kEmuStorageProduct = 0x5567;

// One control request as the device saw it.
struct SeenSetup {
    uint8_t requestType;
    uint8_t request;
    uint16_t value;
    uint16_t index;
    uint16_t length;
    std::vector<uint8_t> data;  // OUT: the data stage; IN: empty
    bool operator==(const SeenSetup&) const = default;
};

class UsbEmulator {
public:
    // The one emulator of the process, created on first use (before the
    // code under test initialises libusb).
    static UsbEmulator& Instance();

    // The instrument's configuration descriptor set: interface 0 with bulk
    // IN 0x81 and 0x82, interface 1 with interrupt IN 0x83 and bulk OUT 0x04.
    static std::vector<uint8_t> ConfigurationSet();
    // A HID boot mouse (one interrupt IN endpoint) and a mass-storage stick
    // (bulk IN and bulk OUT).
    static std::vector<uint8_t> MouseConfigurationSet();
    static std::vector<uint8_t> StorageConfigurationSet();
    // The testbed's root folder (sysfs and /dev under it).
    std::string RootDir();

    // Plugged in, no replies set, queues and logs empty.
    void Reset();

    // The answer to a control IN request (the data stage, possibly shorter
    // than asked), or a stall for any request with this type and code.
    void SetReply(uint8_t requestType, uint8_t request, std::vector<uint8_t> data);
    void SetStall(uint8_t requestType, uint8_t request);

    // Data for the next IN transfer on an endpoint; one chunk per transfer.
    void QueueIn(uint8_t endpoint, std::vector<uint8_t> data);

    // The instrument goes away: pending transfers end, every later request
    // fails as for a vanished device.
    void Unplug();

    // The third device arrives (its sysfs entry appears and an "add" uevent
    // goes out) or leaves ("remove", then its entry goes).
    void PlugPassingDevice();
    void UnplugPassingDevice();

    // Waits until an IN transfer on the endpoint has been submitted and is
    // waiting for data; false if none is within the watchdog.
    bool WaitForWaitingIn(uint8_t endpoint, std::chrono::seconds watchdog);

    std::vector<SeenSetup> Setups();  // every control request, oldest first
    std::vector<SeenSetup> VendorSetups();
    std::vector<uint8_t> ClearedHalts();
    std::vector<unsigned> ClaimedInterfaces();
    int Resets();
    int Discards();

    // Called on umockdev's thread.
    bool HandleIoctl(void* client);

private:
    UsbEmulator();
    struct Urb;
    void Evaluate();  // drains or fills the wake-up FIFO; needs mutex_
    bool Reapable(const Urb& urb);
    void CompleteControl(Urb& urb);

    std::mutex mutex_;
    std::condition_variable submitted_;  // an URB was submitted
    void* testbed_ = nullptr;            // UMockdevTestbed*, for the passing device
    int fifo_ = -1;
    bool fifoFull_ = false;
    bool unplugged_ = false;
    std::map<std::pair<uint8_t, uint8_t>, std::vector<uint8_t>> replies_;
    std::map<std::pair<uint8_t, uint8_t>, bool> stalls_;
    std::map<uint8_t, std::vector<std::vector<uint8_t>>> inQueues_;
    std::vector<SeenSetup> setups_;
    std::vector<uint8_t> clearedHalts_;
    std::vector<unsigned> claimed_;
    int resets_ = 0;
    int discards_ = 0;
    std::vector<Urb*> urbs_;  // changed on umockdev's thread only
};
