// korvin-cli record in a real process against the simulator: the file is the
// one File Save writes for the same readings, -o - streams the same bytes
// through a pipe as they arrive, --follow shows the displayed samples,
// SIGTERM stops a run cleanly, an unplugged instrument ends it with the
// records so far, and the live line appears on a terminal only.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/cli/cli_files.h"
#include "tests/cli/cli_process.h"

namespace korvincli::test {
namespace {

// Raw figures with exact binary forms, so the scenario's text and the test
// mean the same floats; the simulator repeats the last one.
const std::vector<float> kSamples = {0.5f,    1.25f,   16.5f,     166.75f,
                                     1666.5f, 2000.0f, 0.015625f, 33.25f};
constexpr char kSamplesLine[] = "samples = 0.5 1.25 16.5 166.75 1666.5 2000 0.015625 33.25\n";

float SampleAt(std::size_t k) {
    return kSamples[std::min(k, kSamples.size() - 1)];
}

// The readings of a run whose first record is sample `first`, as many as
// the file has; the file's records must be numbered 1..N without a gap.
std::vector<float> ReadingsOf(const std::string& file, std::size_t first) {
    const std::vector<int> numbers = RecordNumbers(file);
    std::vector<float> raws;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        EXPECT_EQ(numbers[i], static_cast<int>(i) + 1) << "records are missing";
        raws.push_back(SampleAt(first + i));
    }
    return raws;
}

int LineCount(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

class RecordTest : public ::testing::Test {
protected:
    CliLaunch Launch(std::vector<std::string> args, const std::string& scenario = kSamplesLine) {
        CliLaunch launch;
        launch.args = std::move(args);
        launch.env = {folder_.Scenario("run", scenario), "TZ=UTC"};
        return launch;
    }
    TestFolder folder_;
};

TEST_F(RecordTest, FileIsWhatFileSaveWritesForTheSameReadings) {
    const struct {
        const char* name;
        std::vector<std::string> options;
        int setting;
        std::size_t firstSample;  // the first that reaches the trigger level
        int interval;
    } rows[] = {
        {"defaults-50ms", {"--interval", "50"}, 0, 0, 50},
        // 16.5 Hz is 18.9 m/min in setting 2: the first at or above 18.
        {"trigger-m-per-min", {"--setting", "2", "--trigger", "18", "--hold", "250"}, 2, 2, 100},
        {"limits", {"--interval", "100", "--upper", "10", "--lower", "5"}, 0, 0, 100},
    };
    for (const auto& row : rows) {
        const std::string out = folder_ / (std::string(row.name) + ".csv");
        std::vector<std::string> args = {"record", "-o", out, "--seconds", "1"};
        args.insert(args.end(), row.options.begin(), row.options.end());
        const CliResult run = RunCliProcess(Launch(args));
        EXPECT_EQ(run.status, 0) << row.name << ": " << run.err;
        EXPECT_EQ(run.err, "") << row.name;
        EXPECT_EQ(run.out, "") << row.name;
        const std::string file = ReadFileText(out);
        const std::vector<float> raws = ReadingsOf(file, row.firstSample);
        // A one-second limit ends the run after more than one second.
        EXPECT_GE(raws.size(), 1000u / static_cast<unsigned>(row.interval)) << row.name;
        EXPECT_EQ(file, RealBlockFileFor(file, row.setting, raws)) << row.name;
        ASSERT_GE(Lines(file).size(), 2u) << row.name;
        EXPECT_NE(Lines(file)[1].find(row.setting == 2 ? "\"m/M\"," : "\"RPM\","),
                  std::string::npos)
            << row.name;
    }
    // Nothing but the files is left in the folder.
    EXPECT_EQ(folder_.Entries().size(), 4u);
}

TEST_F(RecordTest, StandardOutputStreamsTheFileAsRecordsArriveAndSigtermStopsCleanly) {
    CliProcess process(Launch({"record", "-o", "-", "--seconds", "0", "--interval", "50"}));
    // Records come through the pipe while the run goes on.
    ASSERT_TRUE(process.WaitForOutput("\r\n5,")) << process.Output();
    process.Signal(SIGTERM);
    const CliResult run = process.Wait();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // The header as the block stood when it opened: stop = start.
    const std::vector<std::string> lines = Lines(run.out);
    ASSERT_GE(lines.size(), 9u);
    EXPECT_EQ(CsvField(lines[1], 0), CsvField(lines[1], 1));
    EXPECT_EQ(run.out, RealBlockFileFor(run.out, 0, ReadingsOf(run.out, 0)));
}

TEST_F(RecordTest, SigtermKeepsEveryRecordShownBeforeIt) {
    const std::string out = folder_ / "term.csv";
    CliProcess process(Launch({"record", "-o", out, "--follow", "--seconds", "0", "--interval",
                               "50", "--display", "50"}));
    ASSERT_TRUE(process.WaitForOutput("0.450\t")) << process.Output();
    process.Signal(SIGTERM);
    const CliResult run = process.Wait();
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string file = ReadFileText(out);
    const std::vector<float> raws = ReadingsOf(file, 0);
    EXPECT_EQ(file, RealBlockFileFor(file, 0, raws));
    // One follow line per record at a display interval equal to the
    // measurement interval, each shown record in the file.
    const std::vector<std::string> follow = Lines(run.out);
    EXPECT_GE(follow.size(), 10u);
    EXPECT_EQ(follow.size(), raws.size());
    EXPECT_EQ(follow[0], "0.000\t30.0\tRPM");
    EXPECT_EQ(follow[5], "0.250\t-----\tRPM");
    EXPECT_EQ(follow[9], "0.450\t1995.0\tRPM");
}

TEST_F(RecordTest, FollowShowsEveryNthRecordAtTheDisplayInterval) {
    const CliResult run = RunCliProcess(
        Launch({"record", "--follow", "--seconds", "1", "--interval", "50", "--display", "100"}));
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = Lines(run.out);
    ASSERT_GE(lines.size(), 4u);
    // Records 2, 4, 6, 8 are the displayed ones: samples 1, 3, 5, 7.
    EXPECT_EQ(lines[0], "0.050\t75.0\tRPM");
    EXPECT_EQ(lines[1], "0.150\t10005\tRPM");
    EXPECT_EQ(lines[2], "0.250\t-----\tRPM");
    EXPECT_EQ(lines[3], "0.350\t1995.0\tRPM");
}

TEST_F(RecordTest, InterruptBeforeAnyRecordEndsWith130AndNoFile) {
    // Every sample stays below the trigger level.
    const std::string low = "samples = 1 2 3\n";
    {
        CliProcess process(
            Launch({"record", "-o", "-", "--seconds", "0", "--trigger", "99999"}, low));
        ASSERT_TRUE(process.WaitForOutput("\"Memory No.\",\"Value\"\r\n")) << process.Output();
        process.Signal(SIGTERM);
        const CliResult run = process.Wait();
        EXPECT_EQ(run.status, 130) << run.err;
        EXPECT_EQ(Lines(run.out).size(), 4u) << run.out;
    }
    {
        const std::string out = folder_ / "none.csv";
        CliProcess process(
            Launch({"record", "-o", out, "--follow", "--seconds", "0", "--trigger", "99999"}, low));
        // Nothing shows before the trigger; give the run time to start.
        EXPECT_FALSE(process.WaitForOutput("\t", std::chrono::milliseconds(1500)));
        process.Signal(SIGINT);
        const CliResult run = process.Wait();
        EXPECT_EQ(run.status, 130) << run.err;
        EXPECT_FALSE(FileExists(out));
    }
}

TEST_F(RecordTest, ATimeLimitBeforeTheTriggerWritesTheEmptyBlockAndSaysSo) {
    const std::string out = folder_ / "empty.csv";
    const CliResult run = RunCliProcess(
        Launch({"record", "-o", out, "--seconds", "1", "--trigger", "99999"}, "samples = 1 2 3\n"));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(LineCount(run.err), 1) << run.err;
    EXPECT_NE(run.err.find("no sample reached the trigger level"), std::string::npos) << run.err;
    const std::string file = ReadFileText(out);
    EXPECT_EQ(Lines(file).size(), 4u) << file;
    EXPECT_EQ(file, RealBlockFileFor(file, 0, {}));
}

TEST_F(RecordTest, UnplugDuringARunWritesTheRecordsSoFarAndExitsWith1) {
    const std::string out = folder_ / "unplug.csv";
    const CliResult run =
        RunCliProcess(Launch({"record", "-o", out, "--seconds", "0", "--interval", "50"},
                             std::string(kSamplesLine) + "vanish_at_ms = 1500\n"));
    EXPECT_EQ(run.status, 1);
    ASSERT_EQ(LineCount(run.err), 1) << run.err;
    EXPECT_NE(run.err.find("went away during the run"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("records written to " + out), std::string::npos) << run.err;
    const std::string file = ReadFileText(out);
    const std::vector<float> raws = ReadingsOf(file, 0);
    EXPECT_GE(raws.size(), 10u);
    EXPECT_EQ(file, RealBlockFileFor(file, 0, raws));
}

TEST_F(RecordTest, NoInstrumentAtTheStart) {
    const std::string out = folder_ / "absent.csv";
    const CliResult run = RunCliProcess(Launch({"record", "-o", out}, "present = 0\n"));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(LineCount(run.err), 1) << run.err;
    EXPECT_NE(run.err.find("simulator offers no instrument"), std::string::npos) << run.err;
    EXPECT_FALSE(FileExists(out));
}

TEST_F(RecordTest, LiveLineOnlyOnATerminal) {
    const std::string out = folder_ / "live.csv";
    CliLaunch launch =
        Launch({"record", "-o", out, "--seconds", "1", "--interval", "50", "--upper", "900"});
    launch.terminal = true;
    const CliResult run = RunCliProcess(launch);
    EXPECT_EQ(run.status, 0) << run.out;
    // Redrawn in place: carriage return, the line, clear to its end.
    EXPECT_NE(run.out.find("\r0:00:0"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(" records  last "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("above upper"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\x1b[K"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("records written to " + out + "."), std::string::npos) << run.out;
    const std::string file = ReadFileText(out);
    EXPECT_EQ(file, RealBlockFileFor(file, 0, ReadingsOf(file, 0)));
}

}  // namespace
}  // namespace korvincli::test
