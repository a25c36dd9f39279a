// The command line of korvin-cli as a table of good and bad command lines,
// the help and the manual page against the options the parser takes, and
// the commands run in this process: what they hand the instrument.
#include "tools/cli/cli_args.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/data/acq_settings.h"
#include "app/link/link_clock.h"
#include "sim/korvin_sim.h"
#include "tests/cli/cli_files.h"
#include "tests/cli/racing_clock.h"
#include "tools/cli/commands.h"
#include "usblib/vendor_requests.h"

namespace sim = korvin::sim;

namespace korvincli::test {
namespace {

using Check = std::function<void(const CliCommand&)>;

// A command line that must parse, paired with a look at the result. The check runs after the row's
// parse has succeeded, so it need not test for failure itself.
struct GoodLine {
    // The words after the program's name: the first row's {"status"} stands for "korvin-cli
    // status".
    std::vector<std::string> args;
    Check check;
};

// Each row is parsed afresh and its check looks at the fields that row is about. A field a check
// leaves out is not covered by that row, so a new default needs its own expectation.
TEST(CliArgs, GoodCommandLines) {
    // clang-format off
    const std::vector<GoodLine> rows = {
        {{"status"}, [](const CliCommand& c) { EXPECT_EQ(c.command, Command::kStatus); EXPECT_FALSE(c.json); }},
        {{"status", "--json"}, [](const CliCommand& c) { EXPECT_TRUE(c.json); }},
        {{"record", "-o", "r.csv"}, [](const CliCommand& c) {
             // The bare command pins the defaults. The two index fields count from 0 in the lists
             // that the --interval and --display errors print, so 1 is 100 ms in both.
             const RecordOptions& r = c.record;
             EXPECT_EQ(c.command, Command::kRecord);
             EXPECT_EQ(r.output, "r.csv");
             EXPECT_FALSE(r.follow);
             EXPECT_EQ(r.setting, 0);
             EXPECT_EQ(r.measIndex, 1);
             EXPECT_EQ(r.displayIndex, 1);
             // An absent --seconds must stay distinct from --seconds 0, which a later row accepts
             // and expects to read back as 0.
             EXPECT_FALSE(r.seconds.has_value());
             EXPECT_FALSE(r.trigger || r.upper || r.lower);
             EXPECT_EQ(r.hold, 0); }},
        {{"record", "-or.csv"}, [](const CliCommand& c) { EXPECT_EQ(c.record.output, "r.csv"); }},
        {{"record", "--output=r.csv", "--interval", "5000"}, [](const CliCommand& c) {
             EXPECT_EQ(c.record.output, "r.csv");
             // The two lists differ in length: 5000 is entry 4 of 50, 100, 500, 1000, 5000 but
             // entry 5 of the display list, which has 2000 before it. An index from one must not
             // be used in the other.
             EXPECT_EQ(c.record.measIndex, 4);
             EXPECT_EQ(c.record.displayIndex, 5); }},  // raised to 5 s
        {{"record", "-o", "-", "--interval", "1000", "--display", "500"}, [](const CliCommand& c) {
             // The dash is kept as typed; the parser does not turn it into an empty name or set
             // follow for it.
             EXPECT_EQ(c.record.output, "-");
             // The 500 asked for would be entry 2, but the display may not be faster than the 1000
             // ms interval, so it moves up to entry 3.
             EXPECT_EQ(c.record.displayIndex, 3); }},  // raised to 1 s
        {{"record", "--follow", "--interval=50", "--display=30000"}, [](const CliCommand& c) {
             EXPECT_TRUE(c.record.follow);
             // --follow is a destination by itself, so the output may stay empty here, while a
             // record with neither is refused in the table of bad lines.
             EXPECT_EQ(c.record.output, "");
             EXPECT_EQ(c.record.measIndex, 0);
             // A display slower than the interval is left as given: 30000 is the last entry, 7.
             EXPECT_EQ(c.record.displayIndex, 7); }},
        {{"record", "--follow", "-o", "r.csv"}, [](const CliCommand& c) {
             // Following and writing a file go together. The clash is with -o -, since both would
             // then write to standard output.
             EXPECT_TRUE(c.record.follow);
             EXPECT_EQ(c.record.output, "r.csv"); }},
        {{"record", "-o", "r", "--setting", "9", "--seconds", "0", "--trigger", "12.5", "--upper", ".5",
          "--lower", "99999", "--hold", "99999"}, [](const CliCommand& c) {
             // The limits of the ranges: setting 9, hold 99999 and a figure of five digits still
             // pass, and the table of bad lines holds the first values beyond them.
             const RecordOptions& r = c.record;
             EXPECT_EQ(r.setting, 9);
             EXPECT_EQ(r.seconds, 0);
             EXPECT_EQ(r.trigger, "12.5");
             // Figures are kept as the text typed, so no zero is put before the point.
             EXPECT_EQ(r.upper, ".5");
             EXPECT_EQ(r.lower, "99999");
             EXPECT_EQ(r.hold, 99999); }},
        {{"record", "-o", "r", "--seconds", "2147483647"}, [](const CliCommand& c) { EXPECT_EQ(c.record.seconds, 2147483647); }},
        {{"record", "-o", "r", "--setting=3", "--setting", "4"}, [](const CliCommand& c) { EXPECT_EQ(c.record.setting, 4); }},
        {{"download", "ave", "-o", "a.csv"}, [](const CliCommand& c) {
             EXPECT_EQ(c.command, Command::kDownload);
             EXPECT_EQ(c.memory, Memory::kAverage);
             EXPECT_EQ(c.output, "a.csv"); }},
        {{"download", "-o", "-", "std"}, [](const CliCommand& c) {
             // The memory may follow the options. The dash belongs to -o, so "std" is still taken
             // as the name of the memory.
             EXPECT_EQ(c.memory, Memory::kStandard);
             EXPECT_EQ(c.output, "-"); }},
        {{"download", "std", "-o", "--", }, [](const CliCommand& c) { EXPECT_EQ(c.output, "--"); }},
        {{"clear", "std"}, [](const CliCommand& c) { EXPECT_EQ(c.command, Command::kClear); EXPECT_FALSE(c.yes); }},
        {{"clear", "ave", "-y"}, [](const CliCommand& c) { EXPECT_EQ(c.memory, Memory::kAverage); EXPECT_TRUE(c.yes); }},
        {{"clear", "--yes", "--", "std"}, [](const CliCommand& c) { EXPECT_EQ(c.memory, Memory::kStandard); EXPECT_TRUE(c.yes); }},
        {{"sync-clock"}, [](const CliCommand& c) { EXPECT_EQ(c.command, Command::kSyncClock); }},
        {{"--help"}, [](const CliCommand& c) { EXPECT_TRUE(c.help); EXPECT_EQ(c.command, Command::kNone); }},
        {{"-h"}, [](const CliCommand& c) { EXPECT_TRUE(c.help); }},
        {{"help", "download"}, [](const CliCommand& c) { EXPECT_TRUE(c.help); EXPECT_EQ(c.command, Command::kDownload); }},
        {{"record", "--help", "--interval", "20"}, [](const CliCommand& c) { EXPECT_TRUE(c.help); EXPECT_EQ(c.command, Command::kRecord); }},
        {{"clear", "-h"}, [](const CliCommand& c) { EXPECT_TRUE(c.help); EXPECT_EQ(c.command, Command::kClear); }},
        {{"--version"}, [](const CliCommand& c) { EXPECT_TRUE(c.version); }},
        {{"devices"}, [](const CliCommand& c) { EXPECT_EQ(c.command, Command::kDevices); EXPECT_FALSE(c.json); }},
        {{"devices", "--json"}, [](const CliCommand& c) { EXPECT_TRUE(c.json); EXPECT_EQ(c.device, ""); }},
        {{"status", "--device", "1a2b:00c3"}, [](const CliCommand& c) { EXPECT_EQ(c.device, "1a2b:00c3"); }},
        {{"record", "-o", "r.csv", "--device=1:2"}, [](const CliCommand& c) { EXPECT_EQ(c.device, "1:2"); }},
        {{"clear", "std", "--device", "FFFF:0001", "-y"}, [](const CliCommand& c) { EXPECT_EQ(c.device, "FFFF:0001"); EXPECT_TRUE(c.yes); }},
    };
    // clang-format on
    for (const GoodLine& row : rows) {
        std::string line;
        for (const std::string& a : row.args) line += a + " ";
        // The checks are lambdas that do not know their row, so the trace is what puts the command
        // line into the message when one of them fails.
        SCOPED_TRACE(line);
        const ParseResult parsed = ParseCommandLine(row.args);
        // A refused line leaves no command worth checking. The assertion ends the test here, so
        // the rows after it are not run.
        ASSERT_TRUE(parsed.ok) << parsed.error;
        row.check(parsed.command);
    }
}

// The table gives the start of each message, which lets a row stop before a long list of choices
// that another row spells out. The loop carries on after a failure, so one run reports every bad
// row.
TEST(CliArgs, BadCommandLinesSayWhatIsWrong) {
    // clang-format off
    const struct { std::vector<std::string> args; const char* error; } rows[] = {
        {{}, "no command given"},
        {{"stats"}, "unknown command 'stats'"},
        {{"-x"}, "unknown option '-x'"},
        {{"help", "frobnicate"}, "help: unknown command 'frobnicate'"},
        {{"status", "--verbose"}, "status: unknown option '--verbose'"},
        {{"status", "--json=1"}, "status: --json takes no value"},
        {{"status", "now"}, "status: unexpected argument 'now'"},
        {{"status", "--device"}, "status: --device needs a value"},
        {{"status", "--device", "korvin"}, "status: --device korvin: give the instrument's USB id as vvvv:pppp"},
        {{"download", "std", "-o", "x", "--device", "0x1a2b:0x00c3"}, "download: --device 0x1a2b:0x00c3: give"},
        {{"sync-clock", "--device", "1a2b:00c3 "}, "sync-clock: --device 1a2b:00c3 : give"},
        {{"devices", "now"}, "devices: unexpected argument 'now'"},
        {{"devices", "-o", "x"}, "devices: unknown option '-o'"},
        {{"--device", "1a2b:00c3"}, "unknown option '--device'"},
        {{"record"}, "record: give -o FILE, -o - or --follow"},
        {{"record", "-o"}, "record: --output needs a value"},
        {{"record", "-o", ""}, "record: --output '': name a file"},
        {{"record", "-o", "-", "--follow"}, "record: -o - and --follow both write to standard output"},
        {{"record", "-o", "r", "--interval", "20"}, "record: --interval 20: choose 50, 100, 500, 1000 or 5000 (ms)"},
        {{"record", "-o", "r", "--interval", "1e3"}, "record: --interval 1e3: choose"},
        {{"record", "-o", "r", "--display", "0"}, "record: --display 0: choose 50, 100, 500, 1000, 2000, 5000, 10000 or 30000 (ms)"},
        {{"record", "-o", "r", "--setting", "10"}, "record: --setting 10: choose a setting from 0 to 9"},
        {{"record", "-o", "r", "--setting", "-1"}, "record: --setting -1: choose a setting"},
        {{"record", "-o", "r", "--seconds", "1.5"}, "record: --seconds 1.5: give whole seconds"},
        {{"record", "-o", "r", "--seconds", "2147483648"}, "record: --seconds 2147483648: give whole seconds"},
        {{"record", "-o", "r", "--trigger", "123456"}, "record: --trigger 123456: give a figure of at most five digits"},
        {{"record", "-o", "r", "--trigger", "1.2.3"}, "record: --trigger 1.2.3: give a figure"},
        {{"record", "-o", "r", "--upper", "."}, "record: --upper .: give a figure"},
        {{"record", "-o", "r", "--lower", "-5"}, "record: --lower -5: give a figure"},
        {{"record", "-o", "r", "--hold", "100000"}, "record: --hold 100000: give whole milliseconds from 0 to 99999"},
        {{"record", "-o", "r", "--json"}, "record: unknown option '--json'"},
        {{"record", "-o", "r", "now"}, "record: unexpected argument 'now'"},
        {{"download"}, "download: name the memory: std or ave"},
        {{"download", "std"}, "download: give the file to write with -o FILE"},
        {{"download", "all", "-o", "x"}, "download: unknown memory 'all': use std or ave"},
        {{"download", "std", "ave", "-o", "x"}, "download: unexpected argument 'ave'"},
        {{"download", "std", "--follow", "-o", "x"}, "download: unknown option '--follow'"},
        {{"clear"}, "clear: name the memory: std or ave"},
        {{"clear", "std", "-o", "x"}, "clear: unknown option '-o'"},
        {{"clear", "std", "-yes"}, "clear: unknown option '-yes'"},
        {{"sync-clock", "--yes"}, "sync-clock: unknown option '--yes'"},
    };
    // clang-format on
    for (const auto& row : rows) {
        std::string line;
        for (const std::string& a : row.args) line += a + " ";
        const ParseResult parsed = ParseCommandLine(row.args);
        EXPECT_FALSE(parsed.ok) << line;
        // Searching backwards from position 0 can match at the very start alone, so this is a
        // starts-with test: 0 for a match, npos otherwise.
        EXPECT_EQ(parsed.error.rfind(row.error, 0), 0u) << line << "\n  said: " << parsed.error;
        // The message must fit one line, because the program prints it as a single error line with
        // a hint after it.
        EXPECT_EQ(parsed.error.find('\n'), std::string::npos) << line;
    }
}

// The manual page writes a dash as "\-".
std::string ManPageForm(const std::string& text) {
    std::string out;
    // Both arms are made strings so that the conditional has one type. "--json" comes out as
    // "\-\-json", other characters unchanged.
    for (char c : text) out += c == '-' ? std::string("\\-") : std::string(1, c);
    return out;
}

// The names come from the parser's own lists, so a command or option added there is checked here
// without a change to this test, and fails until help and manual mention it.
TEST(CliArgs, HelpAndManualPageNameEveryCommandAndOption) {
    const std::string manual = ReadFileText(KORVIN_MAN_PAGE);
    // With an empty text every search below would fail, so the test stops here with one failure
    // that points at the page.
    ASSERT_FALSE(manual.empty());
    for (Command command : AllCommands()) {
        const std::string name = CommandName(command);
        // The two spaces tie the match to the indented list of commands in the general help, not
        // to a mention within a sentence.
        EXPECT_NE(std::string(CommandHelp(Command::kNone)).find("  " + name), std::string::npos)
            << name;
        // The whole phrase goes through the conversion, so the dash in "korvin-cli" is escaped as
        // well as one in the command's name, as in sync-clock.
        EXPECT_NE(manual.find(ManPageForm(".B korvin-cli " + name)), std::string::npos) << name;
        const std::string help = CommandHelp(command);
        EXPECT_EQ(help.rfind("Usage: korvin-cli " + name, 0), 0u) << name;
        for (const std::string& option : CommandOptions(command)) {
            // --help itself is not demanded of the help text or the manual.
            if (option == "--help") continue;
            EXPECT_NE(help.find(option), std::string::npos) << name << " " << option;
            EXPECT_NE(manual.find(ManPageForm(option)), std::string::npos) << option;
        }
    }
}

// The commands in this process, on the simulator behind the real library.
class InProcessTest : public ::testing::Test {
protected:
    // The simulator's state belongs to the process and outlives a test, so each test starts from a
    // reset one. The temporary files stand in for the command's two output streams.
    void SetUp() override {
        sim::Reset();
        io_.out = std::tmpfile();
        io_.err = std::tmpfile();
        io_.watchSignals = false;
    }
    // Closing a stream made by tmpfile also deletes its file.
    void TearDown() override {
        std::fclose(io_.out);
        std::fclose(io_.err);
    }
    // Gives everything written to the error stream since SetUp, also across several runs. Streamed
    // into an assertion, it is called when that assertion fails.
    std::string Err() {
        std::fflush(io_.err);
        // The stream was last written to, so it has to be flushed and repositioned before it may
        // be read.
        std::rewind(io_.err);
        std::string text;
        char buf[512];
        while (std::fgets(buf, sizeof buf, io_.err) != nullptr) text += buf;
        // Lines longer than the buffer arrive in pieces and are joined again here.
        return text;
    }
    CliIo io_;
    TestFolder folder_;
};

TEST_F(InProcessTest, ClearEmptiesOnlyTheMemoryNamed) {
    const std::size_t average = sim::AverageMemory().size();
    // Unless the memory holds something at the start, finding it empty afterwards would prove
    // nothing.
    ASSERT_GT(sim::StandardMemory().size(), 0u);
    // --yes answers the question beforehand, so the run does not depend on a terminal.
    EXPECT_EQ(RunCli({"clear", "std", "--yes"}, io_), kExitDone) << Err();
    EXPECT_TRUE(sim::StandardMemory().empty());
    EXPECT_EQ(sim::AverageMemory().size(), average);
    EXPECT_EQ(RunCli({"clear", "ave", "--yes"}, io_), kExitDone) << Err();
    EXPECT_TRUE(sim::AverageMemory().empty());
}

// The instrument's clock reads this PC's local time of a second between the
// command's start and the read-back, whatever the day (a run across
// midnight sets the next day's date).
TEST_F(InProcessTest, SyncClockSetsTheInstrumentToThisPcsLocalTime) {
    // A date far in the past, so that a match below must come from the command having set the
    // clock.
    sim::SetInstrumentClock({2001, 2, 3, 4, 5, 6});
    const std::time_t before = std::time(nullptr);
    ASSERT_EQ(RunCli({"sync-clock"}, io_), kExitDone) << Err();
    const sim::DateTime set = sim::InstrumentClock();
    // Taken after the clock was read, so that the window from before to after encloses the moment
    // of reading.
    const std::time_t after = std::time(nullptr);
    bool atALocalTimeOfTheRun = false;
    // The simulator's clock runs on the steady clock, which may run a
    // little ahead of the calendar: one second beyond the read-back.
    for (std::time_t t = before; t <= after + 1 && !atALocalTimeOfTheRun; ++t) {
        std::tm local{};
        // Each second is converted on its own, so midnight or a change to summer time within the
        // window needs no special case.
        localtime_r(&t, &local);
        // tm_year counts from 1900 and tm_mon from 0: December 2026 is held as 126 and 11.
        atALocalTimeOfTheRun =
            set == sim::DateTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                 local.tm_hour,        local.tm_min,     local.tm_sec};
    }
    EXPECT_TRUE(atALocalTimeOfTheRun)
        << set.year << "-" << set.month << "-" << set.day << " " << set.hour << ":" << set.minute
        << ":" << set.second << ", not the local time of a second from " << before
        << " to 1 s after " << after;
}

TEST_F(InProcessTest, RecordHandsTheRunsSettingsToTheInstrument) {
    // Drops what was logged earlier, so the requests counted below are those of this run.
    sim::ClearRequestLog();
    const std::string out = folder_ / "r.csv";
    ASSERT_EQ(RunCli({"record", "-o", out, "--setting", "3", "--interval", "500", "--hold", "1500",
                      "--seconds", "1"},
                     io_),
              kExitDone)
        << Err();
    // The three settings and the stop, in the order the instrument received them; other requests
    // in the log are passed over.
    std::vector<sim::RequestRecord> start;
    for (const sim::RequestRecord& r : sim::RequestLog()) {
        if (r.request == REQ_SET_SETTING || r.request == REQ_SET_INTERVAL ||
            r.request == REQ_SET_HOLD || r.request == REQ_RT_STOP) {
            start.push_back(r);
        }
    }
    // The exact count also catches a setting sent twice, and makes the four accesses below valid.
    ASSERT_EQ(start.size(), 4u);
    EXPECT_EQ(start[0].value, 3);
    // The interval travels as its index: 500 ms is entry 2 of 50, 100, 500, 1000, 5000.
    EXPECT_EQ(start[1].data, (std::vector<std::uint8_t>{2}));
    // The hold time travels in milliseconds as four bytes, highest first: 0x05DC is 5 * 256 + 220
    // = 1500.
    EXPECT_EQ(start[2].data, (std::vector<std::uint8_t>{0x00, 0x00, 0x05, 0xDC}));
    // The run is stopped on the instrument before korvin-cli ends.
    EXPECT_EQ(start[3].request, REQ_RT_STOP);
    EXPECT_FALSE(sim::State().streaming);
    // The program's defaults for the setting, and the time limit given.
    EXPECT_EQ(acqSettings.timeLimit, 1);
    // No --upper was given, so the limit comes from the table row of the chosen setting, 3.
    EXPECT_EQ(acqSettings.upperLimit.Raw(), kMeasSettings[3].displayMax);
}

using korvincli::test::RacingClock;

TEST_F(InProcessTest, RecordFollowsAWorkerThatRunsAheadOfItsNotices) {
    auto manual = std::make_shared<sim::ManualClock>(0);
    // SetUp has already reset the simulator on its former clock, so it is reset once more after
    // the manual one is in place.
    sim::SetClock(manual);
    sim::Reset();
    RacingClock clock(manual);
    // A plain pointer to a local object, which must therefore outlive the run below.
    io_.clock = &clock;
    const std::string out = folder_ / "racing.csv";
    // An expectation and not an assertion: a failed run must still reach the line that takes the
    // manual clock out again.
    EXPECT_EQ(RunCli({"record", "-o", out, "--interval", "50", "--seconds", "5"}, io_), kExitDone)
        << Err();
    sim::SetClock(nullptr);
    // More than five seconds of virtual time at 50 ms, every record kept.
    const std::vector<int> numbers = RecordNumbers(ReadFileText(out));
    // 5000 ms at 50 ms each make 100 records. The assertion also keeps back() from being called on
    // an empty vector.
    ASSERT_GE(numbers.size(), 100u);
    // Records are numbered from 1, so the last number equals the count if none is missing. With
    // one lost out of 101, the last would be 101 and the count 100.
    EXPECT_EQ(numbers.back(), static_cast<int>(numbers.size()));
}

TEST_F(InProcessTest, TheProfilesTimeLimitIsTheDefault) {
    // The profile of the test's own HOME is empty: the built-in DEF_LIMIT.
    EXPECT_EQ(LoadProgramState(), 300);
    // Loading must also overwrite the shared settings, in which a record run earlier in this
    // process leaves its own limit.
    EXPECT_EQ(acqSettings.timeLimit, 300);
}

}  // namespace
}  // namespace korvincli::test
