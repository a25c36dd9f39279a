// Chooses the driver port of the process, the first time anyone asks for
// it: the instrument simulator when KORVIN_SIMULATOR asks for it
// (usblib/simulator_choice.h: not unset, empty, 0, off, no or false),
// otherwise the instrument's own driver on Windows and libusb elsewhere.
// One is never replaced by the other: with
// KORVIN_SIMULATOR set in a build without the simulator, there is no
// instrument at all.  Only the environment is read here; the backend
// chosen initialises itself when it is first used.
#include "usblib/driver_port.h"
#include "usblib/simulator_choice.h"

#if defined(_WIN32)
#include "usblib/backend_win.h"
#else
#include "usblib/backend_libusb.h"
#endif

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
#if defined(_WIN32)
    return korvin_win_port();
#else
    return korvin_libusb_port();
#endif
}

}  // namespace

extern "C" const KorvinDriverPort* korvin_driver_port(void) {
    // Initialised once, by whichever thread asks first; the others wait.
    static const KorvinDriverPort* const port = SelectPort();
    return port;
}
