// The system device monitor on Linux: a udev monitor on the usb subsystem,
// read on the UI thread through a socket notifier.
#include <libudev.h>

#include <QSocketNotifier>

#include "app/ui/device_watch.h"

namespace korvin::ui {
namespace {

// Opens a udev monitor and wakes on its socket; Drain empties it and calls notify with the
// receiver. If a step of the set-up fails, the object stays without a notifier and reports
// nothing. It must be destroyed while the receiver still lives: the notifier is the receiver's
// child and would otherwise be deleted twice.
class UdevMonitor : public SystemDeviceMonitor {
public:
    UdevMonitor(QObject* receiver, void (*notify)(QObject*))
        : receiver_(receiver), notify_(notify) {
        udev_ = udev_new();
        if (!udev_) return;
        monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
        if (!monitor_) return;
        // The filter has to be in place before receiving is enabled; the null devtype leaves the
        // device type open.
        if (udev_monitor_filter_add_match_subsystem_devtype(monitor_, "usb", nullptr) < 0 ||
            udev_monitor_enable_receiving(monitor_) < 0) {
            return;
        }
        const int fd = udev_monitor_get_fd(monitor_);
        if (fd < 0) return;
        notifier_ = new QSocketNotifier(fd, QSocketNotifier::Read, receiver_);
        QObject::connect(notifier_, &QSocketNotifier::activated, receiver_, [this] { Drain(); });
    }

    ~UdevMonitor() override {
        // The notifier goes first, because it watches a descriptor that belongs to the monitor.
        delete notifier_;
        if (monitor_) udev_monitor_unref(monitor_);
        if (udev_) udev_unref(udev_);
    }

private:
    void Drain() {
        bool changed = false;
        // Reads until nothing is queued, so a burst of events gives a single notify.
        while (udev_device* dev = udev_monitor_receive_device(monitor_)) {
            changed = true;
            udev_device_unref(dev);
        }
        if (changed) notify_(receiver_);
    }

    QObject* receiver_;
    void (*notify_)(QObject*);
    udev* udev_ = nullptr;
    udev_monitor* monitor_ = nullptr;
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace

std::unique_ptr<SystemDeviceMonitor> StartSystemDeviceMonitor(QObject* receiver,
                                                              void (*notify)(QObject*)) {
    return std::make_unique<UdevMonitor>(receiver, notify);
}

}  // namespace korvin::ui
