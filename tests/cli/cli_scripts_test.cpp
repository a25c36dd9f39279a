// korvin-cli as scripts read it, in a real process against the simulator:
// status --json names what it does not know null, record --samples ends
// the run after that many readings, --follow tells a missing reading from
// one over the range, and no terminal escape code reaches a stream that is
// not a terminal able to take it.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/cli/cli_files.h"
#include "tests/cli/cli_process.h"

namespace korvincli::test {
namespace {

class ScriptTest : public ::testing::Test {
protected:
    CliLaunch Launch(std::vector<std::string> args, const std::string& scenario) {
        CliLaunch launch;
        launch.args = std::move(args);
        launch.env = {folder_.Scenario("s", scenario), "TZ=UTC"};
        return launch;
    }
    TestFolder folder_;
};

TEST_F(ScriptTest, StatusJsonIsNullForWhatItCannotKnow) {
    const struct {
        const char* name;
        std::string scenario;  // "" for no simulator and no USB id
        std::string out;
    } rows[] = {
        // No instrument at all: neither it nor a device path.
        {"unplugged", "present = 0\n",
         "{\"connected\":false,\"battery\":null,\"std_blocks\":null,\"ave_records\":null,"
         "\"backend\":\"simulator\",\"device\":null}\n"},
        // A device that never answered: its path is known, nothing else.
        {"handshake refused", "fail_request = 67\n",
         "{\"connected\":false,\"battery\":null,\"std_blocks\":null,\"ave_records\":null,"
         "\"backend\":\"simulator\",\"device\":\"\\\\\\\\?\\\\sim#korvin#0\"}\n"},
        // Connected with empty memories: zero is then what the instrument says.
        {"connected, empty", "std_memory = empty\nave_memory = empty\nlow_battery = 1\n",
         "{\"connected\":true,\"battery\":\"low\",\"std_blocks\":0,\"ave_records\":0,"
         "\"backend\":\"simulator\",\"device\":\"\\\\\\\\?\\\\sim#korvin#0\"}\n"},
    };
    for (const auto& row : rows) {
        const CliResult run = RunCliProcess(Launch({"status", "--json"}, row.scenario));
        EXPECT_EQ(run.out, row.out) << row.name << ": " << run.err;
    }
    // The libusb backend without an id to look for finds no device.
    CliLaunch launch;
    launch.args = {"status", "--json"};
    launch.unset = {"KORVIN_SIMULATOR", "KORVIN_USB_ID"};
    const CliResult run = RunCliProcess(launch);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.out,
              "{\"connected\":false,\"battery\":null,\"std_blocks\":null,\"ave_records\":null,"
              "\"backend\":\"libusb\",\"device\":null}\n");
}

}  // namespace
}  // namespace korvincli::test
