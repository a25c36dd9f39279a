// The udev monitor on the usb subsystem, read on a thread of its own: the
// libusb backend's source of device-change notices where libusb offers no
// hotplug.  Every batch of uevents is one announcement.
#include "usblib/usb_watch.h"

#ifdef KORVINUSB_HAVE_UDEV

#include <libudev.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <thread>

namespace korvinusb {
namespace {

class UdevSource : public ChangeSource {
public:
    static std::unique_ptr<ChangeSource> Start() {
        std::unique_ptr<UdevSource> source(new UdevSource());
        if (!source->Open()) return nullptr;
        UdevSource* running = source.get();
        source->thread_ = std::thread([running] { running->Run(); });
        return source;
    }

    const char* Name() const override { return "udev"; }

    ~UdevSource() override {
        if (thread_.joinable()) {
            const uint64_t one = 1;
            // An eventfd counter write cannot fail short of overflow.
            (void)!write(wake_, &one, sizeof one);
            thread_.join();
        }
        if (wake_ >= 0) close(wake_);
        if (monitor_ != nullptr) udev_monitor_unref(monitor_);
        if (udev_ != nullptr) udev_unref(udev_);
    }

private:
    UdevSource() = default;

    bool Open() {
        udev_ = udev_new();
        if (udev_ == nullptr) return false;
        monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
        if (monitor_ == nullptr) return false;
        if (udev_monitor_filter_add_match_subsystem_devtype(monitor_, "usb", nullptr) < 0 ||
            udev_monitor_enable_receiving(monitor_) < 0) {
            return false;
        }
        fd_ = udev_monitor_get_fd(monitor_);
        if (fd_ < 0) return false;
        wake_ = eventfd(0, EFD_CLOEXEC);
        return wake_ >= 0;
    }

    // Until the destructor writes to the wake-up counter.
    void Run() {
        for (;;) {
            pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_, POLLIN, 0}};
            if (poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (fds[1].revents != 0) return;
            if ((fds[0].revents & POLLIN) != 0) {
                Drain();
            } else if (fds[0].revents != 0) {
                return;  // the monitor's socket broke: no more notices
            }
        }
    }

    // The monitor's socket does not block: reads every uevent waiting.
    void Drain() {
        bool changed = false;
        while (udev_device* dev = udev_monitor_receive_device(monitor_)) {
            changed = true;
            udev_device_unref(dev);
        }
        if (changed) AnnounceUsbChange();
    }

    udev* udev_ = nullptr;
    udev_monitor* monitor_ = nullptr;
    int fd_ = -1;
    int wake_ = -1;
    std::thread thread_;
};

}  // namespace

std::unique_ptr<ChangeSource> StartUdevSource() {
    return UdevSource::Start();
}

}  // namespace korvinusb

#else  // no libudev

namespace korvinusb {

std::unique_ptr<ChangeSource> StartUdevSource() {
    return nullptr;
}

}  // namespace korvinusb

#endif
