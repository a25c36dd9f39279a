// Notices that devices came or went, as the driver port announces them (the
// simulator's own plug, unplug and timed vanish, or the system's USB device
// changes), whichever backend answers.  Delivered on the UI thread.
#pragma once

#include <QObject>
#include <memory>

struct KorvinDriverPort;

namespace korvin::ui {

class DeviceChangeWatch : public QObject {
    Q_OBJECT
public:
    // Watches the process's driver port (korvin_driver_port()).
    explicit DeviceChangeWatch(QObject* parent = nullptr);
    // Watches this port; none (nullptr, or a port without a watch): never
    // emits by itself.
    explicit DeviceChangeWatch(const KorvinDriverPort* port, QObject* parent = nullptr);
    ~DeviceChangeWatch() override;

    // Queued from any thread while the watch exists; emits devicesChanged on
    // the UI thread.
    void Notify();

signals:
    void devicesChanged();

private:
    struct Relay;
    const KorvinDriverPort* port_ = nullptr;
    int subscription_ = 0;
    std::unique_ptr<Relay> relay_;
};

}  // namespace korvin::ui
