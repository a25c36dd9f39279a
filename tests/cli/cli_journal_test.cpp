// korvin-cli record and the recording journal, in real processes against
// the simulator: a run killed with SIGKILL at a random moment is recovered
// by the next record, with every record its journal held before the kill,
// figure for figure as the run streamed them, and said so on standard
// error; a run that ends normally leaves no journal; a run whose file
// cannot be written keeps its journal for the next start.
// KORVIN_KILL_SEED=<n> repeats a kill moment.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/cli/cli_files.h"
#include "tests/cli/cli_process.h"
#include "tests/support/kill_moment.h"

namespace korvincli::test {
namespace {

// The record lines of a kind 1 text (from its fifth line on).
std::vector<std::string> RecordLines(const std::string& text) {
    std::vector<std::string> lines = Lines(text);
    if (lines.size() <= 4) return {};
    lines.erase(lines.begin(), lines.begin() + 4);
    // A line the kill cut off is no record yet.
    if (!text.empty() && text.back() != '\n' && !lines.empty()) lines.pop_back();
    return lines;
}

class CliJournalTest : public ::testing::Test {
protected:
    CliLaunch Launch(std::vector<std::string> args) const {
        CliLaunch launch;
        launch.args = std::move(args);
        launch.env = {"KORVIN_SIMULATOR=1", "HOME=" + home_.Path(),
                      "XDG_DATA_HOME=" + home_.Path() + "/share", "TZ=UTC"};
        return launch;
    }
    std::vector<std::string> Journals() const {
        return home_.Entries("share/TAVELCO/KORVIN/journal");
    }
    // The record lines of the one journal there is, as far as the keeper
    // has written it.
    std::vector<std::string> JournalRecords() const {
        const std::vector<std::string> names = Journals();
        if (names.size() != 1) return {};
        return RecordLines(ReadFileText(home_ / ("share/TAVELCO/KORVIN/journal/" + names[0])));
    }
    std::vector<std::string> Recovered() const {
        return home_.Entries("share/TAVELCO/KORVIN/recovered");
    }
    std::string RecoveredPath(const std::string& name) const {
        return home_ / ("share/TAVELCO/KORVIN/recovered/" + name);
    }
    TestFolder home_;
};

TEST_F(CliJournalTest, KilledRecordIsRecoveredByTheNextRecord) {
    const korvin::test::KillMoment kill = korvin::test::ChooseKillMoment();
    SCOPED_TRACE("seed " + std::to_string(kill.seed));

    std::vector<std::string> streamed;
    // What the keeper had written to the journal before the kill, read by
    // the test just before it: no kill may lose it.
    std::vector<std::string> journaled;
    {
        CliProcess run(Launch({"record", "-o", "-", "--seconds", "0", "--interval", "50"}));
        ASSERT_TRUE(run.WaitForOutput("\r\n1,")) << run.Output();
        std::this_thread::sleep_for(std::chrono::milliseconds(kill.afterMs));
        // The keeper writes every kSyncPeriod; on a slow machine the test
        // waits for its first records, so that the kill has something to
        // lose (a watchdog for a keeper that never writes).
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while ((journaled = JournalRecords()).empty() &&
               std::chrono::steady_clock::now() < giveUp) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_FALSE(journaled.empty()) << "the journal never held a record";
        run.Signal(SIGKILL);
        const CliResult result = run.Wait();
        EXPECT_EQ(result.status, 128 + SIGKILL);
        streamed = RecordLines(result.out);
    }
    ASSERT_FALSE(streamed.empty());
    EXPECT_EQ(Journals().size(), 1u);

    const std::string out = home_ / "next.csv";
    const CliResult next = RunCliProcess(Launch({"record", "-o", out, "--seconds", "1"}));
    EXPECT_EQ(next.status, 0) << next.err;
    const std::vector<std::string> files = Recovered();
    ASSERT_EQ(files.size(), 1u);
    // One line on standard error naming the file.
    EXPECT_EQ(next.err,
              "korvin-cli: record: the readings of a run that did not end normally "
              "were recovered to " +
                  RecoveredPath(files[0]) + "; open it with Restore in USB Mode\n");
    EXPECT_TRUE(Journals().empty());

    const std::vector<std::string> recovered = RecordLines(ReadFileText(RecoveredPath(files[0])));
    std::printf("records streamed before the kill %zu, journaled %zu, recovered %zu\n",
                streamed.size(), journaled.size(), recovered.size());
    // Every record the journal held before the kill is recovered; what is
    // lost is at most what the keeper had not written yet.  The journal may
    // also be ahead of the lines read: the kill can fall between the
    // keeper's write and the stream's.
    ASSERT_GE(recovered.size(), journaled.size());
    for (std::size_t i = 0; i < journaled.size(); ++i)
        ASSERT_EQ(recovered[i], journaled[i]) << "record " << i + 1;
    // Figure for figure as streamed, numbered from 1 without a gap.
    for (std::size_t i = 0; i < recovered.size() && i < streamed.size(); ++i)
        ASSERT_EQ(recovered[i], streamed[i]) << "record " << i + 1;
    for (std::size_t i = 0; i < recovered.size(); ++i)
        ASSERT_EQ(recovered[i].substr(0, recovered[i].find(',')), std::to_string(i + 1))
            << recovered[i];
}

TEST_F(CliJournalTest, NormalEndLeavesNoJournalAndAFailedFileKeepsIt) {
    const CliResult saved = RunCliProcess(
        Launch({"record", "-o", home_ / "a.csv", "--seconds", "1", "--interval", "50"}));
    EXPECT_EQ(saved.status, 0) << saved.err;
    const CliResult streamed =
        RunCliProcess(Launch({"record", "-o", "-", "--seconds", "1", "--interval", "50"}));
    EXPECT_EQ(streamed.status, 0) << streamed.err;
    EXPECT_TRUE(Journals().empty());
    EXPECT_TRUE(Recovered().empty());

    // The target's folder goes away during the run: the file cannot be
    // written when SIGTERM ends the run, and the readings stay in the
    // journal.
    const std::string folder = home_ / "gone";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    CliProcess run(Launch({"record", "-o", folder + "/b.csv", "--follow", "--seconds", "0",
                           "--interval", "50", "--display", "50"}));
    ASSERT_TRUE(run.WaitForOutput("0.100\t")) << run.Output();
    ASSERT_EQ(rmdir(folder.c_str()), 0);
    run.Signal(SIGTERM);
    const CliResult failed = run.Wait();
    EXPECT_NE(failed.status, 0);
    EXPECT_NE(failed.err.find("the readings stay in the journal"), std::string::npos) << failed.err;
    EXPECT_EQ(Journals().size(), 1u);
    const CliResult next = RunCliProcess(Launch({"record", "-o", "-", "--seconds", "1"}));
    EXPECT_NE(next.err.find("were recovered to"), std::string::npos) << next.err;
    EXPECT_EQ(Recovered().size(), 1u);
    EXPECT_TRUE(Journals().empty());
}

// Standard output that cannot be written (a full device) keeps the
// readings in the journal, as a file that cannot be written does; a reader
// that goes away (a closed pipe) has ended the run as an interrupt would,
// and the journal goes.
TEST_F(CliJournalTest, StandardOutputThatFailsKeepsTheJournalAndAReaderGoneDoesNot) {
    struct stat full {};
    if (stat("/dev/full", &full) != 0 || !S_ISCHR(full.st_mode)) GTEST_SKIP() << "no /dev/full";
    struct Row {
        const char* name;
        bool fullDevice;  // else a pipe whose reader closes it after the first record
        int status;
        std::size_t journals;
        const char* told;  // on standard error
    };
    // clang-format off
    const Row rows[] = {
        {"full-device", true,  3, 1, "the readings stay in the journal"},
        {"reader-gone", false, 0, 0, ""},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CliLaunch launch = Launch(
            {"record", "-o", "-", "--seconds", row.fullDevice ? "2" : "0", "--interval", "50"});
        if (row.fullDevice) launch.outFile = "/dev/full";
        CliProcess run(launch);
        if (!row.fullDevice) {
            ASSERT_TRUE(run.WaitForOutput("\r\n1,")) << run.Output();
            run.CloseOutput();
        }
        const CliResult result = run.Wait();
        EXPECT_EQ(result.status, row.status) << result.err;
        EXPECT_NE(result.err.find(row.told), std::string::npos) << result.err;
        EXPECT_EQ(Journals().size(), row.journals);
        EXPECT_TRUE(Recovered().empty());
    }
    // The next start takes the journal the full device left (which may hold
    // no reading: the device fails at the first line, and the run stops).
    const CliResult next = RunCliProcess(Launch({"record", "-o", "-", "--seconds", "1"}));
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_LE(Recovered().size(), 1u);
    EXPECT_TRUE(Journals().empty());
}

}  // namespace
}  // namespace korvincli::test
