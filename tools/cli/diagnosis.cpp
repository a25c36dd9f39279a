#include "tools/cli/diagnosis.h"

#include <cstdlib>

#include "tools/usb_presence.h"
#include "usblib/simulator_choice.h"

namespace korvincli {

std::string ExplainNoConnection(ConnectResult result, const std::string& failure) {
    if (result == ConnectResult::kHandshakeFailed) {
        return "the instrument did not answer the connection handshake (" + failure +
               "); unplug it, plug it in again and retry, or run korvin-probe";
    }
    const korvinusb::SimulatorSetting simulator = korvinusb::SimulatorSettingFromEnvironment();
    if (simulator.choice != korvinusb::SimulatorChoice::kOff) {
        return "no instrument answers: KORVIN_SIMULATOR=" + simulator.value +
               " is set, but the simulator offers no instrument";
    }
    const char* id = std::getenv("KORVIN_USB_ID");
    const korvinprobe::PresenceReport report = korvinprobe::CheckPresence(id);
    const std::string shownId = id != nullptr ? id : "";
    switch (report.presence) {
        case korvinprobe::Presence::kNoId:
            return "no instrument answers: KORVIN_USB_ID is not set; set it to the "
                   "instrument's id as lsusb shows it, or set KORVIN_SIMULATOR=1 for the "
                   "simulator";
        case korvinprobe::Presence::kBadId:
            return "no instrument answers: KORVIN_USB_ID=" + shownId +
                   " is not of the form vvvv:pppp (hexadecimal, as lsusb shows it after ID)";
        case korvinprobe::Presence::kNoUsbNodes:
            return "no instrument answers: this system has no USB device nodes "
                   "(/dev/bus/usb is missing); pass the host's USB devices in, or set "
                   "KORVIN_SIMULATOR=1 for the simulator";
        case korvinprobe::Presence::kAbsent:
            return "no instrument answers: no USB device with id " + shownId +
                   " is attached; check the cable and the id";
        case korvinprobe::Presence::kNoPermission:
            return "the instrument " + report.node + " (id " + shownId +
                   ") may not be opened by this user: install the udev rule "
                   "usblib/udev/70-korvin.rules with your ids filled in (see the README), "
                   "then plug the instrument in again";
        case korvinprobe::Presence::kAccessible:
            return "the instrument " + report.node + " (id " + shownId +
                   ") is attached but does not answer: another program, such as KORVIN, may "
                   "be using it; end that program and try again";
        case korvinprobe::Presence::kNoDriverInterface:
            return "no instrument answers: no instrument's driver interface is present; plug "
                   "the instrument in and check that its driver is installed, or set "
                   "KORVIN_SIMULATOR=1 for the simulator";
        case korvinprobe::Presence::kInterfaceNotOpening:
            return "the instrument's driver interface is present but does not answer: another "
                   "program, such as KORVIN, may be using it; end that program and try again";
        case korvinprobe::Presence::kUnknown:
            break;
    }
    return "no instrument with id " + shownId + " answers; run korvin-probe for a diagnosis";
}

}  // namespace korvincli
