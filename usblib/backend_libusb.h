// The libusb-1.0 backend of the driver port: a real instrument on USB.
//
// Finding the instrument.  Its id vvvv:pppp (hexadecimal vendor and product
// id), KORVIN_USB_ID or else the profile's USB_ID (usblib/usb_id.h), names
// it; without a valid id no device is enumerated.  Every present device with
// that id is one member of the enumeration.
//
// Device path.  "usb:<bus>-<port path>", the bus number and the chain of hub
// ports from the root, as Linux names the device in sysfs ("usb:1-1.4": bus 1,
// port 4 of the hub on root port 1).  It stays the same while the device stays
// in the same socket.  A pipe path is the device path followed by "\PIPE00",
// "\PIPE01" or "\PIPE02".
//
// Opening a device path opens the device and claims every interface of its
// active configuration (a kernel driver bound to one is detached first); the
// device's pipes share that open device.  Pipe n is the n-th endpoint of the
// active configuration, counting the endpoints of each interface's default
// setting in interface order: the numbering GetEndpointDescriptor kind 0
// gives.
//
// Driver requests.
//  IOCTL_GET_DESCRIPTORS  a GET_DESCRIPTOR request for the active
//                         configuration, 512 bytes at most; the rest of the
//                         buffer is zero-filled.
//  IOCTL_RESET_DEVICE     libusb_reset_device (a port reset).
//  IOCTL_RESET_PIPE       a CLEAR_FEATURE(ENDPOINT_HALT) on the pipe's
//                         endpoint (libusb_clear_halt).
//  IOCTL_IS_WORKING       a standard GET_STATUS to the device: 1 when it
//                         answers, 0 when it is there but does not answer; the
//                         request itself fails when the device is gone.
//  IOCTL_CONTROL_TRANSFER the request block becomes the setup packet:
//                           bmRequestType bit 7  = 1 unless block bit 0 (OUT)
//                           bmRequestType 6..5   = vendor (2) if block bit 1
//                                                  (typeFlag), else standard (0)
//                           bmRequestType 4..0   = selector as the recipient:
//                                                  0 device, 1 interface,
//                                                  2 endpoint, 3 other;
//                                                  a larger selector fails
//                           bRequest             = block byte 3
//                           wValue, wIndex       = block bytes 4-5, 6-7
//                           wLength              = block bytes 8-9 (at most 64)
//                         so typeFlag 2 with selector 0 is 0xC0 (IN) or 0x40
//                         (OUT), with selector 2 it is 0xC2 or 0x42.  The
//                         option byte has no meaning here.  An OUT transfer
//                         that moves fewer bytes than wLength fails.
// Pipe reads are bulk (or interrupt) IN transfers bounded by 6000 ms, longer
// than the slowest measurement interval (5000 ms); a timeout is a failed read,
// so a silent instrument can never hang the caller.  A device that is gone
// (LIBUSB_ERROR_NO_DEVICE) fails every request and read.
//
// Device-change watch.  libusb hotplug where libusb offers it: any USB
// device arriving or leaving, on a libusb context of the watch's own whose
// events are handled on a thread of its own.  Elsewhere a udev monitor on
// the usb subsystem (where libudev is there), read on a thread of its own.
// Either runs only while someone watches; the callbacks come on its thread.
//
// libusb is initialised the first time the backend needs it (for the watch:
// when it starts), never at load.
#pragma once

#include "usblib/driver_port.h"

#ifdef __cplusplus
extern "C" {
#endif

const KorvinDriverPort* korvin_libusb_port(void);

#ifdef __cplusplus
}

namespace korvinusb {
// The bound of one pipe read; tests shorten it.
constexpr unsigned kDefaultPipeReadTimeoutMs = 6000;
void SetLibusbPipeReadTimeoutMs(unsigned ms);
// Tests: the watch uses the udev monitor even where libusb has hotplug
// (takes effect when the watch next starts).
void SetLibusbWatchUdevOnly(bool udevOnly);
// Tests: which source the watch runs on right now: "hotplug", "udev" or
// "none" (nobody watches).
const char* LibusbWatchSource();
}  // namespace korvinusb
#endif
