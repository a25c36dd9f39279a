// The recording journal's keeper over the real-time store, headless: a
// worker thread appends as the real-time machine does while the keeper
// journals the block on its own thread. The journal always reads as the
// kind 1 file File Save writes for the records it holds; saving, deleting,
// freeing and KeepSelection remove or rewrite it; a journal that cannot be
// written is told once and the run goes on; a journal is locked while it is
// written and recovered once it is not.
#include "app/files/journal_keeper.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/data/real_store.h"
#include "app/files/csv_writer.h"
#include "app/files/journal_file.h"
#include "app/files/journal_recovery.h"
#include "tests/files/csv_test_util.h"

namespace {

std::int64_t g_now = kNewYearEve;
std::int64_t TestClock() {
    return g_now;
}

class JournalKeeperTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetStores();
        SetStoreClock(&TestClock);
        g_now = kNewYearEve;
        std::string pattern = ::testing::TempDir() + "journal-XXXXXX";
        root_ = mkdtemp(pattern.data());
        folder_ = root_ + "/journal";
    }
    void TearDown() override {
        ResetStores();
        SetStoreClock(nullptr);
        std::system(("rm -rf '" + root_ + "'").c_str());
    }

    // A live block with these readings, its run going on.
    int LiveBlock(const std::vector<float>& raws, int setting = 0) {
        const int block = AddBlock(setting, 50, 100, 0, 0, 0);
        for (float raw : raws) {
            ++g_now;
            AppendAndPublish(block, raw);
        }
        return block;
    }
    static std::string FileSaveText(int block) {
        return CaptureOutput([block](std::FILE* f) { return WriteRealBlockCsv(f, block); });
    }
    std::size_t JournalFolderEntries() const {
        std::size_t n = 0;
        for (const auto& name : JournalFolderNames(folder_, kJournalSuffix)) n += !name.empty();
        return n;
    }
    static std::string OnlyJournal(const JournalKeeper& keeper) {
        const auto paths = keeper.Paths();
        EXPECT_EQ(paths.size(), 1u);
        return paths.empty() ? std::string() : ReadWholeFile(paths.front());
    }

    TimeZoneGuard zone_{kZoneWithoutDst};
    std::string root_;
    std::string folder_;
};

TEST_F(JournalKeeperTest, JournalIsTheFileFileSaveWritesAtEveryPassAndAtTheEnd) {
    JournalKeeper keeper(folder_);
    // Gaps in the middle and at the end, as the worker stores them.
    const int block = LiveBlock({12.5f, -1.0f, 1666.5f});
    keeper.Flush();
    EXPECT_EQ(OnlyJournal(keeper), FileSaveText(block));
    for (float raw : {0.5f, -1.0f, -1.0f, 33.25f, -1.0f}) {
        ++g_now;
        AppendAndPublish(block, raw);
    }
    EndLiveRun(block);
    keeper.Flush();
    // The Stop field was rewritten in place to the block's stop time.
    EXPECT_EQ(OnlyJournal(keeper), FileSaveText(block));
    EXPECT_NE(FileSaveText(block).find(FormatCsvDateTime(g_now)), std::string::npos);
}

TEST_F(JournalKeeperTest, OnlyPublishedRecordsAreJournaled) {
    JournalKeeper keeper(folder_);
    const int block = LiveBlock({100.0f, 200.0f});
    AppendRecord(block, 300.0f);  // not published yet
    keeper.Flush();
    RealBlockData data;
    ASSERT_EQ(ReadJournalBlock(OnlyJournal(keeper), data), JournalContent::kBlock);
    EXPECT_EQ(data.raws.size(), 2u);
}

TEST_F(JournalKeeperTest, SavingDeletingAndFreeingRemoveTheJournalAndKeepSelectionRewritesIt) {
    JournalKeeper keeper(folder_);
    const int first = LiveBlock({1.0f, 2.0f});
    EndLiveRun(first);
    const int second = LiveBlock({3.0f, 4.0f, 5.0f, 6.0f});
    EndLiveRun(second);
    keeper.Flush();
    ASSERT_EQ(keeper.Paths().size(), 2u);

    // Pick Up Record on the second block: records 2 .. 3 kept.
    {
        StoreLock lock;
        BlockView(second)->selectionFirst = 1;
        BlockView(second)->selectionLast = 2;
    }
    KeepSelection(second);
    keeper.Flush();
    ASSERT_EQ(keeper.Paths().size(), 2u);
    EXPECT_EQ(ReadWholeFile(keeper.Paths()[1]), FileSaveText(second));
    EXPECT_EQ(JournalFolderEntries(), 2u);

    SetSaved(first, 1);
    keeper.Flush();
    ASSERT_EQ(keeper.Paths().size(), 1u);
    EXPECT_EQ(ReadWholeFile(keeper.Paths()[0]), FileSaveText(1));
    // Unsaved again (as records added to a saved block make it): journaled
    // again.
    SetSaved(0, 0);
    keeper.Flush();
    EXPECT_EQ(keeper.Paths().size(), 2u);

    DeleteBlock(1);
    keeper.Flush();
    EXPECT_EQ(keeper.Paths().size(), 1u);
    FreeAllBlocks();
    keeper.Flush();
    EXPECT_TRUE(keeper.Paths().empty());
    EXPECT_EQ(JournalFolderEntries(), 0u);
}

TEST_F(JournalKeeperTest, RestoredBlocksHaveNoJournal) {
    JournalKeeper keeper(folder_);
    const int block = AddBlock(0, 50, 50, 1, kNewYearEve, kNewYearEve + 5);
    const float raws[] = {1.0f, 2.0f};
    AppendRecords(block, raws, 2);
    SetPublishedCount(block, 2);
    keeper.Flush();
    EXPECT_TRUE(keeper.Paths().empty());
}

TEST_F(JournalKeeperTest, DetachKeepsTheJournalsForTheRecoveryAndRemoveJournalsRemovesThem) {
    std::string kept;
    {
        JournalKeeper keeper(folder_);
        const int block = LiveBlock({7.0f, 8.0f});
        keeper.Flush();
        // Written now: a recovery leaves it alone.
        const JournalRecovery busy = RecoverJournals(folder_, root_ + "/recovered");
        EXPECT_TRUE(busy.recovered.empty());
        EXPECT_EQ(JournalFolderEntries(), 1u);
        AppendAndPublish(block, 9.0f);
        kept = FileSaveText(block);
        keeper.Detach();  // the last records go in before the files are closed
    }
    const JournalRecovery recovery = RecoverJournals(folder_, root_ + "/recovered");
    ASSERT_EQ(recovery.recovered.size(), 1u);
    EXPECT_EQ(ReadWholeFile(recovery.recovered[0]), kept);
    EXPECT_EQ(JournalFolderEntries(), 0u);

    FreeAllBlocks();
    JournalKeeper keeper(folder_);
    LiveBlock({1.0f});
    keeper.Flush();
    EXPECT_EQ(JournalFolderEntries(), 1u);
    keeper.RemoveJournals();
    EXPECT_EQ(JournalFolderEntries(), 0u);
}

// A journal is given up only while it is still locked: a recovery (another
// korvin-cli record at its start, say) never gets hold of one between its
// keeper letting it go and its removal, and so never makes a file of
// readings that were saved, deleted or rewritten. Detach keeps the files
// complete on the disk and locked until RemoveJournals (or the keeper's end).
TEST_F(JournalKeeperTest, RecoveryBesideTheKeeperNeverTakesAJournalItGivesUp) {
    const std::string recovered = root_ + "/recovered";
    JournalKeeper keeper(folder_);
    std::atomic<bool> done{false};
    std::atomic<int> taken{0};
    std::thread recovery([&] {
        while (!done.load()) {
            taken += static_cast<int>(RecoverJournals(folder_, recovered).recovered.size());
        }
    });
    for (int round = 0; round < 300; ++round) {
        const int block = LiveBlock({1.0f, 2.0f, 3.0f});
        EndLiveRun(block);
        keeper.Flush();
        {
            StoreLock lock;
            BlockView(block)->selectionFirst = 1;
            BlockView(block)->selectionLast = 2;
        }
        KeepSelection(block);  // written anew, the old file removed
        keeper.Flush();
        if (round % 2 == 0) {
            SetSaved(block, 1);
        } else {
            FreeAllBlocks();
        }
        keeper.Flush();
    }
    done.store(true);
    recovery.join();
    EXPECT_EQ(taken.load(), 0);

    LiveBlock({4.0f, 5.0f});
    keeper.Detach();
    EXPECT_EQ(JournalFolderEntries(), 1u);
    EXPECT_TRUE(RecoverJournals(folder_, recovered).recovered.empty());
    keeper.RemoveJournals();
    EXPECT_EQ(JournalFolderEntries(), 0u);
    EXPECT_TRUE(RecoverJournals(folder_, recovered).recovered.empty());
    EXPECT_TRUE(JournalFolderNames(recovered, ".csv").empty());
}

// A journal that cannot be written: told once, and the records keep coming
// into the store as before.
TEST_F(JournalKeeperTest, UnwritableJournalIsToldOnceAndTheRunGoesOn) {
    struct Case {
        const char* name;
        bool folderIsAFile;
        rlim_t sizeLimit;  // 0: none
        int error;
    } cases[] = {
        {"folder-is-a-file", true, 0, ENOTDIR},
        {"file-size-limit", false, 300, EFBIG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetStores();
        if (c.folderIsAFile) WriteWholeFile(root_ + "/file", "x");
        const std::string folder = c.folderIsAFile ? root_ + "/file/journal" : folder_;
        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        if (c.sizeLimit != 0) {
            rlimit small = old;
            small.rlim_cur = c.sizeLimit;
            ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        }
        std::mutex mutex;
        std::vector<int> errors;
        std::vector<JournalKeeper::Holding> holdings;
        {
            JournalKeeper keeper(folder, [&](int error) {
                std::lock_guard<std::mutex> lock(mutex);
                errors.push_back(error);
            });
            const int block = LiveBlock({});
            for (int pass = 0; pass < 4; ++pass) {
                for (int i = 0; i < 20; ++i)
                    AppendAndPublish(block, 1000.0f + static_cast<float>(i));
                keeper.Flush();
            }
            EXPECT_EQ(RecordCount(block), 80);
            keeper.Detach();
            holdings = keeper.Holdings();
        }
        setrlimit(RLIMIT_FSIZE, &old);
        // What the keeper says the journal holds is what a recovery finds.
        ASSERT_EQ(holdings.size(), 1u);
        EXPECT_TRUE(holdings[0].givenUp);
        if (c.folderIsAFile) {
            EXPECT_EQ(holdings[0].path, "");
            EXPECT_EQ(holdings[0].records, 0);
        }
        std::lock_guard<std::mutex> lock(mutex);
        EXPECT_EQ(errors, std::vector<int>{c.error});
        if (c.sizeLimit != 0) {
            // What fits is a journal that recovers as far as its last whole
            // line.
            const JournalRecovery recovery = RecoverJournals(folder_, root_ + "/recovered");
            ASSERT_EQ(recovery.recovered.size(), 1u);
            RealBlockData data;
            ASSERT_EQ(ReadJournalBlock(ReadWholeFile(recovery.recovered[0]), data),
                      JournalContent::kBlock);
            EXPECT_GT(data.raws.size(), 0u);
            EXPECT_EQ(static_cast<std::int64_t>(data.raws.size()), holdings[0].records);
            for (std::size_t i = 0; i < data.raws.size(); ++i)
                EXPECT_NEAR(data.raws[i], 1000.0f + static_cast<float>(i % 20), 0.01f);
        }
    }
}

// Detach while the store keeps changing and no run goes on (the thread
// then waits untimed): the thread takes its last pass and ends every time. A
// wake-up lost between the thread's clearing of its pending flag and
// Detach's stop would leave it waiting for ever, and Detach with it: Detach
// and the keeper's end run on a thread of their own, and one that has not
// ended within a generous watchdog fails the test and ends the process.
TEST_F(JournalKeeperTest, DetachEndsTheThreadWhileTheStoreKeepsChanging) {
    constexpr auto kWatchdog = std::chrono::seconds(30);
    for (int round = 0; round < 2000; ++round) {
        auto keeper = std::make_unique<JournalKeeper>(folder_);
        std::atomic<bool> go{false};
        std::thread changer([&] {
            go.store(true);
            for (int i = 0; i < 20; ++i) FreeAllBlocks();
        });
        while (!go.load()) std::this_thread::yield();
        auto detached = std::async(std::launch::async, [&] {
            keeper->Detach();
            keeper.reset();
        });
        if (detached.wait_for(kWatchdog) != std::future_status::ready) {
            ADD_FAILURE() << "round " << round << ": Detach has not ended the keeper's thread";
            std::fflush(stdout);
            std::_Exit(EXIT_FAILURE);  // the keeper's thread waits for ever
        }
        detached.get();
        changer.join();
    }
}

// The worker appends on its own thread, as fast as it can, while the keeper
// copies and writes; the keeper never holds the worker up beyond the brief
// copy, and the journal ends up whole.
TEST_F(JournalKeeperTest, WorkerThreadAndKeeperTogether) {
    JournalKeeper keeper(folder_);
    const int block = LiveBlock({});
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int i = 0; i < 20000; ++i) {
            AppendAndPublish(block, static_cast<float>(i % 2000) + 0.5f);
            if (i % 1000 == 0) std::this_thread::yield();
        }
        EndLiveRun(block);
        done.store(true);
    });
    while (!done.load()) keeper.Flush();
    worker.join();
    keeper.Flush();
    EXPECT_EQ(OnlyJournal(keeper), FileSaveText(block));
}

}  // namespace
