// Chooses the driver port of the shared library, the first time the library
// needs one: the instrument simulator when KORVIN_SIMULATOR is set and not
// empty, otherwise libusb.  One is never replaced by the other: with
// KORVIN_SIMULATOR set in a build without the simulator, there is no
// instrument at all.
#include <cstdlib>

#include "usblib/backend_libusb.h"
#include "usblib/korvinusb_internal.h"

#ifdef KORVINUSB_HAVE_SIMULATOR
#include "sim/korvin_sim.h"
#endif

namespace {

const KorvinDriverPort* SelectPort() {
    const char* simulator = std::getenv("KORVIN_SIMULATOR");
    if (simulator != nullptr && simulator[0] != '\0') {
#ifdef KORVINUSB_HAVE_SIMULATOR
        return korvin_sim_port();
#else
        return nullptr;
#endif
    }
    return korvin_libusb_port();
}

// Only records the choice function; nothing is opened or initialised here.
__attribute__((constructor)) void InstallSelector() {
    korvinusb::SetPortProvider(&SelectPort);
}

}  // namespace
