// korvin-cli as scripts read it, in a real process against the simulator:
// status --json names what it does not know null, record --samples ends
// the run after that many readings, --follow tells a missing reading from
// one over the range, and no terminal escape code reaches a stream that is
// not a terminal able to take it.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "app/link/link_clock.h"
#include "sim/korvin_sim.h"
#include "tests/cli/cli_files.h"
#include "tests/cli/cli_process.h"
#include "tests/cli/racing_clock.h"
#include "tools/cli/cli_args.h"
#include "tools/cli/commands.h"
#include "tools/cli/record_lines.h"

namespace sim = korvin::sim;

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
        std::string scenario;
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

// The figure of a --follow line, "seconds<TAB>figure<TAB>unit<TAB>time".
std::string FollowFigure(const std::string& line) {
    const std::size_t from = line.find('\t');
    if (from == std::string::npos) return "";
    const std::size_t to = line.find('\t', from + 1);
    return line.substr(from + 1, to == std::string::npos ? std::string::npos : to - from - 1);
}

// A sample the instrument did not deliver (a short read of the sample pipe)
// is a gap in --follow, told apart from a reading over the range, which
// shows as the instrument shows it; a displayed sample that had a reading
// in its span shows that reading.
TEST_F(ScriptTest, FollowTellsAGapFromAReadingOverTheRange) {
    // Sample 6 (2000 Hz) is over the range of RPM.
    const std::string samples = "samples = 0.5 1.25 16.5 166.75 1666.5 2000 0.015625 33.25\n";
    const struct {
        const char* name;
        const char* fault;
        const char* display;
        std::vector<std::string> figures;
        const char* next;
    } rows[] = {
        {"third sample lost",
         "short_read = 0 2 3\n",
         "50",
         {"30.0", "75.0", "gap", "10005", "99990", "-----", "0.9", "1995.0"},
         "0.400\t"},
        // Two records per displayed sample: the one lost is covered by the
        // reading before it in the same span.
        {"fourth lost, every second shown",
         "short_read = 0 2 4\n",
         "100",
         {"75.0", "990.0", "-----", "1995.0"},
         "0.450\t"},
        // Both records of a displayed sample lost: nothing to show but the gap.
        {"third and fourth lost, every second shown",
         "short_read = 0 2 3\nshort_read = 0 2 4\n",
         "100",
         {"75.0", "gap", "-----", "1995.0"},
         "0.450\t"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        CliProcess process(Launch(
            {"record", "--follow", "--seconds", "0", "--interval", "50", "--display", row.display},
            samples + row.fault));
        // The line after the last one checked has begun.
        ASSERT_TRUE(process.WaitForOutput(row.next)) << process.Output();
        process.Signal(SIGTERM);
        const CliResult run = process.Wait();
        const std::vector<std::string> lines = Lines(run.out);
        ASSERT_GE(lines.size(), row.figures.size()) << run.out;
        for (std::size_t i = 0; i < row.figures.size(); ++i) {
            EXPECT_EQ(FollowFigure(lines[i]), row.figures[i]) << "line " << i << ": " << run.out;
        }
    }
}

// The data lines of a kind 1 file, after its four lines of header.
std::vector<std::string> DataLines(const std::string& file) {
    const std::vector<std::string> lines = Lines(file);
    return lines.size() > 4 ? std::vector<std::string>(lines.begin() + 4, lines.end())
                            : std::vector<std::string>();
}

TEST(SamplesOption, TakesACountOfAtLeastOne) {
    const ParseResult good = ParseCommandLine({"record", "-o", "r", "--samples", "2147483647"});
    ASSERT_TRUE(good.ok) << good.error;
    EXPECT_EQ(good.command.record.samples, 2147483647);
    EXPECT_FALSE(ParseCommandLine({"record", "-o", "r"}).command.record.samples.has_value());
    for (const char* bad : {"0", "-1", "1.5", "", "2147483648", "ten"}) {
        const ParseResult r = ParseCommandLine({"record", "-o", "r", "--samples", bad});
        EXPECT_FALSE(r.ok) << bad;
        EXPECT_NE(r.error.find("record: --samples"), std::string::npos) << r.error;
    }
    EXPECT_FALSE(ParseCommandLine({"status", "--samples", "3"}).ok);
}

// --samples N ends the run with its Nth reading, and nothing recorded after
// it (the instrument takes the stop a cycle or more later) reaches the
// file, standard output or --follow.  A sample the instrument did not
// deliver is no reading; one over the range is.
TEST_F(ScriptTest, SamplesEndsTheRunAfterThatManyReadings) {
    const std::string samples = "samples = 0.5 1.25 16.5 166.75 1666.5 2000 0.015625 33.25\n";
    const std::string lossy = samples + "short_read = 0 2 3\n";
    {
        SCOPED_TRACE("file, no sample lost");
        const std::string out = folder_ / "four.csv";
        RunWindow window{WallSeconds(), 0};
        const CliResult run = RunCliProcess(
            Launch({"record", "-o", out, "--seconds", "0", "--interval", "50", "--samples", "4"},
                   samples));
        window.last = WallSeconds();
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_TRUE(IsKindOneFile(ReadFileText(out), window, "RPM", 50,
                                  {"30.0", "75.0", "990.0", "10005"}));
    }
    {
        SCOPED_TRACE("file and --follow, third sample lost");
        const std::string out = folder_ / "five.csv";
        const CliResult run =
            RunCliProcess(Launch({"record", "-o", out, "--follow", "--seconds", "0", "--interval",
                                  "50", "--display", "50", "--samples", "5"},
                                 lossy));
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(DataLines(ReadFileText(out)),
                  (std::vector<std::string>{"1,30.0", "2,75.0", "4,10005", "5,99990", "6,-----"}));
        std::vector<std::string> figures;
        for (const std::string& line : Lines(run.out)) figures.push_back(FollowFigure(line));
        EXPECT_EQ(figures,
                  (std::vector<std::string>{"30.0", "75.0", "gap", "10005", "99990", "-----"}));
    }
    {
        SCOPED_TRACE("standard output");
        const CliResult run = RunCliProcess(Launch(
            {"record", "-o", "-", "--seconds", "0", "--interval", "50", "--samples", "3"}, lossy));
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(DataLines(run.out), (std::vector<std::string>{"1,30.0", "2,75.0", "4,10005"}));
    }
}

using korvincli::test::RacingClock;

TEST(SamplesInProcess, RecordsTheWorkerTookAfterTheLastReadingAreNotTheRuns) {
    TestFolder folder;
    auto manual = std::make_shared<sim::ManualClock>(0);
    sim::SetClock(manual);
    sim::Reset();
    RacingClock clock(manual);
    CliIo io;
    io.out = std::tmpfile();
    io.err = std::tmpfile();
    io.watchSignals = false;
    io.clock = &clock;
    const std::string out = folder / "seven.csv";
    const std::string piped = folder / "piped.csv";
    EXPECT_EQ(RunCli({"record", "-o", out, "--interval", "50", "--samples", "7"}, io), kExitDone);
    // Standard output too, through a file of the test's own.
    std::FILE* file = std::fopen(piped.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::FILE* out0 = io.out;
    io.out = file;
    EXPECT_EQ(RunCli({"record", "-o", "-", "--interval", "50", "--samples", "7"}, io), kExitDone);
    std::fclose(file);
    io.out = out0;
    sim::SetClock(nullptr);
    std::fclose(io.out);
    std::fclose(io.err);
    for (const std::string& path : {out, piped}) {
        EXPECT_EQ(RecordNumbers(ReadFileText(path)), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}))
            << path;
    }
}

// The tab-separated fields of a line.
std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1) {
        fields.push_back(line.substr(start, tab - start));
    }
    fields.push_back(line.substr(start));
    return fields;
}

// The process's time zone for a test's span.
class TimeZone {
public:
    explicit TimeZone(const char* tz) {
        if (const char* old = std::getenv("TZ")) old_ = old;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~TimeZone() {
        setenv("TZ", old_.c_str(), 1);
        tzset();
    }

private:
    std::string old_ = "UTC";
};

TEST(FollowStamp, LocalTimeWithItsOffsetOrSecondsSince1970) {
    // 2027-01-05 00:53:52 UTC, 1250 ms on: a second and a day boundary
    // apart in the zones west and east.
    const std::int64_t start = 1799110432;
    const struct {
        const char* tz;
        const char* iso;
    } rows[] = {
        {"UTC", "2027-01-05T00:53:53.250+00:00"},
        {"XXX-2:30", "2027-01-05T03:23:53.250+02:30"},
        {"XXX5", "2027-01-04T19:53:53.250-05:00"},
        {"XXX-13:45", "2027-01-05T14:38:53.250+13:45"},
    };
    for (const auto& row : rows) {
        const TimeZone zone(row.tz);
        EXPECT_EQ(FollowStamp(start, 1250, FollowTime::kIso), row.iso) << row.tz;
        EXPECT_EQ(FollowStamp(start, 1250, FollowTime::kEpoch), "1799110433.250") << row.tz;
    }
    EXPECT_EQ(FollowStamp(start, 999, FollowTime::kEpoch), "1799110432.999");
}

// Every --follow line carries the time of its record: the block's start,
// within the seconds the test saw the run in, plus the line's own seconds.
TEST_F(ScriptTest, FollowLinesCarryTheRecordsAbsoluteTime) {
    const std::string samples = "samples = 0.5 1.25 16.5 166.75 1666.5 2000 0.015625 33.25\n";
    for (const char* form : {"epoch", "iso"}) {
        SCOPED_TRACE(form);
        const bool iso = std::string(form) == "iso";
        CliLaunch launch = Launch({"record", "--follow", "--seconds", "0", "--interval", "500",
                                   "--display", "500", "--samples", "5", "--time", form},
                                  samples);
        if (iso)
            std::replace(launch.env.begin(), launch.env.end(), std::string("TZ=UTC"),
                         std::string("TZ=XXX-2:30"));
        RunWindow window{WallSeconds(), 0};
        const CliResult run = RunCliProcess(launch);
        window.last = WallSeconds();
        EXPECT_EQ(run.status, 0) << run.err;
        const std::vector<std::string> lines = Lines(run.out);
        ASSERT_EQ(lines.size(), 5u) << run.out;
        // The start that gives the first line's time.
        const TimeZone zone("XXX-2:30");
        std::int64_t start = -1;
        for (std::int64_t s = window.first; s <= window.last; ++s) {
            const FollowTime f = iso ? FollowTime::kIso : FollowTime::kEpoch;
            if (Fields(lines[0]).back() == FollowStamp(s, 0, f)) start = s;
        }
        ASSERT_GE(start, 0) << lines[0];
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const std::vector<std::string> fields = Fields(lines[i]);
            ASSERT_EQ(fields.size(), 4u) << lines[i];
            const std::int64_t ms = static_cast<std::int64_t>(i) * 500;
            EXPECT_EQ(fields[0], std::to_string(ms / 1000) + (ms % 1000 == 0 ? ".000" : ".500"));
            EXPECT_EQ(fields[3],
                      FollowStamp(start, ms, iso ? FollowTime::kIso : FollowTime::kEpoch));
        }
    }
    const ParseResult bad = ParseCommandLine({"record", "--follow", "--time", "unix"});
    EXPECT_FALSE(bad.ok);
    EXPECT_NE(bad.error.find("--time unix: choose iso or epoch"), std::string::npos) << bad.error;
}

// A line drawn in place over a longer one leaves nothing of the longer one
// on the screen: the escape code clears the rest of it, or, on a terminal
// that takes none, spaces cover it.
TEST(DrawInPlace, ALineLeavesNothingOfTheLongerOneBefore) {
    const struct {
        bool escapes;
        const char* drawn;
    } rows[] = {
        {true, "\rdownloading\x1b[K\rsaved\x1b[K\rwritten 3\x1b[K\n\rnext\x1b[K"},
        {false, "\rdownloading\rsaved      \rwritten 3\n\rnext"},
    };
    for (const auto& row : rows) {
        char* buffer = nullptr;
        std::size_t size = 0;
        std::FILE* err = open_memstream(&buffer, &size);
        ASSERT_NE(err, nullptr);
        CliIo io;
        io.err = err;
        io.errTerminal = true;
        io.errEscapes = row.escapes;
        DrawInPlace(io, "downloading");
        DrawInPlace(io, "saved");
        DrawInPlace(io, "written 3", true);
        // After a line break there is nothing left to cover.
        DrawInPlace(io, "next");
        std::fclose(err);
        EXPECT_EQ(std::string(buffer, size), row.drawn) << row.escapes;
        std::free(buffer);
    }
}

// The live line of record and the progress of download, drawn in place on
// a terminal; on a dumb one (or none named) with spaces over the longer line
// before, never an escape code; with no terminal at all, not drawn.
TEST_F(ScriptTest, NoEscapeCodeWhereNoTerminalTakesIt) {
    const std::string samples = "samples = 0.5 1.25 16.5 166.75 1666.5 2000 0.015625 33.25\n";
    const struct {
        const char* name;
        bool terminal;
        const char* term;  // nullptr: TERM unset
        bool drawn;
    } rows[] = {
        {"dumb terminal", true, "TERM=dumb", true},
        {"terminal of no type", true, nullptr, true},
        {"pipes, xterm", false, "TERM=xterm", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto launchOf = [&](std::vector<std::string> args) {
            CliLaunch launch = Launch(std::move(args), samples);
            launch.terminal = row.terminal;
            if (row.term != nullptr) {
                launch.env.push_back(row.term);
            } else {
                launch.unset.push_back("TERM");
            }
            return launch;
        };
        CliProcess process(launchOf({"record", "-o", folder_ / "live.csv", "--follow", "--seconds",
                                     "0", "--interval", "50"}));
        // The fifth record is over the range: every kind of line has been
        // written by the time --follow shows it.
        ASSERT_TRUE(process.WaitForOutput("0.250\t")) << process.Output();
        if (row.drawn) {
            ASSERT_TRUE(process.WaitForOutput(" records")) << process.Output();
        }
        process.Signal(SIGTERM);
        const CliResult record = process.Wait();
        EXPECT_EQ(record.status, 0) << record.out << record.err;
        const CliResult download =
            RunCliProcess(launchOf({"download", "std", "-o", folder_ / "std.csv"}));
        EXPECT_EQ(download.status, 0) << download.out << download.err;
        for (const CliResult* run : {&record, &download}) {
            EXPECT_EQ(run->out.find('\x1b'), std::string::npos) << run->out;
            EXPECT_EQ(run->err.find('\x1b'), std::string::npos) << run->err;
        }
        if (row.drawn) {
            EXPECT_NE(record.out.find("\r0:00:0"), std::string::npos) << record.out;
            EXPECT_NE(download.out.find("\rStandard memory: downloading"), std::string::npos)
                << download.out;
        } else {
            EXPECT_EQ(record.err.find('\r'), std::string::npos) << record.err;
            EXPECT_EQ(download.err, "");
        }
    }
}

}  // namespace
}  // namespace korvincli::test
