#include "app/ui/device_watch.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include "usblib/driver_port.h"

namespace korvin::ui {

// What the port's callback gets: a guarded pointer to the watch, set up on
// the UI thread and only copied on the backend's thread.
struct DeviceChangeWatch::Relay {
    QPointer<DeviceChangeWatch> watch;

    // On the backend's thread.  The watch may be going away on the UI thread
    // meanwhile (it unwatches before it is gone, so it is still there now),
    // and may be gone by the time the call is handled: a queued call to a
    // destroyed object is dropped with it.  The call is made by name, so
    // that Qt alone makes and frees what carries it across the threads.
    static void Changed(void* ctx) {
        DeviceChangeWatch* watch = static_cast<Relay*>(ctx)->watch.data();
        if (watch == nullptr || QCoreApplication::instance() == nullptr) return;
        QMetaObject::invokeMethod(watch, "devicesChanged", Qt::QueuedConnection);
    }
};

DeviceChangeWatch::DeviceChangeWatch(QObject* parent)
    : DeviceChangeWatch(korvin_driver_port(), parent) {}

DeviceChangeWatch::DeviceChangeWatch(const KorvinDriverPort* port, QObject* parent)
    : QObject(parent), port_(port), relay_(std::make_unique<Relay>()) {
    relay_->watch = this;
    if (port_ != nullptr && port_->watch != nullptr && port_->unwatch != nullptr) {
        subscription_ = port_->watch(&Relay::Changed, relay_.get());
    }
}

DeviceChangeWatch::~DeviceChangeWatch() {
    // After this no callback is running or comes; the relay may go.
    if (subscription_ != 0) port_->unwatch(subscription_);
}

void DeviceChangeWatch::Notify() {
    QMetaObject::invokeMethod(this, &DeviceChangeWatch::devicesChanged, Qt::QueuedConnection);
}

}  // namespace korvin::ui
