// korvin-probe as a user runs it: its exit status and what it says, on the
// simulator's scenarios and without an instrument; and the sysfs look-up
// behind its diagnosis.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tools/usb_presence.h"

namespace {

// What one run of the probe left behind; a status of -1 means that it could not be started or did
// not end by a normal exit.
struct ProbeRun {
    int status;
    std::string output;
};

// Runs the probe through the shell and collects its standard output and error as one text. Both
// variables are first removed from the inherited environment, so the developer's own settings
// cannot change a row's result. The environment text goes into the command as it stands: an
// assignment that holds a blank needs its own quotes, as the "leading blank" row shows.
ProbeRun RunProbe(const std::string& environment) {
    const std::string command = "env -u KORVIN_SIMULATOR -u KORVIN_USB_ID " + environment + " " +
                                KORVIN_PROBE_PATH + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return {-1, ""};
    std::string out;
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
    // The output has been read to its end by now, so the child cannot be stuck on a full pipe
    // while pclose waits for it.
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

// Writes a scenario file and returns its path, ready to be the value of KORVIN_SIMULATOR. The
// temporary stream is closed at the end of its statement, so the text is on disk before a probe
// starts. A second call with the same name overwrites the first file, so rows need different
// names.
std::string Scenario(const std::string& name, const std::string& text) {
    const std::string path = ::testing::TempDir() + "/" + name + ".scenario";
    std::ofstream(path) << text;
    return path;
}

// Each row gives an environment, the exit status and pieces of text that must appear somewhere in
// the output, in no set order. In these rows 0 goes with a probe that succeeded, 1 with no usable
// instrument or id, and 2 with an instrument that was found but failed the handshake or a request.
TEST(Probe, ExitStatusAndReport) {
    const struct {
        const char* name;
        std::string environment;
        int status;
        std::vector<std::string> says;
    } rows[] = {
        {"simulated instrument",
         "KORVIN_SIMULATOR=1",
         0,
         {"Working: yes", "1 interface(s)", "Endpoint 2: pipe 2, bulk, max packet 64",
          "REQ_GET_STATUS", "Standard memory    3 block(s)", "Handshake passed."}},
        {"endpoint addresses and directions",
         "KORVIN_SIMULATOR=on",
         0,
         {"Backend: simulator",
          "Endpoint 0: pipe 0, bulk, max packet 64, interval 0, address 0x81 (IN, instrument to "
          "PC)",
          "Endpoint 1: pipe 1, bulk, max packet 64, interval 0, address 0x82 (IN, instrument to "
          "PC)",
          "Endpoint 2: pipe 2, bulk, max packet 64, interval 0, address 0x03 (OUT, PC to "
          "instrument)"}},
        {"still streaming",
         "KORVIN_SIMULATOR=" + Scenario("streaming", "streaming = 1\nlow_battery = 1\n"),
         0,
         {"streaming          yes", "battery            low", "REQ_RT_STOP", "Handshake passed."}},
        {"connect refused",
         "KORVIN_SIMULATOR=" + Scenario("refused", "fail_request = 67\n"),
         2,
         {"REQ_CONNECT        OUT  0 bytes: FAILED", "Handshake failed.",
          "Switch the instrument off and on again"}},
        {"short status",
         "KORVIN_SIMULATOR=" + Scenario("short", "short_reply = 16 5\n"),
         2,
         {"REQ_GET_STATUS     IN   6 bytes: FAILED (result 5)"}},
        {"unplugged simulator",
         "KORVIN_SIMULATOR=" + Scenario("absent", "present = 0\n"),
         1,
         {"Working: no", "simulator offers no instrument"}},
        {"no id", "", 1, {"Working: no", "KORVIN_USB_ID is not set"}},
        {"empty id", "KORVIN_USB_ID=", 1, {"KORVIN_USB_ID is not set"}},
        {"bad id",
         "KORVIN_USB_ID=korvin",
         1,
         {"KORVIN_USB_ID=\"korvin\" is not of the form vvvv:pppp"}},
        {"letters",
         "KORVIN_USB_ID=zzzz:1234",
         1,
         {"KORVIN_USB_ID=\"zzzz:1234\" is not of the form vvvv:pppp"}},
        {"0x prefixes",
         "KORVIN_USB_ID=0x1234:0x5678",
         1,
         {"KORVIN_USB_ID=\"0x1234:0x5678\" is not of the form vvvv:pppp"}},
        {"leading blank",
         "'KORVIN_USB_ID= 1234:5678'",
         1,
         {"KORVIN_USB_ID=\" 1234:5678\" is not of the form vvvv:pppp"}},
        // Off values of KORVIN_SIMULATOR: the real instrument, none here.
        {"simulator 0", "KORVIN_SIMULATOR=0", 1, {"Backend: libusb", "KORVIN_USB_ID is not set"}},
        {"simulator off", "KORVIN_SIMULATOR=off", 1, {"Backend: libusb", "Working: no"}},
        {"simulator no", "KORVIN_SIMULATOR=no", 1, {"Backend: libusb", "Working: no"}},
        {"simulator FALSE", "KORVIN_SIMULATOR=FALSE", 1, {"Backend: libusb", "Working: no"}},
        {"simulator empty", "KORVIN_SIMULATOR=", 1, {"Backend: libusb", "Working: no"}},
    };
    for (const auto& row : rows) {
        const ProbeRun run = RunProbe(row.environment);
        // EXPECT rather than ASSERT lets the remaining rows run after a failure, and the whole
        // output is printed with it.
        EXPECT_EQ(run.status, row.status) << row.name << "\n" << run.output;
        for (const std::string& text : row.says) {
            EXPECT_NE(run.output.find(text), std::string::npos)
                << row.name << ": missing \"" << text << "\" in\n"
                << run.output;
        }
    }
}

// A fake sysfs and /dev tree with one USB device.
class PresenceTest : public ::testing::Test {
protected:
    // Builds the tree for one device, 1a2b:00c3 on bus 3 as device 7. The process id in the root's
    // name keeps test programs that run side by side apart.
    void SetUp() override {
        root = ::testing::TempDir() + "/presence-" + std::to_string(getpid());
        const std::string dev = root + "/sys/bus/usb/devices/1-4";
        // mkdir makes one level at a time, so each parent has to stand before its children in this
        // list.
        for (const std::string& d :
             {root, root + "/sys", root + "/sys/bus", root + "/sys/bus/usb",
              root + "/sys/bus/usb/devices", dev, root + "/dev", root + "/dev/bus",
              root + "/dev/bus/usb", root + "/dev/bus/usb/003"}) {
            mkdir(d.c_str(), 0755);
        }
        std::ofstream(dev + "/idVendor") << "1a2b\n";
        std::ofstream(dev + "/idProduct") << "00c3\n";
        std::ofstream(dev + "/busnum") << "3\n";
        std::ofstream(dev + "/devnum") << "7\n";
        // The node's path follows from busnum and devnum, each padded to three digits: 3 and 7
        // give 003/007.
        node = root + "/dev/bus/usb/003/007";
        std::ofstream(node) << "";
    }
    void TearDown() override { std::system(("rm -rf " + root).c_str()); }
    korvinprobe::PresenceReport Check(const char* id) {
        return korvinprobe::CheckPresence(id, root + "/sys", root + "/dev");
    }
    std::string root;
    std::string node;
};

// Hex digits match in either case, a well-formed id of another product is absent, and a null or
// empty id counts as not given.
TEST_F(PresenceTest, FindsTheDeviceByItsId) {
    using korvinprobe::Presence;
    const struct {
        const char* id;
        Presence presence;
    } rows[] = {
        {"1a2b:00c3", Presence::kAccessible},
        {"1A2B:00C3", Presence::kAccessible},
        {"1a2b:00c4", Presence::kAbsent},
        {nullptr, Presence::kNoId},
        {"", Presence::kNoId},
        // Forms the library refuses are no id here either, and say so.
        {"1a2b", Presence::kBadId},
        {"1a2b:00c3:1", Presence::kBadId},
        {" 1a2b:00c3", Presence::kBadId},
        {"-1a2:00c3", Presence::kBadId},
        {"1a2b:00c3 ", Presence::kBadId},
        {"01a2b:00c3", Presence::kBadId},
        {"1a2b:", Presence::kBadId},
        {"zzzz:1234", Presence::kBadId},
        {"0x1234:0x5678", Presence::kBadId},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(Check(row.id).presence, row.presence) << (row.id ? row.id : "(unset)");
    }
    // The report also names the device node, built from the bus and device numbers in the fake
    // sysfs.
    EXPECT_EQ(Check("1a2b:00c3").node, node);
    // With device nodes present but no device list to read, the check cannot tell whether the
    // device is there, which differs from kAbsent.
    EXPECT_EQ(korvinprobe::CheckPresence("1a2b:00c3", root + "/nowhere", root + "/dev").presence,
              Presence::kUnknown);
    // A system without USB device nodes at all, whatever its device list.
    for (const std::string& sys : {root + "/sys", root + "/nowhere"}) {
        EXPECT_EQ(korvinprobe::CheckPresence("1a2b:00c3", sys, root + "/nowhere").presence,
                  Presence::kNoUsbNodes);
    }
}

TEST_F(PresenceTest, NodeWithoutAccessIsAPermissionProblem) {
    // Root passes the mode bits, so the node would still count as accessible.
    if (geteuid() == 0) GTEST_SKIP() << "root may open any node";
    // Mode 0 shuts out the owner too, who is the user running the test. TearDown can still delete
    // the file, since that depends on the directory's permissions.
    chmod(node.c_str(), 0);
    EXPECT_EQ(Check("1a2b:00c3").presence, korvinprobe::Presence::kNoPermission);
}

}  // namespace
