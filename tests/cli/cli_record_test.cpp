// korvin-cli record in a real process against the simulator: the file is the
// kind 1 file of the readings, line for line as the test writes it out from
// what it asked for (unit, interval, the scenario's figures, start and stop
// within the seconds the test saw the run in), -o - streams the same bytes
// through a pipe as they arrive, --follow shows the displayed samples,
// SIGTERM stops a run cleanly, an unplugged instrument ends it with the
// records so far, and the live line appears on a terminal only.  Record
// counts are checked against what holds on any machine: records numbered
// without a gap, never more than the run's life over the interval allows,
// and at least those the test waited to see.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/cli/cli_files.h"
#include "tests/cli/cli_process.h"

namespace korvincli::test {
namespace {

// Raw figures with exact binary forms (Hz); the simulator repeats the last
// one.
constexpr char kSamplesLine[] = "samples = 0.5 1.25 16.5 166.75 1666.5 2000 0.015625 33.25\n";

// The same samples as the instrument shows them: in RPM (setting 0, 60 per
// Hz, five digits at most, "-----" over the range) and in m/min (setting
// 2).
struct SettingFigures {
    int setting;
    const char* unit;  // the file's unit code
    std::vector<std::string> figures;
};
// clang-format off
const SettingFigures kFigures[] = {
    {0, "RPM", {"30.0", "75.0", "990.0", "10005", "99990", "-----", "0.9", "1995.0"}},
    {2, "m/M", {"0.57", "1.43", "18.86", "190.60", "1904.8", "2286.0", "0.02", "38.00"}},
};
// clang-format on

const SettingFigures& FiguresIn(int setting) {
    for (const SettingFigures& f : kFigures) {
        if (f.setting == setting) return f;
    }
    ADD_FAILURE() << "no figures for setting " << setting;
    return kFigures[0];
}

// The figures of a run whose first record is sample `first`, as many as
// the file has records; the file's records must be numbered 1..N without a
// gap (every sample of the scenarios is a reading).
std::vector<std::string> FiguresOf(const std::string& file, std::size_t first, int setting = 0) {
    const std::vector<std::string>& all = FiguresIn(setting).figures;
    const std::vector<int> numbers = RecordNumbers(file);
    std::vector<std::string> figures;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        EXPECT_EQ(numbers[i], static_cast<int>(i) + 1) << "records are missing";
        figures.push_back(all[std::min(first + i, all.size() - 1)]);
    }
    return figures;
}

// A run to its end, with the seconds and the milliseconds the test saw it
// take.
struct TimedRun {
    CliResult result;
    RunWindow window;
    std::int64_t lifeMs = 0;
};
TimedRun RunTimed(const CliLaunch& launch) {
    TimedRun run;
    run.window.first = WallSeconds();
    const auto began = std::chrono::steady_clock::now();
    run.result = RunCliProcess(launch);
    run.lifeMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::steady_clock::now() - began)
                     .count();
    run.window.last = WallSeconds();
    return run;
}

// The records follow the instrument's clock, one per interval, never ahead
// of it: a run cannot hold more than its process's life over the interval,
// however slow the machine.
void ExpectNoMoreRecordsThanTheRunsLife(std::size_t records, int intervalMs, std::int64_t lifeMs) {
    EXPECT_LE(static_cast<std::int64_t>(records) * intervalMs, lifeMs)
        << records << " records of " << intervalMs << " ms in a run of " << lifeMs << " ms";
}

// The figure of a --follow line, "seconds<TAB>figure<TAB>unit<TAB>time".
std::string FollowFigure(const std::string& line) {
    const std::size_t from = line.find('\t');
    if (from == std::string::npos) return "";
    const std::size_t to = line.find('\t', from + 1);
    return line.substr(from + 1, to == std::string::npos ? std::string::npos : to - from - 1);
}

// A --follow line without its last field, the absolute time.
std::string WithoutTime(const std::string& line) {
    return line.substr(0, line.rfind('\t'));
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
        const TimedRun timed = RunTimed(Launch(args));
        const CliResult& run = timed.result;
        EXPECT_EQ(run.status, 0) << row.name << ": " << run.err;
        EXPECT_EQ(run.err, "") << row.name;
        EXPECT_EQ(run.out, "") << row.name;
        const std::string file = ReadFileText(out);
        const std::vector<std::string> figures = FiguresOf(file, row.firstSample, row.setting);
        EXPECT_TRUE(
            IsKindOneFile(file, timed.window, FiguresIn(row.setting).unit, row.interval, figures))
            << row.name;
        // A run that ended by its limit has recorded (the first record is
        // the trigger's sample), for no longer than it lived; the limit is
        // more than one second.
        EXPECT_FALSE(figures.empty()) << row.name;
        ExpectNoMoreRecordsThanTheRunsLife(figures.size(), row.interval, timed.lifeMs);
        EXPECT_GT(timed.lifeMs, 1000) << row.name;
    }
    // Nothing but the files is left in the folder.
    EXPECT_EQ(folder_.Entries().size(), 4u);
}

TEST_F(RecordTest, StandardOutputStreamsTheFileAsRecordsArriveAndSigtermStopsCleanly) {
    RunWindow window{WallSeconds(), 0};
    CliProcess process(Launch({"record", "-o", "-", "--seconds", "0", "--interval", "50"}));
    // Records come through the pipe while the run goes on.
    ASSERT_TRUE(process.WaitForOutput("\r\n5,")) << process.Output();
    process.Signal(SIGTERM);
    const CliResult run = process.Wait();
    window.last = WallSeconds();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // The header as the block stood when it opened: stop = start; then at
    // least the five records waited for.
    const std::vector<std::string> figures = FiguresOf(run.out, 0);
    EXPECT_GE(figures.size(), 5u);
    EXPECT_TRUE(IsKindOneFile(run.out, window, "RPM", 50, figures, true));
}

TEST_F(RecordTest, SigtermKeepsEveryRecordShownBeforeIt) {
    const std::string out = folder_ / "term.csv";
    RunWindow window{WallSeconds(), 0};
    CliProcess process(Launch({"record", "-o", out, "--follow", "--seconds", "0", "--interval",
                               "50", "--display", "50"}));
    ASSERT_TRUE(process.WaitForOutput("0.450\t")) << process.Output();
    process.Signal(SIGTERM);
    const CliResult run = process.Wait();
    window.last = WallSeconds();
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string file = ReadFileText(out);
    const std::vector<std::string> raws = FiguresOf(file, 0);
    EXPECT_TRUE(IsKindOneFile(file, window, "RPM", 50, raws));
    // One follow line per record at a display interval equal to the
    // measurement interval, each shown record in the file.
    const std::vector<std::string> follow = Lines(run.out);
    EXPECT_GE(follow.size(), 10u);
    EXPECT_EQ(follow.size(), raws.size());
    EXPECT_EQ(WithoutTime(follow[0]), "0.000\t30.0\tRPM");
    EXPECT_EQ(WithoutTime(follow[5]), "0.250\t-----\tRPM");
    EXPECT_EQ(WithoutTime(follow[9]), "0.450\t1995.0\tRPM");
}

TEST_F(RecordTest, FollowShowsEveryNthRecordAtTheDisplayInterval) {
    CliProcess process(
        Launch({"record", "--follow", "--seconds", "0", "--interval", "50", "--display", "100"}));
    // Up to the fourth displayed sample, then an end as the operator's.
    ASSERT_TRUE(process.WaitForOutput("0.350\t")) << process.Output();
    process.Signal(SIGTERM);
    const CliResult run = process.Wait();
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = Lines(run.out);
    ASSERT_GE(lines.size(), 4u);
    // Records 2, 4, 6, 8 are the displayed ones: samples 1, 3, 5, 7.
    EXPECT_EQ(WithoutTime(lines[0]), "0.050\t75.0\tRPM");
    EXPECT_EQ(WithoutTime(lines[1]), "0.150\t10005\tRPM");
    EXPECT_EQ(WithoutTime(lines[2]), "0.250\t-----\tRPM");
    EXPECT_EQ(WithoutTime(lines[3]), "0.350\t1995.0\tRPM");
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
        // On a terminal the live line tells when samples have come in below
        // the trigger level: the run is under way, and --follow has shown
        // nothing (no line with a tab).
        const std::string out = folder_ / "none.csv";
        CliLaunch launch =
            Launch({"record", "-o", out, "--follow", "--seconds", "0", "--trigger", "99999"}, low);
        launch.terminal = true;
        CliProcess process(launch);
        ASSERT_TRUE(process.WaitForOutput("waiting for the trigger")) << process.Output();
        process.Signal(SIGINT);
        const CliResult run = process.Wait();
        EXPECT_EQ(run.status, 130) << run.out;
        EXPECT_EQ(run.out.find('\t'), std::string::npos) << run.out;
        EXPECT_FALSE(FileExists(out));
    }
}

TEST_F(RecordTest, ATimeLimitBeforeTheTriggerWritesTheEmptyBlockAndSaysSo) {
    const std::string out = folder_ / "empty.csv";
    const TimedRun timed = RunTimed(
        Launch({"record", "-o", out, "--seconds", "1", "--trigger", "99999"}, "samples = 1 2 3\n"));
    const CliResult& run = timed.result;
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(LineCount(run.err), 1) << run.err;
    EXPECT_NE(run.err.find("no sample reached the trigger level"), std::string::npos) << run.err;
    const std::string file = ReadFileText(out);
    EXPECT_EQ(Lines(file).size(), 4u) << file;
    // The default interval, 100 ms.
    EXPECT_TRUE(IsKindOneFile(file, timed.window, "RPM", 100, {}));
}

TEST_F(RecordTest, UnplugDuringARunWritesTheRecordsSoFarAndExitsWith1) {
    const std::string out = folder_ / "unplug.csv";
    const TimedRun timed = RunTimed(Launch(
        {"record", "-o", out, "--follow", "--seconds", "0", "--interval", "50", "--display", "50"},
        std::string(kSamplesLine) + "vanish_at_ms = 1500\n"));
    const CliResult& run = timed.result;
    EXPECT_EQ(run.status, 1);
    ASSERT_EQ(LineCount(run.err), 1) << run.err;
    EXPECT_NE(run.err.find("went away during the run"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("records written to " + out), std::string::npos) << run.err;
    const std::string file = ReadFileText(out);
    const std::vector<std::string> figures = FiguresOf(file, 0);
    EXPECT_TRUE(IsKindOneFile(file, timed.window, "RPM", 50, figures));
    // The records so far: every one shown before the instrument went (one
    // follow line per record, with its figure), and no more than it could
    // deliver: it went 1.5 s after the scenario was loaded, and the run
    // began after that.  The read that found it gone is a record without a
    // reading, whose number the file skips and whose follow line says gap.
    const std::vector<std::string> follow = Lines(run.out);
    ASSERT_FALSE(figures.empty());
    ASSERT_GE(follow.size(), figures.size()) << run.out;
    EXPECT_LE(follow.size(), 1500u / 50u) << run.out;
    for (std::size_t i = 0; i < follow.size(); ++i) {
        const std::string want = i < figures.size() ? figures[i] : "gap";
        EXPECT_EQ(FollowFigure(follow[i]), want) << "record " << i + 1;
    }
    ExpectNoMoreRecordsThanTheRunsLife(figures.size(), 50, timed.lifeMs);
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
        Launch({"record", "-o", out, "--seconds", "0", "--interval", "50", "--upper", "900"});
    launch.terminal = true;
    launch.env.push_back("TERM=xterm");
    RunWindow window{WallSeconds(), 0};
    CliProcess process(launch);
    // The fourth sample, 10005 RPM, is the first above 900.
    ASSERT_TRUE(process.WaitForOutput("above upper")) << process.Output();
    process.Signal(SIGTERM);
    const CliResult run = process.Wait();
    window.last = WallSeconds();
    EXPECT_EQ(run.status, 0) << run.out;
    // Redrawn in place: carriage return, the line, clear to its end.
    EXPECT_NE(run.out.find("\r0:00:0"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(" records  last "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\x1b[K"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("records written to " + out + "."), std::string::npos) << run.out;
    const std::string file = ReadFileText(out);
    EXPECT_TRUE(IsKindOneFile(file, window, "RPM", 50, FiguresOf(file, 0)));
}

}  // namespace
}  // namespace korvincli::test
