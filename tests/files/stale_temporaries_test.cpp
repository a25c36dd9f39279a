// The temporary files a save or a recovery leaves when its process is
// killed half way: removed once that process is gone, in the journal and
// recovered folders at the recovery and beside a target when it is next
// saved, and nothing else ever (other names, other files' temporaries, live
// processes', links, folders, pipes).
#include "app/files/stale_temporaries.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/files/csv_data.h"
#include "app/files/csv_file.h"
#include "app/files/journal_recovery.h"
#include "tests/files/csv_test_util.h"

namespace {

// The id of a process that has ended and been reaped: no process has it
// (until the system hands it out again, which a test's few milliseconds do
// not see).
long GonePid() {
    const pid_t child = fork();
    if (child == 0) _exit(0);
    int status = 0;
    waitpid(child, &status, 0);
    return static_cast<long>(child);
}

enum class Kind { kFile, kLink, kFolder, kPipe };

struct Entry {
    std::string name;
    Kind kind;
    bool removed;
};

class StaleTemporariesTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/korvin-stale-XXXXXX";
        root_ = mkdtemp(pattern);
        gone_ = std::to_string(GonePid());
        live_ = std::to_string(static_cast<long>(getpid()));
        ResetStores();
    }
    void TearDown() override {
        std::system(("rm -rf '" + root_ + "'").c_str());
        ResetStores();
    }

    std::string Folder(const std::string& sub) const {
        const std::string path = root_ + "/" + sub;
        mkdir(path.c_str(), 0700);
        return path;
    }
    void Make(const std::string& folder, const Entry& entry) const {
        const std::string path = folder + "/" + entry.name;
        switch (entry.kind) {
            case Kind::kFile:
                if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
                    std::fputs("part of a file\n", f);
                    std::fclose(f);
                }
                break;
            case Kind::kLink:
                EXPECT_EQ(symlink(Outside().c_str(), path.c_str()), 0);
                break;
            case Kind::kFolder:
                EXPECT_EQ(mkdir(path.c_str(), 0700), 0);
                break;
            case Kind::kPipe:
                EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
                break;
        }
    }
    // What the links point at: a file that must stay as it is.
    std::string Outside() const { return root_ + "/outside.csv"; }
    static bool Exists(const std::string& path) {
        struct stat st {};
        return lstat(path.c_str(), &st) == 0;
    }
    // Every row made in folder, then checked there after the action.
    template <typename Action>
    void Check(const std::string& folder, const std::vector<Entry>& rows, Action action) {
        if (std::FILE* f = std::fopen(Outside().c_str(), "wb")) {
            std::fputs("keep me\n", f);
            std::fclose(f);
        }
        for (const Entry& row : rows) Make(folder, row);
        action();
        for (const Entry& row : rows) {
            SCOPED_TRACE(row.name);
            EXPECT_EQ(Exists(folder + "/" + row.name), !row.removed);
        }
        EXPECT_TRUE(Exists(Outside()));
    }

    std::string root_;
    std::string gone_;  // a process id no process has
    std::string live_;  // this process's
};

TEST_F(StaleTemporariesTest, OnlyTheProgramsOwnNamesOfAProcessGoneAreRemoved) {
    const std::string& g = gone_;
    // clang-format off
    const std::vector<Entry> rows = {
        {"." "2027-01-04_23-58-12.csv." + g + ".0.tmp",  Kind::kFile,   true},   // a recovery's
        {".run.1.final.csv." + g + ".17.tmp",            Kind::kFile,   true},   // dots in the name
        {".20270104-235812-" + g + "-1-3.journal.new",   Kind::kFile,   true},   // a new journal
        {".x.csv." + live_ + ".0.tmp",                   Kind::kFile,   false},  // this process's
        {".x.csv.1.0.tmp",                               Kind::kFile,   false},  // init's: running
        {"x.csv." + g + ".0.tmp",                        Kind::kFile,   false},  // not hidden
        {".x.csv." + g + ".tmp",                         Kind::kFile,   false},  // no counter
        {".x.csv." + g + ".0.tmp~",                      Kind::kFile,   false},
        {".x.csv." + g + ".0.tmpx",                      Kind::kFile,   false},
        {".x.csv.0" + g + ".0.tmp",                      Kind::kFile,   false},  // not as written
        {".x.csv." + g + ".00.tmp",                      Kind::kFile,   false},
        {".x.csv." + g + "a.0.tmp",                      Kind::kFile,   false},
        {"." + g + ".0.tmp",                             Kind::kFile,   false},  // no name
        {".x.csv.-" + g + ".0.tmp",                      Kind::kFile,   false},
        {".2027-" + g + "-1-3.journal.new",              Kind::kFile,   false},  // no stamp
        {".20270104-235812-" + g + "-1.journal.new",     Kind::kFile,   false},
        {"20270104-235812-" + g + "-1-3.journal",        Kind::kFile,   false},  // a journal itself
        {".x.csv." + g + ".1.tmp",                       Kind::kLink,   false},
        {".x.csv." + g + ".2.tmp",                       Kind::kFolder, false},
        {".x.csv." + g + ".3.tmp",                       Kind::kPipe,   false},
    };
    // clang-format on
    const std::string folder = Folder("recovered");
    int removed = -1;
    Check(folder, rows, [&] { removed = RemoveStaleTemporaries(folder); });
    EXPECT_EQ(removed, 3);
    // A folder that is not there is no failure.
    EXPECT_EQ(RemoveStaleTemporaries(root_ + "/missing"), 0);
}

TEST_F(StaleTemporariesTest, TheRecoveryClearsTheJournalAndRecoveredFolders) {
    const std::string journals = Folder("journal");
    const std::string recovered = Folder("recovered");
    const std::vector<Entry> inJournals = {
        {".20270104-235812-" + gone_ + "-1-1.journal.new", Kind::kFile, true},
        {".20270104-235812-" + live_ + "-1-1.journal.new", Kind::kFile, false},
    };
    const std::vector<Entry> inRecovered = {
        {".2027-01-04_23-58-12.csv." + gone_ + ".4.tmp", Kind::kFile, true},
        {".2027-01-04_23-58-12.csv." + live_ + ".4.tmp", Kind::kFile, false},
    };
    for (const Entry& row : inRecovered) Make(recovered, row);
    Check(journals, inJournals, [&] {
        const JournalRecovery result = RecoverJournals(journals, recovered);
        EXPECT_TRUE(result.recovered.empty());
        EXPECT_TRUE(result.kept.empty());
    });
    for (const Entry& row : inRecovered) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Exists(recovered + "/" + row.name), !row.removed);
    }
}

TEST_F(StaleTemporariesTest, ASaveClearsOnlyTheTemporariesOfItsOwnTarget) {
    const std::string folder = Folder("saves");
    const std::vector<Entry> rows = {
        {".block.csv." + gone_ + ".0.tmp", Kind::kFile, true},
        {".block.csv." + gone_ + ".9.tmp", Kind::kFile, true},
        {".block.csv." + live_ + ".5.tmp", Kind::kFile, false},
        // Another file's, in a folder of the operator's: left for its save.
        {".other.csv." + gone_ + ".0.tmp", Kind::kFile, false},
        {".20270104-235812-" + gone_ + "-1-1.journal.new", Kind::kFile, false},
    };
    Check(folder, rows, [&] {
        EXPECT_EQ(SaveCsvFile(folder + "/block.csv", kCsvAveMem, -1).status, CsvSaveStatus::kSaved);
    });
    EXPECT_TRUE(Exists(folder + "/block.csv"));
}

}  // namespace
