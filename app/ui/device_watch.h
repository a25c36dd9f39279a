// Notices that devices came or went: the simulator's plug and unplug
// notification when the simulator is in use, else the system's (a udev
// monitor on the usb subsystem on Linux).  Delivered on the UI thread.
#pragma once

#include <QObject>
#include <memory>

namespace korvin::ui {

// The system side; nullptr when the platform offers none.
class SystemDeviceMonitor {
public:
    virtual ~SystemDeviceMonitor() = default;
};
std::unique_ptr<SystemDeviceMonitor> StartSystemDeviceMonitor(QObject* receiver,
                                                              void (*notify)(QObject*));

class DeviceChangeWatch : public QObject {
    Q_OBJECT
public:
    explicit DeviceChangeWatch(QObject* parent = nullptr);
    ~DeviceChangeWatch() override;

    // Queued from any thread; emits devicesChanged on the UI thread.
    void Notify();

signals:
    void devicesChanged();

private:
    int simSubscription_ = 0;
    std::unique_ptr<SystemDeviceMonitor> system_;
};

}  // namespace korvin::ui
