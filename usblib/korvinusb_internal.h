// Hooks inside KORVINUSB, not exported from the shared library.
//
// The library reaches the operating system only through a driver port.  The
// shared library installs a provider that picks the backend the first time a
// port is needed; unit tests link the library's logic statically and install
// a port of their own.
#pragma once

#include "usblib/driver_port.h"

namespace korvinusb {

using PortProvider = const KorvinDriverPort* (*)();

// Called once, the first time the library needs its port.  A provider that
// answers null leaves the library without an instrument (every enumeration
// finds nothing).
void SetPortProvider(PortProvider provider);

// Uses this port from now on (tests).  Also forgets the process-wide state:
// handles invalid, cache and device path cleared, as after loading.
void InstallPort(const KorvinDriverPort* port);

// The text written to standard output when the library is loaded.
extern const char kLoadBanner[];

}  // namespace korvinusb
