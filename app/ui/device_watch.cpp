#include "device_watch.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <cstdlib>

#include "korvin_sim.h"

namespace korvin::ui {

DeviceChangeWatch::DeviceChangeWatch(QObject* parent) : QObject(parent) {
    const char* sim = std::getenv("KORVIN_SIMULATOR");
    if (sim && *sim) {
        QPointer<DeviceChangeWatch> self(this);
        simSubscription_ = korvin::sim::SubscribeDeviceChange([self](bool) {
            // Runs on whichever thread changed the presence; the application
            // object outlives the subscription, this watch may not.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self] {
                    if (self) emit self->devicesChanged();
                },
                Qt::QueuedConnection);
        });
    } else {
        system_ = StartSystemDeviceMonitor(
            this, [](QObject* receiver) { static_cast<DeviceChangeWatch*>(receiver)->Notify(); });
    }
}

DeviceChangeWatch::~DeviceChangeWatch() {
    if (simSubscription_ != 0) korvin::sim::UnsubscribeDeviceChange(simSubscription_);
}

void DeviceChangeWatch::Notify() {
    QMetaObject::invokeMethod(this, &DeviceChangeWatch::devicesChanged, Qt::QueuedConnection);
}

}  // namespace korvin::ui
