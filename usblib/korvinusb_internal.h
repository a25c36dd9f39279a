// Hooks inside KORVINUSB, not exported from the shared library.
//
// The library reaches the operating system only through a driver port: the
// process's own (korvin_driver_port()), taken the first time a port is
// needed; a null port leaves the library without an instrument (every
// enumeration finds nothing).  Unit tests link the library's logic
// statically and install a port of their own.
#pragma once

#include "usblib/driver_port.h"

namespace korvinusb {

// Uses this port from now on (tests).  Also forgets the process-wide state:
// handles invalid, cache and device path cleared, as after loading.
void InstallPort(const KorvinDriverPort* port);

// The text written to standard output when the library is loaded.
extern const char kLoadBanner[];

}  // namespace korvinusb
