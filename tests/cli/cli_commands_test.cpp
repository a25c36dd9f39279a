// status, download, sync-clock and clear in a real process against the
// simulator: what they print, their exit codes, the downloaded files against
// the program's writers for the same memories, an unplug during a download,
// targets that cannot be written, and the question clear asks.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/data/mem_images.h"
#include "app/files/csv_writer.h"
#include "app/link/mem_decode.h"
#include "sim/korvin_sim.h"
#include "tests/cli/cli_files.h"
#include "tests/cli/cli_process.h"

namespace sim = korvin::sim;

namespace korvincli::test {
namespace {

// Counts line ends, not lines: "a\nb" gives 1. A test that expects 1 thus also demands that the
// error line is finished with a newline.
int LineCount(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// What File Save writes for the built-in scenario's memories.
std::string BuiltInMemoryFile(bool standard) {
    // This resets the simulator inside the test process. The korvin-cli under test has its own
    // simulator in its own process, so the two agree because both start from the built-in
    // scenario.
    sim::Reset();
    // The encoded blocks lie one after another without anything between them; count is the number
    // of blocks, not of bytes, which is what the decoder is given.
    std::vector<std::uint8_t> wire;
    std::size_t count = 0;
    if (standard) {
        for (const sim::StdBlock& b : sim::StandardMemory()) {
            const auto bytes = sim::EncodeStdBlock(b);
            wire.insert(wire.end(), bytes.begin(), bytes.end());
            ++count;
        }
        StdMemImage image{};
        // Going through the wire form and the decoder, instead of filling the image directly,
        // gives the writer the same kind of input as a real download.
        DecodeStdImage(wire.data(), count, image);
        return WriterOutput([&](std::FILE* f) { return WriteStdMemCsv(f, image); });
    }
    for (const sim::Summary& s : sim::AverageMemory()) {
        const auto bytes = sim::EncodeSummary(s);
        wire.insert(wire.end(), bytes.begin(), bytes.end());
        ++count;
    }
    AveMemImage image{};
    DecodeAveImage(wire.data(), count, image);
    return WriterOutput([&](std::FILE* f) { return WriteAveMemCsv(f, image); });
}

// Every run is a new process, so what a command does to the simulated instrument is gone by the
// next run. What lasts between runs of one test is the folder and its files.
class CommandTest : public ::testing::Test {
protected:
    // For runs that need nothing typed and no terminal; tests that do start from Launch and change
    // the result before running it.
    CliResult Run(std::vector<std::string> args, const std::string& scenario = "") {
        return RunCliProcess(Launch(std::move(args), scenario));
    }
    CliLaunch Launch(std::vector<std::string> args, const std::string& scenario = "") {
        CliLaunch launch;
        launch.args = std::move(args);
        // An empty scenario selects the built-in one. Any other text becomes the file s.scn in the
        // test's folder, which is why that name turns up in the folder listings below. The list is
        // assigned whole, so further variables must be added after this call.
        launch.env = {
            scenario.empty() ? std::string("KORVIN_SIMULATOR=1") : folder_.Scenario("s", scenario),
            "TZ=UTC"};
        return launch;
    }
    TestFolder folder_;
};

// Exit status 0 needs a completed connection: where the handshake is refused, the device is still
// named in the output but the status is 1.
TEST_F(CommandTest, StatusTellsTheInstrumentAndExitsBySuccess) {
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string scenario;
        int status;
        // Compared whole, spacing included. JSON doubles each backslash, so the two that begin the
        // device name are four in the output and eight in the literal. Values that cannot be known
        // without a connection are null in JSON and left out of the text form.
        std::string out;
        std::string err;  // a part of the one error line, "" for none
    } rows[] = {
        {"built-in",
         {"status"},
         "",
         0,
         "Instrument:       connected\n"
         "Battery:          ok\n"
         "Standard memory:  3 blocks\n"
         "Average memory:   4 records\n"
         "Backend:          simulator\n"
         "Device:           \\\\?\\sim#korvin#0\n",
         ""},
        {"json",
         {"status", "--json"},
         "",
         0,
         "{\"connected\":true,\"battery\":\"ok\",\"std_blocks\":3,\"ave_records\":4,"
         "\"backend\":\"simulator\",\"device\":\"\\\\\\\\?\\\\sim#korvin#0\"}\n",
         ""},
        {"weak battery, one block",
         {"status"},
         "low_battery = 1\nstd_block = 0; 2026-12-01 10:00:00; 1 2\nave_memory = empty\n",
         0,
         "Instrument:       connected\n"
         "Battery:          low\n"
         "Standard memory:  1 block\n"
         "Average memory:   0 records\n"
         "Backend:          simulator\n"
         "Device:           \\\\?\\sim#korvin#0\n",
         ""},
        {"unplugged",
         {"status"},
         "present = 0\n",
         1,
         "Instrument:       not connected\n"
         "Backend:          simulator\n"
         "Device:           (none)\n",
         "simulator offers no instrument"},
        {"unplugged, json",
         {"status", "--json"},
         "present = 0\n",
         1,
         "{\"connected\":false,\"battery\":null,\"std_blocks\":null,\"ave_records\":null,"
         "\"backend\":\"simulator\",\"device\":null}\n",
         "simulator offers no instrument"},
        {"handshake refused",
         {"status"},
         "fail_request = 67\n",
         1,
         "Instrument:       not connected\n"
         "Backend:          simulator\n"
         "Device:           \\\\?\\sim#korvin#0\n",
         "did not answer the connection handshake (USB Command)"},
    };
    for (const auto& row : rows) {
        const CliResult run = Run(row.args, row.scenario);
        EXPECT_EQ(run.status, row.status) << row.name << ": " << run.err;
        EXPECT_EQ(run.out, row.out) << row.name;
        // An empty text would be found in any output, so the rows without an error need this
        // comparison of their own.
        if (row.err.empty()) {
            EXPECT_EQ(run.err, "") << row.name;
        } else {
            // A failure is told in one line, even though the status report itself still goes to
            // standard output.
            EXPECT_EQ(LineCount(run.err), 1) << row.name << ": " << run.err;
            EXPECT_NE(run.err.find(row.err), std::string::npos) << row.name << ": " << run.err;
        }
    }
}

TEST_F(CommandTest, WithoutTheSimulatorOrAnIdItSaysWhatToSet) {
    // Built by hand because Launch would switch the simulator on.
    CliLaunch launch;
    launch.args = {"status"};
    // Both are removed since the environment the tests run in may have them set.
    launch.unset = {"KORVIN_SIMULATOR", "KORVIN_USB_ID"};
    const CliResult run = RunCliProcess(launch);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(LineCount(run.err), 1) << run.err;
    EXPECT_NE(run.err.find("KORVIN_USB_ID is not set"), std::string::npos) << run.err;
    // The backend is still reported when there is no instrument to ask.
    EXPECT_NE(run.out.find("Backend:          libusb"), std::string::npos) << run.out;
}

// --device names the instrument for the command's run, over the environment
// and the profile; devices lists what is attached (nothing here) either way.
TEST_F(CommandTest, DeviceNamesTheInstrumentForTheRun) {
    CliLaunch launch;
    launch.args = {"status", "--device", "1a2b:00c3"};
    launch.unset = {"KORVIN_SIMULATOR"};
    // A different id in the environment: the error below names the one from the option, which
    // shows that the option wins.
    launch.env = {"KORVIN_USB_ID=4444:5555"};
    const CliResult run = RunCliProcess(launch);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(LineCount(run.err), 1) << run.err;
    EXPECT_NE(run.err.find("(device not attached): no USB device with id 1a2b:00c3"),
              std::string::npos)
        << run.err;
    CliLaunch list;
    list.args = {"devices", "--json", "--device", "1a2b:00c3"};
    // With no id in the environment, the chosen id in the output can be traced to the option.
    list.unset = {"KORVIN_SIMULATOR", "KORVIN_USB_ID"};
    const CliResult json = RunCliProcess(list);
    // Finding nothing attached is a valid answer for devices, so it ends with 0, unlike status.
    EXPECT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(json.out, "{\"chosen\":\"1a2b:00c3\",\"devices\":[]}\n");
    // The variables removed above stay removed; just the arguments change, and now no id is named.
    list.args = {"devices"};
    const CliResult text = RunCliProcess(list);
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out, "No USB devices are attached (or none can be seen here).\n");
}

TEST_F(CommandTest, DownloadWritesWhatFileSaveWritesForTheSameMemory) {
    for (const bool standard : {true, false}) {
        // Made once and compared with both the file and the pipe, so the two ways of writing are
        // held to the same bytes.
        const std::string expected = BuiltInMemoryFile(standard);
        const std::string which = standard ? "std" : "ave";
        const std::string out = folder_ / (which + ".csv");
        const CliResult toFile = Run({"download", which, "-o", out});
        EXPECT_EQ(toFile.status, 0) << which << ": " << toFile.err;
        // Standard error is no terminal here, so no progress may appear on it.
        EXPECT_EQ(toFile.err, "") << which;
        EXPECT_EQ(ReadFileText(out), expected) << which;
        // The same bytes through a pipe.
        const CliResult toPipe = Run({"download", which, "-o", "-"});
        EXPECT_EQ(toPipe.status, 0) << which << ": " << toPipe.err;
        EXPECT_EQ(toPipe.out, expected) << which;
    }
    // A second download replaces the file as a whole.
    const CliResult again = Run({"download", "ave", "-o", folder_ / "std.csv"});
    EXPECT_EQ(again.status, 0);
    // std.csv held the Standard memory from the loop above; now it must hold the Average memory's
    // text and nothing of the old.
    EXPECT_EQ(ReadFileText(folder_ / "std.csv"), BuiltInMemoryFile(false));
    // The exact listing would also show a temporary file left behind.
    EXPECT_EQ(folder_.Entries(), (std::vector<std::string>{"ave.csv", "std.csv"}));
}

TEST_F(CommandTest, UnplugDuringADownloadLeavesNoFile) {
    for (const std::string which : {"std", "ave"}) {
        const std::string out = folder_ / (which + ".csv");
        // The instrument goes once it has been told to send its memory.
        const CliResult run = Run({"download", which, "-o", out}, "vanish_after = 81\n");
        EXPECT_EQ(run.status, 1) << which;
        // The broken download is reported once, not once for the link and again for the file.
        EXPECT_EQ(LineCount(run.err), 1) << which << ": " << run.err;
        EXPECT_NE(run.err.find("download of the"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("no file was written"), std::string::npos) << run.err;
        EXPECT_FALSE(FileExists(out)) << which;
    }
    // Just the scenario is left: neither the target nor a partly written file under another name.
    EXPECT_EQ(folder_.Entries(), (std::vector<std::string>{"s.scn"}));
}

TEST_F(CommandTest, ATargetThatCannotBeWrittenEndsWith3BeforeTheInstrumentIsAsked) {
    // Mode 0555 lets the folder be entered and listed but lets no file be created in it.
    mkdir((folder_ / "locked").c_str(), 0555);
    // An ordinary file, used below as if it were a folder in the path.
    if (std::FILE* f = std::fopen((folder_ / "plain").c_str(), "wb")) std::fclose(f);
    // A FIFO nobody reads would hold an open for writing for ever.
    ASSERT_EQ(mkfifo((folder_ / "pipe.csv").c_str(), 0600), 0);
    mkdir((folder_ / "folder.csv").c_str(), 0700);
    const struct {
        const char* name;
        std::string path;
        bool asNobody;  // root writes anywhere: the row runs as nobody
        // Apart from the FIFO's, these are the system's texts for EACCES, ENOTDIR, ENOENT and
        // EISDIR.
        const char* reason;
    } rows[] = {
        {"folder without write permission", folder_ / "locked/out.csv", true, "Permission denied"},
        {"folder that is a file", folder_ / "plain/out.csv", false, "Not a directory"},
        {"missing folder", folder_ / "missing/out.csv", false, "No such file or directory"},
        {"FIFO", folder_ / "pipe.csv", false, "Not a regular file"},
        {"folder", folder_ / "folder.csv", false, "Is a directory"},
    };
    for (const auto& row : rows) {
        // Both commands that write a file must refuse the target in the same way. The time limit
        // would end a recording that started after all.
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"download", "std", "-o", row.path},
              std::vector<std::string>{"record", "-o", row.path, "--seconds", "1"}}) {
            CliLaunch launch = Launch(args, "present = 0\n");
            launch.dropPrivileges = row.asNobody;
            const CliResult run = RunCliProcess(launch);
            // The instrument is unplugged: a run that got as far as asking
            // for it would end with 1.
            EXPECT_EQ(run.status, 3) << row.name << " " << args[0] << ": " << run.err;
            EXPECT_EQ(LineCount(run.err), 1) << row.name << ": " << run.err;
            // The path and the reason must stand together, as in "missing/out.csv: No such file or
            // directory", so the user sees which target was meant.
            EXPECT_NE(run.err.find(row.path + ": " + row.reason), std::string::npos)
                << row.name << ": " << run.err;
        }
    }
    EXPECT_EQ(folder_.Entries("locked"), std::vector<std::string>{});
    // The refusals leave things as they were: the FIFO and the folder are still there, and
    // "missing" was not created on the way.
    EXPECT_EQ(folder_.Entries(),
              (std::vector<std::string>{"folder.csv", "locked", "pipe.csv", "plain", "s.scn"}));
}

// Success is silent on both streams. A failure at the instrument ends with 1, and a clear that has
// no terminal to ask on and no --yes ends with 2, like a bad command line.
TEST_F(CommandTest, SyncClockAndClearEndBySuccess) {
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string scenario;
        int status;
        std::string err;  // a part of the one error line, "" for none
    } rows[] = {
        {"sync", {"sync-clock"}, "", 0, ""},
        {"sync refused", {"sync-clock"}, "fail_request = 48\n", 1, "did not take the clock"},
        {"sync unplugged", {"sync-clock"}, "present = 0\n", 1, "offers no instrument"},
        {"clear std", {"clear", "std", "--yes"}, "", 0, ""},
        {"clear ave", {"clear", "ave", "-y"}, "", 0, ""},
        {"clear refused",
         {"clear", "ave", "--yes"},
         "fail_request = 82\n",
         1,
         "did not clear its Average memory (USB Command)"},
        {"clear without a terminal", {"clear", "std"}, "", 2, "give --yes"},
    };
    for (const auto& row : rows) {
        // A new process for each row, so the memory cleared in one row is full again in the next.
        const CliResult run = Run(row.args, row.scenario);
        EXPECT_EQ(run.status, row.status) << row.name << ": " << run.err;
        // Checked for the failing rows too: what went wrong belongs on standard error.
        EXPECT_EQ(run.out, "") << row.name;
        if (row.err.empty()) {
            EXPECT_EQ(run.err, "") << row.name;
        } else {
            EXPECT_EQ(LineCount(run.err), 1) << row.name << ": " << run.err;
            EXPECT_NE(run.err.find(row.err), std::string::npos) << row.name << ": " << run.err;
        }
    }
}

TEST_F(CommandTest, BadArgumentsAreOneLineAndHelpIsOnStandardOutput) {
    const struct {
        std::vector<std::string> args;
        int status;
        const char* out;  // how standard output starts
        const char* err;  // the one error line, "" for none
    } rows[] = {
        {{}, 2, "", "korvin-cli: no command given (see 'korvin-cli --help')\n"},
        {{"record"},
         2,
         "",
         "korvin-cli: record: give -o FILE, -o - or --follow (see 'korvin-cli record --help')\n"},
        {{"download", "all", "-o", "x"},
         2,
         "",
         "korvin-cli: download: unknown memory 'all': use std or ave (see 'korvin-cli download "
         "--help')\n"},
        {{"--help"}, 0, "Usage: korvin-cli COMMAND", ""},
        {{"record", "--help"}, 0, "Usage: korvin-cli record", ""},
        {{"help", "clear"}, 0, "Usage: korvin-cli clear", ""},
        {{"--version"}, 0, "korvin-cli 1.0\n", ""},
    };
    for (const auto& row : rows) {
        const CliResult run = Run(row.args);
        EXPECT_EQ(run.status, row.status) << run.err;
        // A starts-with test, so the help can grow without a change here as long as its first
        // words stay.
        EXPECT_EQ(run.out.rfind(row.out, 0), 0u) << run.out;
        // Compared whole, with the hint at the end: it names the command's own help once a command
        // is known, and the general help before that.
        EXPECT_EQ(run.err, row.err);
    }
}

TEST_F(CommandTest, DownloadShowsItsProgressOnATerminal) {
    CliLaunch launch = Launch({"download", "std", "-o", folder_ / "std.csv"});
    // On a terminal the progress is looked for in run.out, together with the final message.
    launch.terminal = true;
    // Added after Launch, which has filled the list with the simulator and time zone settings.
    launch.env.push_back("TERM=xterm");
    const CliResult run = RunCliProcess(launch);
    EXPECT_EQ(run.status, 0) << run.out;
    // The carriage return goes back to the start of the line and ESC [K erases to its end, so a
    // shorter text leaves no remains of a longer one.
    EXPECT_NE(run.out.find("\rStandard memory: downloading\x1b[K"), std::string::npos) << run.out;
    EXPECT_NE(
        run.out.find("\rStandard memory: 3 blocks, 21 readings written to " + folder_ / "std.csv"),
        std::string::npos)
        << run.out;
    // Showing progress must not change what is written to the file.
    EXPECT_EQ(ReadFileText(folder_ / "std.csv"), BuiltInMemoryFile(true));
}

// Just y and yes clear the memory in these rows. An empty answer declines, which is what the
// capital N in the prompt stands for.
TEST_F(CommandTest, ClearAsksOnATerminal) {
    const struct {
        // Ends with a newline, as a terminal normally hands input on by whole lines.
        const char* answer;
        int status;
        const char* says;
    } rows[] = {
        {"y\n", 0, "The Standard memory of the instrument is cleared."},
        {"yes\n", 0, "is cleared."},
        // Declined: its own status, not that of an interrupt.
        {"n\n", 4, "Nothing was cleared."},
        {"\n", 4, "Nothing was cleared."},
        {"no thanks\n", 4, "Nothing was cleared."},
    };
    for (const auto& row : rows) {
        CliLaunch launch = Launch({"clear", "std"});
        launch.terminal = true;
        // The process is driven step by step here, because the answer has to be typed while the
        // command is running.
        CliProcess process(launch);
        // The answer is held back until the question is on the screen, and without a question the
        // test stops before typing anything.
        ASSERT_TRUE(process.WaitForOutput("[y/N] ")) << process.Output();
        process.Type(row.answer);
        const CliResult run = process.Wait();
        EXPECT_EQ(run.status, row.status) << row.answer << run.out;
        EXPECT_NE(run.out.find(row.says), std::string::npos) << run.out;
    }
}

}  // namespace
}  // namespace korvincli::test
