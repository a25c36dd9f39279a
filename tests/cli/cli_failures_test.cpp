// korvin-cli when the system says no, in real processes against the
// simulator: a run whose journal and file cannot be written keeps its
// readings where they can be kept and says which place holds how many (and
// a next start finds exactly that many there); standard output that cannot
// be written fails every command with the reason; SIGHUP ends a run as
// SIGTERM does, unless the run was started with it ignored; the first Ctrl-C
// on a terminal says at once that the run is stopping; and the start of
// record clears what a killed writer left in the program's own folders.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "tests/cli/cli_files.h"
#include "tests/cli/cli_process.h"

namespace korvincli::test {
namespace {

constexpr char kData[] = "share/TAVELCO/KORVIN";

class CliFailuresTest : public ::testing::Test {
protected:
    CliLaunch Launch(std::vector<std::string> args) const {
        CliLaunch launch;
        launch.args = std::move(args);
        launch.env = {"KORVIN_SIMULATOR=1", "HOME=" + home_.Path(),
                      "XDG_DATA_HOME=" + home_.Path() + "/share", "TZ=UTC"};
        return launch;
    }
    std::string Data(const std::string& sub) const {
        return home_ / (std::string(kData) + "/" + sub);
    }
    void MakeDataFolder() const {
        ASSERT_EQ(std::system(("mkdir -p '" + home_ / kData + "'").c_str()), 0);
    }
    std::vector<std::string> Entries(const std::string& sub) const {
        return home_.Entries(std::string(kData) + "/" + sub);
    }
    TestFolder home_;
};

// The first match's group 1 of pattern in text, or empty.
std::string Find(const std::string& text, const std::string& pattern) {
    std::smatch match;
    if (!std::regex_search(text, match, std::regex(pattern))) return "";
    return match[1];
}

// The records a kind 1 file holds, each numbered in turn from 1.
int RecordsIn(const std::string& path) {
    const std::vector<int> numbers = RecordNumbers(ReadFileText(path));
    for (std::size_t i = 0; i < numbers.size(); ++i)
        EXPECT_EQ(numbers[i], static_cast<int>(i) + 1) << path << ": records are missing";
    return static_cast<int>(numbers.size());
}

TEST_F(CliFailuresTest, ReadingsThatNoFileTakesAreKeptWhereTheyCanBeAndToldTruly) {
    enum class Blocked { kJournalFolder, kFileSizeLimit, kEverything };
    struct Row {
        const char* name;
        Blocked blocked;
    };
    // clang-format off
    const Row rows[] = {
        // No journal, and the output's folder goes away: the readings go to
        // the recovered folder from memory.
        {"journal-folder-is-a-file", Blocked::kJournalFolder},
        // ulimit -f: the journal, the output and the recovered file are all
        // cut at the limit; the journal holds the first records only.
        {"file-size-limit",          Blocked::kFileSizeLimit},
        // No journal, no recovered folder, no output: nothing holds them.
        {"nothing-takes-them",       Blocked::kEverything},
    };
    // clang-format on
    // A row that cannot go on ends there; the others still run.
    const auto check = [&](const Row& row) {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(std::system(("rm -rf '" + home_ / "share" + "'").c_str()), 0);
        MakeDataFolder();
        const bool noJournal = row.blocked != Blocked::kFileSizeLimit;
        if (noJournal) {
            ASSERT_EQ(std::system(("touch '" + Data("journal") + "'").c_str()), 0);
        }
        if (row.blocked == Blocked::kEverything) {
            ASSERT_EQ(std::system(("touch '" + Data("recovered") + "'").c_str()), 0);
        }

        const std::string outName = std::string("out-") + row.name;
        const std::string folder = home_ / outName;
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
        CliLaunch launch = Launch({"record", "-o", folder + "/r.csv", "--follow", "--seconds", "3",
                                   "--interval", "50", "--display", "50"});
        // The head and some twenty records: the three seconds' 60 are more.
        if (row.blocked == Blocked::kFileSizeLimit) launch.fileSizeLimit = 400;
        CliProcess run(launch);
        ASSERT_TRUE(run.WaitForOutput("0.100\t", std::chrono::seconds(60))) << run.Output();
        if (noJournal) {
            ASSERT_EQ(rmdir(folder.c_str()), 0);
        }
        const CliResult result = run.Wait();
        EXPECT_EQ(result.status, 3) << result.err;
        EXPECT_EQ(result.err.find("stay in the journal"), std::string::npos) << result.err;
        const int total = static_cast<int>(Lines(result.out).size());
        EXPECT_GE(total, 60);

        switch (row.blocked) {
            case Blocked::kJournalFolder: {
                const std::string file = Find(result.err, "were written to (\\S+\\.csv);");
                EXPECT_EQ(Find(result.err, "its (\\d+) records were written"),
                          std::to_string(total))
                    << result.err;
                ASSERT_NE(file, "") << result.err;
                EXPECT_EQ(RecordsIn(file), total);
                EXPECT_EQ(Entries("recovered").size(), 1u);
                break;
            }
            case Blocked::kFileSizeLimit: {
                EXPECT_NE(result.err.find("could not be written (" +
                                          std::string(std::strerror(EFBIG)) + ")"),
                          std::string::npos)
                    << result.err;
                const std::string kept =
                    Find(result.err, "holds only the first (\\d+) records? of");
                EXPECT_EQ(Find(result.err, "records? of (\\d+),"), std::to_string(total))
                    << result.err;
                ASSERT_NE(kept, "") << result.err;
                EXPECT_LT(std::stoi(kept), total);
                EXPECT_TRUE(Entries("recovered").empty());
                // The next start recovers exactly what was said.
                const CliResult next =
                    RunCliProcess(Launch({"record", "-o", "-", "--seconds", "1"}));
                EXPECT_EQ(next.status, 0) << next.err;
                const std::vector<std::string> files = Entries("recovered");
                ASSERT_EQ(files.size(), 1u);
                EXPECT_EQ(RecordsIn(Data("recovered/" + files[0])), std::stoi(kept));
                break;
            }
            case Blocked::kEverything:
                EXPECT_NE(result.err.find("the " + std::to_string(total) +
                                          " records of this run are lost"),
                          std::string::npos)
                    << result.err;
                EXPECT_EQ(result.err.find("were written to"), std::string::npos) << result.err;
                break;
        }
        // No file and no temporary of it.
        EXPECT_TRUE(home_.Entries(outName).empty());
        (void)rmdir(folder.c_str());
    };
    for (const Row& row : rows) check(row);
}

TEST_F(CliFailuresTest, StandardOutputThatCannotBeWrittenFailsEveryCommandWithTheReason) {
    struct stat full {};
    if (stat("/dev/full", &full) != 0 || !S_ISCHR(full.st_mode)) GTEST_SKIP() << "no /dev/full";
    const std::string told =
        "writing to standard output failed: " + std::string(std::strerror(ENOSPC));
    struct Row {
        std::vector<std::string> args;
        bool writes;  // writes to standard output (else nothing to fail)
    };
    // Every command, its --help and --version, and each form of data on
    // standard output.
    // clang-format off
    const std::vector<Row> rows = {
        {{"status"},                                  true},
        {{"status", "--json"},                        true},
        {{"--help"},                                  true},
        {{"--version"},                               true},
        {{"status", "--help"},                        true},
        {{"record", "--help"},                        true},
        {{"download", "--help"},                      true},
        {{"sync-clock", "--help"},                    true},
        {{"clear", "--help"},                         true},
        {{"download", "std", "-o", "-"},              true},
        {{"download", "ave", "-o", "-"},              true},
        {{"record", "--follow", "--seconds", "1"},    true},
        {{"record", "-o", "-", "--seconds", "1"},     true},
        {{"sync-clock"},                              false},
        {{"clear", "ave", "--yes"},                   false},
    };
    // clang-format on
    for (const Row& row : rows) {
        std::string name;
        for (const std::string& a : row.args) name += a + " ";
        SCOPED_TRACE(name);
        // Into a pipe each one succeeds.
        const CliResult fine = RunCliProcess(Launch(row.args));
        EXPECT_EQ(fine.status, 0) << fine.err;
        EXPECT_EQ(fine.out.empty(), !row.writes) << fine.out;

        CliLaunch launch = Launch(row.args);
        launch.outFile = "/dev/full";
        const CliResult result = RunCliProcess(launch);
        const std::size_t at = result.err.find(told);
        if (!row.writes) {
            // Nothing written, nothing failed.
            EXPECT_EQ(result.status, 0) << result.err;
            EXPECT_EQ(at, std::string::npos) << result.err;
            continue;
        }
        EXPECT_EQ(result.status, 3) << result.err;
        EXPECT_NE(at, std::string::npos) << result.err;
        // Told once.
        if (at != std::string::npos) {
            EXPECT_EQ(result.err.find(told, at + 1), std::string::npos) << result.err;
        }
    }
}

TEST_F(CliFailuresTest, SighupEndsARunAsSigtermDoesUnlessStartedIgnored) {
    struct Row {
        const char* name;
        int signal;
        bool ignored;  // started with the signal ignored, as nohup starts it
    };
    // clang-format off
    const Row rows[] = {
        {"sigterm",      SIGTERM, false},
        {"sigint",       SIGINT,  false},
        {"sighup",       SIGHUP,  false},
        {"sighup-nohup", SIGHUP,  true},
    };
    // clang-format on
    const auto check = [&](const Row& row) {
        SCOPED_TRACE(row.name);
        const std::string out = home_ / (std::string(row.name) + ".csv");
        // Without a limit a run ends only by the signal; an ignored one
        // must not end it, so that run has a limit and must reach it.
        CliLaunch launch = Launch({"record", "-o", out, "--follow", "--seconds",
                                   row.ignored ? "2" : "0", "--interval", "50", "--display", "50"});
        if (row.ignored) launch.ignored = {row.signal};
        CliProcess run(launch);
        ASSERT_TRUE(run.WaitForOutput("0.450\t", std::chrono::seconds(60))) << run.Output();
        run.Signal(row.signal);
        const CliResult result = run.Wait();
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");
        // Every record shown is in the file.
        const int shown = static_cast<int>(Lines(result.out).size());
        EXPECT_GE(shown, 10);
        EXPECT_EQ(RecordsIn(out), shown);
        // The ignored signal let the run go on to its limit.
        if (row.ignored) {
            EXPECT_GE(shown, 40);
        }
    };
    for (const Row& row : rows) check(row);
}

TEST_F(CliFailuresTest, FirstCtrlCOnATerminalSaysStoppingAtOnceWhileTheInstrumentStalls) {
    // Every read of the data pipe stalls for ten minutes: the stop the first
    // Ctrl-C asks for waits for the instrument, and the run cannot end by
    // itself meanwhile.
    const std::string scenario = home_ / "stall.scenario";
    ASSERT_EQ(
        std::system(("printf 'stall_read = 0\\nstall_timeout_ms = 600000\\n' > '" + scenario + "'")
                        .c_str()),
        0);
    CliLaunch launch = Launch({"record", "-o", home_ / "stalled.csv", "--seconds", "0"});
    launch.env[0] = "KORVIN_SIMULATOR=" + scenario;
    launch.env.push_back("TERM=xterm");
    launch.terminal = true;
    CliProcess run(launch);
    ASSERT_TRUE(run.WaitForOutput(" records")) << run.Output();
    run.Signal(SIGINT);
    // Said while the stall still holds the run (a watchdog bound only).
    EXPECT_TRUE(run.WaitForOutput("\nkorvin-cli: record: stopping\u2026\r\n")) << run.Output();
    // The second one ends it at once: it was still running.
    run.Signal(SIGINT);
    const CliResult result = run.Wait();
    EXPECT_EQ(result.status, 130) << result.out;
}

// The id of a process that has ended and been reaped.
long GonePid() {
    const pid_t child = fork();
    if (child == 0) _exit(0);
    int status = 0;
    waitpid(child, &status, 0);
    return static_cast<long>(child);
}

TEST_F(CliFailuresTest, RecordClearsWhatAKilledWriterLeftInItsFolders) {
    MakeDataFolder();
    ASSERT_EQ(mkdir(Data("journal").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(Data("recovered").c_str(), 0700), 0);
    const std::string gone = std::to_string(GonePid());
    const std::string live = std::to_string(static_cast<long>(getpid()));
    struct Row {
        std::string path;
        bool removed;
    };
    const std::vector<Row> rows = {
        {Data("journal/.20270104-235812-" + gone + "-1-1.journal.new"), true},
        {Data("recovered/.2027-01-04_23-58-12.csv." + gone + ".0.tmp"), true},
        {Data("recovered/.2027-01-04_23-58-12.csv." + live + ".0.tmp"), false},
        {Data("recovered/notes.txt"), false},
    };
    for (const Row& row : rows) ASSERT_EQ(std::system(("touch '" + row.path + "'").c_str()), 0);
    const CliResult run = RunCliProcess(Launch({"record", "-o", "-", "--seconds", "1"}));
    EXPECT_EQ(run.status, 0) << run.err;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(FileExists(row.path), !row.removed);
    }
}

}  // namespace
}  // namespace korvincli::test
