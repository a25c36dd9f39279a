#include "app/ui/device_watch.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>
#include <cstdlib>

#include "sim/korvin_sim.h"

namespace korvin::ui {

namespace {
constexpr int kSimPollMs = 100;
}  // namespace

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
        // A real unplug is announced by the system whether or not anyone is
        // talking to the device; the simulator only notices its own timed
        // events (an instrument that vanishes after a while) when it is
        // called.  Look at it regularly so an idle link still hears of it.
        auto* poll = new QTimer(this);
        poll->setInterval(kSimPollMs);
        connect(poll, &QTimer::timeout, this, [] { (void)korvin::sim::IsPresent(); });
        poll->start();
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
