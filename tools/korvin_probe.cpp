// korvin-probe: opens the instrument through KORVINUSB, runs the connection
// handshake and prints what it finds.  Exit status: 0 the instrument answered
// the handshake, 1 no instrument answers, 2 the handshake failed (or, for
// --install-udev-rule, refused or failed), 3 the arguments were not
// understood, 4 standard output could not be written.
//
// --list prints the attached USB devices and which look like the
// instrument; --install-udev-rule vvvv:pppp writes the access rule (as root,
// through pkexec: tools/udev_rule.h).
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/device_list.h"
#include "tools/udev_rule.h"
#include "tools/usb_presence.h"
#include "usblib/driver_port.h"
#include "usblib/korvinusb.h"
#include "usblib/simulator_choice.h"
#include "usblib/usb_devices.h"
#include "usblib/usb_id.h"
#include "usblib/vendor_requests.h"

namespace {

// The request type handed to ControlTransfer; 2 is the vendor type in USB's bmRequestType field.
constexpr int kVendor = 2;

constexpr int kExitArguments = 3;
constexpr int kExitOutput = 4;

constexpr char kHelp[] =
    "Usage: korvin-probe [--list | --install-udev-rule vvvv:pppp | --help | --version]\n"
    "Opens the KORVIN instrument through KORVINUSB, runs the connection handshake\n"
    "and prints what it finds: the backend, whether the instrument opened and\n"
    "answers, its configuration, interfaces and endpoints, the handshake steps\n"
    "and the decoded status.  When it cannot open one, it says why as far as\n"
    "this system can tell (the ids, the USB nodes, permissions).\n"
    "\n"
    "  --list                     the attached USB devices, as lsusb lists them,\n"
    "                             marked where one looks like the instrument, is\n"
    "                             the chosen one or may not be opened; sends\n"
    "                             nothing to any device\n"
    "  --install-udev-rule ID     write /etc/udev/rules.d/70-korvin.rules for the\n"
    "                             id (exactly vvvv:pppp), so that the desktop user\n"
    "                             and group plugdev may open the instrument, and\n"
    "                             tell udev; needs root (pkexec korvin-probe ...)\n"
    "  -h, --help                 this text\n"
    "  --version                  the version\n"
    "\n"
    "The instrument is the device with the id KORVIN_USB_ID names, else the one\n"
    "chosen in KORVIN (the profile's USB_ID); KORVIN_SIMULATOR=1 probes the\n"
    "built-in simulator.\n"
    "\n"
    "Exit status: 0 the handshake passed (or the command was done), 1 no\n"
    "instrument answers, 2 the handshake failed (or the access rule was refused\n"
    "or could not be written), 3 the arguments were not understood, 4 standard\n"
    "output could not be written.\n";

// One vendor request; true when it moved exactly the length asked for.
bool Request(const char* name, int isOut, int selector, int request, int length,
             unsigned char* data) {
    const int r = ControlTransfer(isOut, kVendor, selector, 0, request, 0, 0, length, data);
    // A short reply counts as a failure just like an error result, and a request of length 0
    // passes only when the result is 0.
    const bool ok = r == length;
    std::printf("  %-18s %s %2d bytes: ", name, isOut ? "OUT" : "IN ", length);
    if (ok) {
        // The buffer is dumped only for IN, where the instrument filled it. OUT requests and empty
        // replies print "ok" instead, so a passed line is never blank.
        for (int i = 0; i < (isOut ? 0 : length); ++i) std::printf("%02X ", data[i]);
        std::printf("%s\n", isOut || length == 0 ? "ok" : "");
    } else {
        std::printf("FAILED (result %d)\n", r);
    }
    return ok;
}

// These codes run opposite to the USB descriptor's own numbering, where control is 0, isochronous
// 1, bulk 2 and interrupt 3. A raw bmAttributes value must therefore not be passed in: 2 would
// read as isochronous instead of bulk.
const char* TransferType(int code) {
    switch (code) {
        case 3:
            return "control";
        case 2:
            return "isochronous";
        case 1:
            return "bulk";
        default:
            return "interrupt";
    }
}

// The endpoint addresses of each interface, in descriptor order, read from
// the driver port's descriptor set before KORVINUSB opens the instrument
// (KORVINUSB's descriptor queries have no address).  Empty when the set
// cannot be had.
std::vector<std::vector<int>> EndpointAddresses() {
    // Every early return hands back this list, empty until the walk at the end fills it, and
    // PrintDescriptors then prints the addresses as unknown. A failure here therefore costs detail
    // in the report but does not stop the probe.
    std::vector<std::vector<int>> addresses;
    const KorvinDriverPort* port = korvin_driver_port();
    char path[512];
    // Index 0 takes the first instrument listed; with the libusb port it is also the index that
    // makes the port scan the bus.
    if (port == nullptr || port->enumerate(0, path, sizeof path) != KORVIN_ENUM_OK)
        return addresses;
    const KorvinHandle h = port->open(path);
    if (h == KORVIN_INVALID_HANDLE) return addresses;
    // Zeroed so that the unused tail reads as a descriptor of length 0, which ends the walk below.
    std::uint8_t set[KORVIN_DESCRIPTOR_SET_SIZE] = {};
    std::uint8_t in[KORVIN_DESCRIPTOR_SET_SIZE] = {};
    std::uint32_t returned = 0;
    const bool got =
        port->request(h, IOCTL_GET_DESCRIPTORS, in, sizeof in, set, sizeof set, &returned) != 0;
    // Closed before the result is looked at, so the handle is given up on success and on failure
    // alike.
    port->close(h);
    if (!got) return addresses;
    // Interface descriptors (type 4) and the endpoint descriptors (type 5)
    // after each.
    for (std::size_t at = 0; at + 1 < sizeof set && set[at] >= 2; at += set[at]) {
        // Each descriptor starts with its length and its type, and the loop steps by that length.
        // A set of 09 02.., 09 04.., 07 05 81.. is visited at offsets 0, 9 and 18 and yields one
        // interface holding address 0x81.
        if (set[at + 1] == 4) addresses.emplace_back();
        // The address is the third byte. The loop only guarantees two bytes inside the set, hence
        // the extra bound, and an endpoint before the first interface has no list to go into.
        if (set[at + 1] == 5 && !addresses.empty() && at + 2 < sizeof set)
            addresses.back().push_back(set[at + 2]);
    }
    return addresses;
}

// Joins two sources by position: counts, classes and pipes come from KORVINUSB's queries, the
// addresses from the list read earlier. Both have to number interfaces and endpoints in descriptor
// order for a line to show the address that belongs to it.
void PrintDescriptors(const std::vector<std::vector<int>>& addresses) {
    const int interfaces = GetConfigurationDescriptor(0);
    const int power = GetConfigurationDescriptor(1);
    // The descriptor gives the maximum power in units of 2 mA, so a value of 50 prints as 100 mA.
    std::printf("Configuration: %d interface(s), %s, maximum power %d mA\n", interfaces,
                power == 1   ? "self-powered"
                : power == 0 ? "bus-powered"
                             : "power unknown",
                GetConfigurationDescriptor(2) * 2);
    for (int i = 0; i < interfaces; ++i) {
        const int endpoints = GetInterfaceDescriptor(i, 1);
        std::printf("  Interface %d: number %d, %d endpoint(s), class %02X/%02X/%02X\n", i,
                    GetInterfaceDescriptor(i, 0), endpoints, GetInterfaceDescriptor(i, 2),
                    GetInterfaceDescriptor(i, 3), GetInterfaceDescriptor(i, 4));
        for (int e = 0; e < endpoints; ++e) {
            std::printf("    Endpoint %d: pipe %d, %s, max packet %d, interval %d", e,
                        GetEndpointDescriptor(i, e, 0),
                        TransferType(GetEndpointDescriptor(i, e, 1)),
                        GetEndpointDescriptor(i, e, 2), GetEndpointDescriptor(i, e, 3));
            const auto u = static_cast<std::size_t>(i);
            const auto v = static_cast<std::size_t>(e);
            // The list may be empty or shorter than KORVINUSB's counts, so both indexes are
            // checked before use.
            if (u < addresses.size() && v < addresses[u].size()) {
                const int address = addresses[u][v];
                // Bit 7 of an endpoint address is its direction: 0x81 is IN endpoint 1, 0x02 is
                // OUT endpoint 2.
                std::printf(
                    ", address 0x%02X (%s)\n", address,
                    (address & 0x80) != 0 ? "IN, instrument to PC" : "OUT, PC to instrument");
            } else {
                std::printf(", address unknown\n");
            }
        }
    }
}

// The operator's words for a presence (usblib/usb_devices.h).
const char* VerdictWords(korvinprobe::Presence presence) {
    using korvinusb::InstrumentLook;
    switch (presence) {
        case korvinprobe::Presence::kNoId:
        case korvinprobe::Presence::kBadId:
            return korvinusb::InstrumentLookWords(InstrumentLook::kIdNotSet);
        case korvinprobe::Presence::kNoUsbNodes:
        case korvinprobe::Presence::kAbsent:
        case korvinprobe::Presence::kUnknown:
        case korvinprobe::Presence::kNoDriverInterface:
            return korvinusb::InstrumentLookWords(InstrumentLook::kNotAttached);
        case korvinprobe::Presence::kNoPermission:
        case korvinprobe::Presence::kInterfaceNotOpening:
            return korvinusb::InstrumentLookWords(InstrumentLook::kNoAccess);
        case korvinprobe::Presence::kAccessible:
            break;
    }
    return korvinusb::InstrumentLookWords(InstrumentLook::kAttached);
}

// Says why no instrument answered, as far as this system can tell.
void ExplainAbsence() {
    const korvinusb::SimulatorSetting simulator = korvinusb::SimulatorSettingFromEnvironment();
    if (simulator.choice != korvinusb::SimulatorChoice::kOff) {
        std::printf("KORVIN_SIMULATOR=%s is set, but the simulator offers no instrument.\n",
                    simulator.value.c_str());
        return;
    }
    const korvinusb::UsbIdChoice chosen = korvinusb::ChosenUsbId();
    const char* id = chosen.text.c_str();
    const korvinprobe::PresenceReport report = korvinprobe::CheckPresence(id);
    std::printf("Verdict: %s\n", VerdictWords(report.presence));
    switch (report.presence) {
        case korvinprobe::Presence::kNoId:
            std::printf(
                "KORVIN_USB_ID is not set and the profile holds no instrument (USB_ID).\n"
                "Choose the instrument in KORVIN (right-click the main window, Choose\n"
                "Instrument...), or name it for one run by its USB vendor and product id as\n"
                "korvin-probe --list shows them, for example\n"
                "  KORVIN_USB_ID=1234:abcd korvin-probe\n"
                "or set KORVIN_SIMULATOR=1 to use the built-in simulator.\n");
            break;
        case korvinprobe::Presence::kBadId:
            std::printf(
                "KORVIN_USB_ID=\"%s\" is not of the form vvvv:pppp: one to four hexadecimal\n"
                "digits each, without 0x and without blanks, as lsusb shows them after ID,\n"
                "for example\n"
                "  KORVIN_USB_ID=1234:abcd korvin-probe\n",
                id);
            break;
        case korvinprobe::Presence::kNoUsbNodes:
            std::printf(
                "This system has no USB device nodes (/dev/bus/usb is missing), so no USB\n"
                "device can be opened here.  In a container or virtual machine, pass the\n"
                "host's USB devices in (/dev/bus/usb); or set KORVIN_SIMULATOR=1 to use the\n"
                "built-in simulator.\n");
            break;
        case korvinprobe::Presence::kAbsent:
            std::printf("No USB device with id %s is attached.  Check the cable and the id.\n", id);
            break;
        case korvinprobe::Presence::kNoPermission:
            std::printf(
                "A device with id %s is attached (%s), but this user may not open it:\n"
                "this is a permissions problem.  Install the access rule for it (it lets the\n"
                "desktop user and the group plugdev open the instrument):\n"
                "  pkexec korvin-probe --install-udev-rule %s\n"
                "or, without polkit,\n"
                "  %s\n",
                id, report.node.c_str(), id, korvinprobe::ManualRuleCommand(id).c_str());
            break;
        case korvinprobe::Presence::kAccessible:
            std::printf(
                "A device with id %s is attached (%s) and accessible, but it did not open or\n"
                "does not answer.  Another program may have claimed it.\n",
                id, report.node.c_str());
            break;
        case korvinprobe::Presence::kUnknown:
            std::printf("No instrument with id %s answers.\n", id != nullptr ? id : "(none)");
            break;
        case korvinprobe::Presence::kNoDriverInterface:
            std::printf(
                "No instrument's driver interface is present.  Plug the instrument in and\n"
                "check in the Device Manager that its driver is installed; or set\n"
                "KORVIN_SIMULATOR=1 to use the built-in simulator.\n");
            break;
        case korvinprobe::Presence::kInterfaceNotOpening:
            std::printf(
                "The instrument's driver interface is present, but it did not open or does\n"
                "not answer.  Another program may have it open.\n");
            break;
    }
}

// The handshake a connecting program runs; true when every step passed.
bool Handshake() {
    // Shared by the probe and query replies, so it has to be at least as long as the larger of the
    // two. The steps run in a fixed order and the first failure ends the handshake, leaving the
    // later requests unsent.
    unsigned char buf[64] = {};
    std::printf("Handshake:\n");
    if (!Request("REQ_CONNECT_PROBE", 0, kProbeSelector, REQ_CONNECT_PROBE, kProbeReplySize, buf))
        return false;
    if (!Request("REQ_CONNECT_QUERY", 0, 0, REQ_CONNECT_QUERY, kQueryReplySize, buf)) return false;
    // Carries no data, so it passes on a result of 0; buf is only there to fill the argument.
    if (!Request("REQ_CONNECT", 1, 0, REQ_CONNECT, 0, buf)) return false;
    unsigned char status[kStatusSize] = {};
    if (!Request("REQ_GET_STATUS", 0, 0, REQ_GET_STATUS, kStatusSize, status)) return false;
    std::printf("Status:\n");
    std::printf("  streaming          %s\n", status[0] == 1 ? "yes" : "no");
    std::printf("  selected memory    %s\n", status[1] == 1   ? "Standard"
                                             : status[1] == 2 ? "Average"
                                                              : "none");
    std::printf("  battery            %s\n", status[3] == 1 ? "low" : "ok");
    std::printf("  Standard memory    %d block(s)\n", status[4]);
    std::printf("  Average memory     %d record(s)\n", status[5]);
    // A stream found running is stopped, so the probe can change what the instrument is doing. A
    // refused stop fails the handshake even though the status itself was read.
    if (status[0] == 1 && !Request("REQ_RT_STOP", 1, 0, REQ_RT_STOP, 0, buf)) return false;
    return true;
}

// What is buffered for standard output is written: the status, or
// kExitOutput with the reason on standard error when it could not be.
int FinishOutput(int status) {
    errno = 0;
    if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return status;
    const int error = errno != 0 ? errno : EIO;
    std::fprintf(stderr, "korvin-probe: writing to standard output failed: %s\n",
                 std::strerror(error));
    return kExitOutput;
}

// korvin-probe --install-udev-rule ID [--root DIR], nothing else.
int InstallRule(const std::vector<std::string>& args) {
    const char* root = nullptr;
    const bool rootGiven = args.size() == 4 && args[2] == "--root";
    if (rootGiven) root = args[3].c_str();
    if (args.size() != 2 && !rootGiven) {
        std::fprintf(stderr, "korvin-probe: --install-udev-rule takes one id, vvvv:pppp\n");
        return kExitArguments;
    }
    const korvinprobe::RuleInstall done =
        korvinprobe::InstallUdevRule(args[1], root, korvinprobe::RunsElevated());
    std::fprintf(done.status == 0 ? stdout : stderr, "%s%s\n",
                 done.status == 0 ? "" : "korvin-probe: ", done.message.c_str());
    return FinishOutput(done.status);
}

// --help, --version, --list and --install-udev-rule, or the refusal of any
// other argument; nothing when there is none (the probe runs).
std::optional<int> AnswerArguments(int argc, char** argv) {
    if (argc < 2) return std::nullopt;
    const std::vector<std::string> args(argv + 1, argv + argc);
    const std::string_view option = args[0];
    if (args.size() == 1 && (option == "--help" || option == "-h")) {
        std::fputs(kHelp, stdout);
        return FinishOutput(0);
    }
    if (args.size() == 1 && option == "--version") {
        std::fputs("korvin-probe " KORVIN_VERSION "\n", stdout);
        return FinishOutput(0);
    }
    if (args.size() == 1 && option == "--list") {
        std::fputs(
            korvinprobe::DeviceListText(korvinusb::ListUsbDevices(), korvinusb::ChosenUsbId())
                .c_str(),
            stdout);
        return FinishOutput(0);
    }
    if (option == "--install-udev-rule") return InstallRule(args);
    std::fprintf(stderr, "korvin-probe: %s %s (see 'korvin-probe --help')\n",
                 option.starts_with('-') ? "unknown option" : "unexpected argument", argv[1]);
    return kExitArguments;
}

int Probe() {
    const korvinusb::SimulatorSetting simulator = korvinusb::SimulatorSettingFromEnvironment();
    const korvinusb::UsbIdChoice chosen = korvinusb::ChosenUsbId();
    if (simulator.choice != korvinusb::SimulatorChoice::kOff) {
        std::printf("Backend: simulator (KORVIN_SIMULATOR=%s)\n", simulator.value.c_str());
    } else if (chosen.source == korvinusb::UsbIdSource::kEnvironment) {
        std::printf("Backend: libusb (KORVIN_USB_ID=%s)\n", chosen.text.c_str());
    } else if (chosen.source == korvinusb::UsbIdSource::kProfile) {
        std::printf("Backend: libusb (USB_ID=%s, the instrument chosen in KORVIN)\n",
                    chosen.text.c_str());
    } else {
        std::printf("Backend: libusb (no instrument chosen)\n");
    }
    const std::vector<std::vector<int>> addresses = EndpointAddresses();
    const int opened = OpenDevice();
    const int working = IsWorkingDevice();
    std::printf("Instrument: %s\n", opened != 0 ? "opened" : "not opened");
    std::printf("Working: %s\n", working != 0 ? "yes" : "no");
    if (working == 0) {
        ExplainAbsence();
        CloseDevice();
        return 1;
    }
    PrintDescriptors(addresses);
    const bool ok = Handshake();
    std::printf("Handshake %s.\n", ok ? "passed" : "failed");
    if (!ok) {
        std::printf(
            "The instrument opened but did not answer the handshake as a KORVIN does.\n"
            "Switch the instrument off and on again, unplug it and plug it in again, close\n"
            "any other program that uses it (KORVIN included) and run korvin-probe again.\n"
            "If it still fails, check that KORVIN_USB_ID names the instrument and not\n"
            "another device.\n");
    }
    CloseDevice();
    return ok ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (const std::optional<int> answered = AnswerArguments(argc, argv)) return *answered;
    return FinishOutput(Probe());
}
