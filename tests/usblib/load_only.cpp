// Loads KORVINUSB and calls nothing that talks to an instrument.
#include "usblib/korvinusb.h"

int main() {
    return GetConfigurationDescriptor(0);
}
