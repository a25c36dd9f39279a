// Platforms without a device monitor here: no system notifications.
#include "app/ui/device_watch.h"

namespace korvin::ui {

std::unique_ptr<SystemDeviceMonitor> StartSystemDeviceMonitor(QObject*, void (*)(QObject*)) {
    return nullptr;
}

}  // namespace korvin::ui
