// Chooses the driver port of the process, the first time anyone asks for
// it: the instrument simulator when KORVIN_SIMULATOR asks for it
// (usblib/simulator_choice.h: not unset, empty, 0, off, no or false),
// otherwise libusb.  One is never replaced by the other: with
// KORVIN_SIMULATOR set in a build without the simulator, there is no
// instrument at all.  Only the environment is read here; the backend
// chosen initialises itself when it is first used.
#include "usblib/backend_libusb.h"
#include "usblib/driver_port.h"
#include "usblib/simulator_choice.h"

#ifdef KORVINUSB_HAVE_SIMULATOR
#include "sim/korvin_sim.h"
#endif

namespace {

const KorvinDriverPort* SelectPort() {
    if (korvinusb::SimulatorSettingFromEnvironment().choice != korvinusb::SimulatorChoice::kOff) {
#ifdef KORVINUSB_HAVE_SIMULATOR
        return korvin_sim_port();
#else
        return nullptr;
#endif
    }
    return korvin_libusb_port();
}

}  // namespace

extern "C" const KorvinDriverPort* korvin_driver_port(void) {
    // Initialised once, by whichever thread asks first; the others wait.
    static const KorvinDriverPort* const port = SelectPort();
    return port;
}
