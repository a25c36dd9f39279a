/*
 * Turns a failed connection into one line of text that says why no instrument answered and what to
 * try next. The result of the attempt is looked at first, then the simulator setting, and the USB
 * presence check runs only when neither has given an answer. Each step returns at once, so their
 * order decides which explanation the user gets.
 */
#include "tools/cli/diagnosis.h"

#include <cstdlib>

#include "tools/udev_rule.h"
#include "tools/usb_presence.h"
#include "usblib/simulator_choice.h"
#include "usblib/usb_id.h"

namespace korvincli {

// failure goes into the text only for a failed handshake; for other results it is dropped. The
// text comes back without a closing full stop or line break.
std::string ExplainNoConnection(ConnectResult result, const std::string& failure) {
    if (result == ConnectResult::kHandshakeFailed) {
        return "attached but the handshake failed: the instrument did not answer the "
               "connection handshake (" +
               failure + "); unplug it, plug it in again and retry, or run korvin-probe";
    }
    // With the simulator chosen, the state of the USB devices would explain nothing, so they are
    // not looked at.
    const korvinusb::SimulatorSetting simulator = korvinusb::SimulatorSettingFromEnvironment();
    if (simulator.choice != korvinusb::SimulatorChoice::kOff) {
        return "no instrument answers: KORVIN_SIMULATOR=" + simulator.value +
               " is set, but the simulator offers no instrument";
    }
    // The same text is checked and shown, so a message names the id that was looked up.
    const korvinusb::UsbIdChoice chosen = korvinusb::ChosenUsbId();
    const korvinprobe::PresenceReport report = korvinprobe::CheckPresence(chosen.text.c_str());
    const std::string shownId = chosen.text;
    // Names the setting to correct: a malformed id 12 from the environment is told as
    // KORVIN_USB_ID=12, from elsewhere as USB_ID=12.
    const std::string idName =
        chosen.source == korvinusb::UsbIdSource::kEnvironment ? "KORVIN_USB_ID" : "USB_ID";
    switch (report.presence) {
        case korvinprobe::Presence::kNoId:
            return "no instrument answers (id not set): KORVIN_USB_ID is not set and no "
                   "instrument is chosen; give --device vvvv:pppp as korvin-cli devices shows "
                   "it, choose the instrument in KORVIN, or set KORVIN_SIMULATOR=1 for the "
                   "simulator";
        case korvinprobe::Presence::kBadId:
            return "no instrument answers (id not set): " + idName + "=" + shownId +
                   " is not of the form vvvv:pppp (hexadecimal, as lsusb shows it after ID)";
        case korvinprobe::Presence::kNoUsbNodes:
            return "no instrument answers (device not attached): no USB device with id " + shownId +
                   " can be opened, this system has no USB device nodes (/dev/bus/usb is "
                   "missing); pass the host's USB devices in, or set KORVIN_SIMULATOR=1 for "
                   "the simulator";
        case korvinprobe::Presence::kAbsent:
            return "no instrument answers (device not attached): no USB device with id " + shownId +
                   " is attached; check the cable and the id (korvin-cli devices)";
        // The id is repeated inside the quoted command, so that it can be run as printed.
        case korvinprobe::Presence::kNoPermission:
            return "no access: the instrument " + report.node + " (id " + shownId +
                   ") may not be opened by this user; install its access rule with "
                   "'pkexec korvin-probe --install-udev-rule " +
                   shownId + "' (or '" + korvinprobe::ManualRuleCommand(shownId) + "')";
        case korvinprobe::Presence::kAccessible:
            return "the instrument " + report.node + " (id " + shownId +
                   ") is attached but does not answer: another program, such as KORVIN, may "
                   "be using it; end that program and try again";
        // This case and the next speak of a driver interface, and their texts carry neither id nor
        // node.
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
    // Reached by kUnknown, and by a Presence value that has no case above.
    return "no instrument with id " + shownId + " answers; run korvin-probe for a diagnosis";
}

}  // namespace korvincli
