// korvin-probe as a user runs it: its exit status and what it says, on the
// simulator's scenarios and without an instrument; and the sysfs look-up
// behind its diagnosis.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "tools/usb_presence.h"

namespace {

// The ordinary user a root test run checks as.
constexpr uid_t kNobody = 65534;

// A folder of the test's own under its temporary folder, that an ordinary
// user may enter (mkdtemp makes it the owner's only); empty if none.
std::string MakeTestFolder(const std::string& name) {
    std::string pattern = ::testing::TempDir() + name + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr || chmod(pattern.c_str(), 0755) != 0) return {};
    return pattern;
}

// What one run of the probe left behind; a status of -1 means that it could not be started or did
// not end by a normal exit.
struct ProbeRun {
    int status;
    std::string output;
};

// The probe with the environment and arguments given; standard error in the
// output, and standard output too unless it goes to /dev/full.
ProbeRun RunProbe(const std::string& environment, const std::string& args = "",
                  bool outToFull = false) {
    const std::string command = "env -u KORVIN_SIMULATOR -u KORVIN_USB_ID " + environment + " " +
                                KORVIN_PROBE_PATH + " " + args +
                                (outToFull ? " 2>&1 >/dev/full" : " 2>&1");
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return {-1, ""};
    std::string out;
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

std::string Scenario(const std::string& folder, const std::string& name, const std::string& text) {
    const std::string path = folder + "/" + name + ".scenario";
    std::ofstream(path) << text;
    return path;
}

TEST(Probe, ExitStatusAndReport) {
    const std::string folder = MakeTestFolder("probe-scenarios");
    ASSERT_FALSE(folder.empty());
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
         "KORVIN_SIMULATOR=" + Scenario(folder, "streaming", "streaming = 1\nlow_battery = 1\n"),
         0,
         {"streaming          yes", "battery            low", "REQ_RT_STOP", "Handshake passed."}},
        {"connect refused",
         "KORVIN_SIMULATOR=" + Scenario(folder, "refused", "fail_request = 67\n"),
         2,
         {"REQ_CONNECT        OUT  0 bytes: FAILED", "Handshake failed.",
          "Switch the instrument off and on again"}},
        {"short status",
         "KORVIN_SIMULATOR=" + Scenario(folder, "short", "short_reply = 16 5\n"),
         2,
         {"REQ_GET_STATUS     IN   6 bytes: FAILED (result 5)"}},
        {"unplugged simulator",
         "KORVIN_SIMULATOR=" + Scenario(folder, "absent", "present = 0\n"),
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
        EXPECT_EQ(run.status, row.status) << row.name << "\n" << run.output;
        for (const std::string& text : row.says) {
            EXPECT_NE(run.output.find(text), std::string::npos)
                << row.name << ": missing \"" << text << "\" in\n"
                << run.output;
        }
    }
    std::filesystem::remove_all(folder);
}

TEST(Probe, HelpVersionAndArgumentsAnswerWithoutProbing) {
    const struct {
        const char* args;
        int status;
        std::string says;
    } rows[] = {
        {"--help", 0, "Usage: korvin-probe"},
        {"-h", 0, "Exit status: 0 the handshake passed"},
        {"--version", 0, "korvin-probe " KORVIN_VERSION "\n"},
        {"--verbose", 3, "korvin-probe: unknown option --verbose (see 'korvin-probe --help')"},
        {"now", 3, "korvin-probe: unexpected argument now"},
        {"--help --version", 3, "unknown option --help"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.args);
        // On the simulator: a probe that ran would say so.
        const ProbeRun run = RunProbe("KORVIN_SIMULATOR=1", row.args);
        EXPECT_EQ(run.status, row.status) << run.output;
        EXPECT_NE(run.output.find(row.says), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("Backend:"), std::string::npos) << run.output;
    }
}

TEST(Probe, StandardOutputThatCannotBeWrittenIsTold) {
    struct stat full {};
    if (stat("/dev/full", &full) != 0 || !S_ISCHR(full.st_mode)) GTEST_SKIP() << "no /dev/full";
    for (const char* args : {"--help", "--version", ""}) {
        SCOPED_TRACE(args);
        const ProbeRun run = RunProbe("KORVIN_SIMULATOR=1", args, true);
        EXPECT_EQ(run.status, 4) << run.output;
        EXPECT_EQ(run.output, "korvin-probe: writing to standard output failed: " +
                                  std::string(std::strerror(ENOSPC)) + "\n");
    }
}

// A fake sysfs and /dev tree with one USB device.
class PresenceTest : public ::testing::Test {
protected:
    // Every folder and file of the tree is open to an ordinary user to
    // read, whatever the umask.
    void SetUp() override {
        root = MakeTestFolder("presence");
        ASSERT_FALSE(root.empty());
        const std::string dev = root + "/sys/bus/usb/devices/1-4";
        for (const std::string& d :
             {root + "/sys", root + "/sys/bus", root + "/sys/bus/usb",
              root + "/sys/bus/usb/devices", dev, root + "/dev", root + "/dev/bus",
              root + "/dev/bus/usb", root + "/dev/bus/usb/003"}) {
            ASSERT_EQ(mkdir(d.c_str(), 0755), 0) << d;
            ASSERT_EQ(chmod(d.c_str(), 0755), 0) << d;
        }
        node = root + "/dev/bus/usb/003/007";
        for (const auto& [path, text] :
             std::vector<std::pair<std::string, std::string>>{{dev + "/idVendor", "1a2b\n"},
                                                              {dev + "/idProduct", "00c3\n"},
                                                              {dev + "/busnum", "3\n"},
                                                              {dev + "/devnum", "7\n"},
                                                              {node, ""}}) {
            std::ofstream(path) << text;
            ASSERT_EQ(chmod(path.c_str(), 0644), 0) << path;
        }
    }
    void TearDown() override {
        if (!root.empty()) std::filesystem::remove_all(root);
    }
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

// What check() finds as an ordinary user: directly, or as root, whom no
// permission stops, in a child that has become one (kNobody, without root's
// groups) and hands the presence back as its exit status.
constexpr int kNotDropped = 100;  // the child could not become the user
constexpr int kNoWayIn = 101;     // the user may not enter the test's folder
int AsOrdinaryUser(const std::string& folder, const std::function<korvinprobe::Presence()>& check) {
    if (geteuid() != 0) return static_cast<int>(check());
    const pid_t child = fork();
    if (child == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)
            _exit(kNotDropped);
        if (access(folder.c_str(), X_OK) != 0) _exit(kNoWayIn);
        _exit(static_cast<int>(check()));
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// The user's own node: accessible with read and write, a permission problem
// without either.
TEST_F(PresenceTest, NodeWithoutAccessIsAPermissionProblem) {
    using korvinprobe::Presence;
    if (geteuid() == 0) {
        ASSERT_EQ(chown(node.c_str(), kNobody, kNobody), 0);
    }
    const struct {
        mode_t mode;
        Presence presence;
    } rows[] = {
        // clang-format off
        {0600, Presence::kAccessible},
        {0400, Presence::kNoPermission},
        {0200, Presence::kNoPermission},
        {0,    Presence::kNoPermission},
        // clang-format on
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "mode 0" << std::oct << row.mode);
        ASSERT_EQ(chmod(node.c_str(), row.mode), 0);
        EXPECT_EQ(AsOrdinaryUser(root, [this] { return Check("1a2b:00c3").presence; }),
                  static_cast<int>(row.presence))
            << kNotDropped << ": the child did not become uid " << kNobody << "; " << kNoWayIn
            << ": that user may not enter " << root;
    }
}

}  // namespace

namespace {

// korvin-probe run with these arguments exactly (no shell between), with
// KORVIN_SIMULATOR and KORVIN_USB_ID unset and extra added to the
// environment; its exit status and what it said on both streams.
ProbeRun RunProbeWith(const std::vector<std::string>& args,
                      const std::vector<std::string>& extra = {}) {
    int out[2];
    if (pipe(out) != 0) return {-1, ""};
    const pid_t child = fork();
    if (child == 0) {
        dup2(out[1], 1);
        dup2(out[1], 2);
        close(out[0]);
        close(out[1]);
        unsetenv("KORVIN_SIMULATOR");
        unsetenv("KORVIN_USB_ID");
        unsetenv("PKEXEC_UID");
        for (const std::string& e : extra) putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> argv = {const_cast<char*>(KORVIN_PROBE_PATH)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(KORVIN_PROBE_PATH, argv.data());
        _exit(127);
    }
    close(out[1]);
    std::string text;
    char buf[512];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return {-1, text};
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The access rule as root writes it, into a temporary root: what it says,
// how it is written, and everything it refuses.
class UdevRuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = MakeTestFolder("udev-root");
        ASSERT_FALSE(root.empty());
        rule = root + "/etc/udev/rules.d/70-korvin.rules";
    }
    void TearDown() override {
        if (!root.empty()) std::filesystem::remove_all(root);
    }
    // Every file under the root, by path below it.
    std::vector<std::string> Files() const {
        std::vector<std::string> files;
        for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
            if (!e.is_directory()) files.push_back(e.path().string().substr(root.size()));
        }
        return files;
    }
    std::string root;
    std::string rule;
};

TEST_F(UdevRuleTest, WritesTheRuleForTheIdAnew) {
    const ProbeRun run = RunProbeWith({"--install-udev-rule", "1A2B:00c3", "--root", root});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Wrote " + rule + " for 1a2b:00c3."), std::string::npos)
        << run.output;
    const std::string text = ReadAll(rule);
    EXPECT_NE(
        text.find("SUBSYSTEM==\"usb\", ENV{DEVTYPE}==\"usb_device\", ATTR{idVendor}==\"1a2b\", "
                  "ATTR{idProduct}==\"00c3\", TAG+=\"uaccess\", GROUP=\"plugdev\", "
                  "MODE=\"0660\"\n"),
        std::string::npos)
        << text;
    struct stat st {};
    ASSERT_EQ(lstat(rule.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_EQ(Files(), std::vector<std::string>{"/etc/udev/rules.d/70-korvin.rules"});

    // A second id replaces the first; a link put at the rule's name is
    // replaced too, and what it pointed at stays as it was.
    const std::string victim = root + "/victim";
    std::ofstream(victim) << "untouched\n";
    std::filesystem::remove(rule);
    std::filesystem::create_symlink(victim, rule);
    const ProbeRun again = RunProbeWith({"--install-udev-rule", "ffff:0001", "--root", root});
    EXPECT_EQ(again.status, 0) << again.output;
    EXPECT_EQ(ReadAll(victim), "untouched\n");
    ASSERT_EQ(lstat(rule.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_NE(ReadAll(rule).find("ATTR{idVendor}==\"ffff\", ATTR{idProduct}==\"0001\""),
              std::string::npos);
    EXPECT_EQ(ReadAll(rule).find("1a2b"), std::string::npos);
}

TEST_F(UdevRuleTest, RefusesHostileIdsAndWritesNothing) {
    const std::string longId = std::string(5000, 'a') + ":" + std::string(5000, 'b');
    // A refused id ends with 2, a command line of another shape with 3.
    struct Row {
        std::vector<std::string> args;
        int status;
    };
    const std::vector<Row> rows = {
        {{"--install-udev-rule", "1a2b:00c3\"", "--root", root}, 2},
        {{"--install-udev-rule", "1a2b\", MODE=\"0666:00c3", "--root", root}, 2},
        {{"--install-udev-rule", "1a2b:00c3\nRUN+=\"/bin/sh\"", "--root", root}, 2},
        {{"--install-udev-rule", "1a2b:00c3\n", "--root", root}, 2},
        {{"--install-udev-rule", "*:*", "--root", root}, 2},
        {{"--install-udev-rule", "1a2*:00c3", "--root", root}, 2},
        {{"--install-udev-rule", "../../tmp/x", "--root", root}, 2},
        {{"--install-udev-rule", "..:..", "--root", root}, 2},
        {{"--install-udev-rule", longId, "--root", root}, 2},
        {{"--install-udev-rule", "1a2b:c3", "--root", root}, 2},
        {{"--install-udev-rule", "01a2b:00c3", "--root", root}, 2},
        {{"--install-udev-rule", " 1a2b:00c3", "--root", root}, 2},
        {{"--install-udev-rule", "", "--root", root}, 2},
        {{"--install-udev-rule", "1a2b:00c3", "--root", root, "--install-udev-rule", "1a2b:00c3"},
         3},
        {{"--install-udev-rule", "1a2b:00c3", "--root"}, 3},
        {{"--install-udev-rule", "1a2b:00c3", "--rot", root}, 3},
        {{"--install-udev-rule"}, 3},
    };
    for (const Row& row : rows) {
        std::string shown;
        for (const std::string& a : row.args) shown += "[" + a.substr(0, 40) + "] ";
        SCOPED_TRACE(shown);
        const ProbeRun run = RunProbeWith(row.args);
        EXPECT_EQ(run.status, row.status) << run.output;
        EXPECT_NE(run.output.find("korvin-probe: "), std::string::npos) << run.output;
        EXPECT_TRUE(Files().empty());
    }
}

// Started through pkexec (PKEXEC_UID set) it has more rights than its
// caller, who may then not choose where it writes.
TEST_F(UdevRuleTest, RefusesAnotherRootUnderPkexec) {
    for (const char* uid : {"1000", "0", ""}) {
        SCOPED_TRACE(std::string("PKEXEC_UID=") + uid);
        const ProbeRun run = RunProbeWith({"--install-udev-rule", "1a2b:00c3", "--root", root},
                                          {std::string("PKEXEC_UID=") + uid});
        EXPECT_EQ(run.status, 2) << run.output;
        EXPECT_NE(run.output.find("--root is refused"), std::string::npos) << run.output;
        EXPECT_TRUE(Files().empty());
    }
}

TEST(ProbeOptions, HelpVersionAndList) {
    const ProbeRun help = RunProbeWith({"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* text : {"--list", "--install-udev-rule ID", "--version", "Exit status"}) {
        EXPECT_NE(help.output.find(text), std::string::npos) << text << "\n" << help.output;
    }
    const ProbeRun version = RunProbeWith({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_NE(version.output.find("korvin-probe "), std::string::npos) << version.output;
    // This machine has no USB: an empty list, said in words.
    const ProbeRun list = RunProbeWith({"--list"});
    EXPECT_EQ(list.status, 0) << list.output;
    EXPECT_TRUE(list.output.find("Bus ") != std::string::npos ||
                list.output.find("No USB devices are attached") != std::string::npos)
        << list.output;
    const ProbeRun unknown = RunProbeWith({"--frobnicate"});
    EXPECT_EQ(unknown.status, 3);
    EXPECT_NE(unknown.output.find("unknown option --frobnicate"), std::string::npos)
        << unknown.output;
}

// The id chosen in KORVIN (the profile) is the probe's too, and the
// environment's wins over it.
TEST(ProbeOptions, TakesTheProfilesIdUnlessTheEnvironmentNamesOne) {
    const std::string home = MakeTestFolder("probe-home");
    ASSERT_FALSE(home.empty());
    std::filesystem::create_directories(home + "/TAVELCO");
    std::ofstream(home + "/TAVELCO/KORVIN.conf") << "[APP]\nUSB_ID=1a2b:00c3\n";
    const std::string config = "XDG_CONFIG_HOME=" + home;
    const ProbeRun profile = RunProbeWith({}, {config});
    EXPECT_EQ(profile.status, 1);
    EXPECT_NE(profile.output.find("USB_ID=1a2b:00c3, the instrument chosen in KORVIN"),
              std::string::npos)
        << profile.output;
    EXPECT_NE(profile.output.find("Verdict: device not attached"), std::string::npos)
        << profile.output;
    const ProbeRun env = RunProbeWith({}, {config, "KORVIN_USB_ID=4444:5555"});
    EXPECT_NE(env.output.find("KORVIN_USB_ID=4444:5555"), std::string::npos) << env.output;
    std::filesystem::remove_all(home);
}

}  // namespace
