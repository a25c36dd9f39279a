// The libusb backend's device-change watch, inside the backend.
//
// Subscribers are kept here; a source of system notices runs only while
// there is at least one: libusb hotplug on a libusb context of its own where
// libusb offers it, else a udev monitor on the usb subsystem.  Each source
// reads its notices on a thread of its own and calls AnnounceUsbChange()
// there.
#pragma once

#include <memory>

namespace korvinusb {

// The port's watch and unwatch (see usblib/driver_port.h).
int WatchUsbDevices(void (*changed)(void* ctx), void* ctx);
void UnwatchUsbDevices(int id);

// Calls every subscriber, on the calling thread.
void AnnounceUsbChange();

// A running source of device-change notices; its destructor stops it and
// waits for its thread.
class ChangeSource {
public:
    virtual ~ChangeSource() = default;
    virtual const char* Name() const = 0;  // "hotplug", "udev"
};

// Started only when it can deliver: null when libusb offers no hotplug or
// it cannot be set up.
std::unique_ptr<ChangeSource> StartHotplugSource();
// A udev monitor on the usb subsystem; null without libudev or when the
// monitor cannot be set up.
std::unique_ptr<ChangeSource> StartUdevSource();

}  // namespace korvinusb
