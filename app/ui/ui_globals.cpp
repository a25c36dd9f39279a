/*
 * Loads the shared words afresh on every call and caches nothing.
 */
#include "ui_globals.h"

#include "app/link/link_state.h"

namespace korvin::ui {

bool LowBatteryShown() {
    return LinkStatus.lowBattery.load() != 0;
}
int ConnectionShown() {
    return ShownStates.connection.load();
}

}  // namespace korvin::ui
