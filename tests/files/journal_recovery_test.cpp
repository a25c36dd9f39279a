// Recovering recording journals: a journal cut off at any byte reads as the
// block up to its last whole line, never with a wrong figure; a torn Stop
// field and an empty journal; the files a recovery writes, and what the next
// recovery does after a crash at each point of the one before.
#include "app/files/journal_recovery.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "app/files/csv_lines.h"
#include "app/files/csv_reader.h"
#include "app/files/csv_writer.h"
#include "app/files/journal_file.h"
#include "app/files/journal_keeper.h"
#include "tests/files/csv_test_util.h"
#include "tests/support/fifo_watch.h"

namespace {

const std::vector<float> kRaws = {12.5f, -1.0f, 1666.5f, 0.5f, -1.0f, 33.25f, 2000.0f};

std::string JournalText(const std::vector<float>& raws, std::int64_t stop) {
    std::string text;
    AppendRealBlockHead(text, kNewYearEve, stop, 0, 50);
    AppendRealRecordLines(text, raws.data(), raws.size(), 1, 0);
    return text;
}

// The raws a kind 1 file of text gives back through the reader.
std::vector<float> RestoredRaws(const std::string& text) {
    RealBlockData data;
    CsvLineReader lines(text);
    EXPECT_TRUE(ParseRealBlockCsv(lines, data));
    return data.raws;
}

// Every name in folder, those starting with a dot included.
std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(dir);
    }
    return names;
}

class JournalRecoveryTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = ::testing::TempDir() + "recovery-XXXXXX";
        root_ = mkdtemp(pattern.data());
        journals_ = root_ + "/journal";
        recovered_ = root_ + "/recovered";
        ASSERT_TRUE(MakeJournalFolder(journals_));
    }
    void TearDown() override { std::system(("rm -rf '" + root_ + "'").c_str()); }
    std::string Journal(const std::string& name, const std::string& text) {
        const std::string path = journals_ + "/" + name + kJournalSuffix;
        WriteWholeFile(path, text);
        return path;
    }
    std::vector<std::string> Recovered() const { return JournalFolderNames(recovered_, ".csv"); }

    TimeZoneGuard zone_{kZoneWithoutDst};
    std::string root_, journals_, recovered_;
};

TEST_F(JournalRecoveryTest, JournalCutAtAnyByteGivesTheRecordsOfItsWholeLines) {
    const std::string full = JournalText(kRaws, kNewYearEve + 1);
    const std::vector<float> all = RestoredRaws(full);
    const std::size_t head = full.find("\"Memory No.\"");
    for (std::size_t cut = 0; cut <= full.size(); ++cut) {
        SCOPED_TRACE(cut);
        const std::string text = full.substr(0, cut);
        RealBlockData data;
        const JournalContent content = ReadJournalBlock(text, data);
        // The records whose line (with its break) is inside the cut.
        std::size_t whole = 0;
        for (std::size_t i = 0, pos = head; i < all.size(); ++i) {
            if (all[i] == -1.0f) {
                continue;
            }
            pos = full.find("\r\n", pos) + 2;  // end of the previous line
            const std::size_t end = full.find("\r\n", pos) + 2;
            if (end <= cut) whole = i + 1;
        }
        bool reading = false;
        for (std::size_t i = 0; i < whole; ++i) reading = reading || all[i] != -1.0f;
        if (!reading) {
            EXPECT_EQ(content, JournalContent::kEmpty);
            continue;
        }
        ASSERT_EQ(content, JournalContent::kBlock);
        EXPECT_EQ(data.raws, std::vector<float>(all.begin(), all.begin() + whole));
        EXPECT_EQ(data.startTime, kNewYearEve);
    }
}

TEST_F(JournalRecoveryTest, TornStopFieldAndDamagedJournals) {
    std::string torn = JournalText(kRaws, kNewYearEve + 1);
    torn.replace(kRealBlockStopOffset + 3, 5, "\0\0\0\0\0", 5);
    RealBlockData data;
    ASSERT_EQ(ReadJournalBlock(torn, data), JournalContent::kBlock);
    EXPECT_EQ(data.raws, RestoredRaws(JournalText(kRaws, kNewYearEve + 1)));
    // Seven records at 50 ms from the start.
    EXPECT_EQ(data.stopTime, kNewYearEve);

    const std::string other = "\"Memory Block No.\",\"Start\"\r\n1,2,3\r\n";
    EXPECT_EQ(ReadJournalBlock(other, data), JournalContent::kDamaged);
    EXPECT_EQ(ReadJournalBlock(JournalText({}, kNewYearEve), data), JournalContent::kEmpty);
    EXPECT_EQ(ReadJournalBlock(JournalText({-1.0f, -1.0f}, kNewYearEve), data),
              JournalContent::kEmpty);
}

// After a power cut the file system may give back, past the last sync,
// zeros or old data before later lines: the journal ends before them.
TEST_F(JournalRecoveryTest, WhatFollowsALineTheKeeperWouldNotWriteIsLeftOut) {
    const std::string good = JournalText(kRaws, kNewYearEve + 1);
    const std::vector<float> all = RestoredRaws(good);
    // clang-format off
    const struct { const char* name; std::string tail; } cases[] = {
        {"zeros, then a later line", std::string(300, '\0') + "760,12.5\r\n761,13.0\r\n"},
        {"zeros in a line",          std::string("8,1\0\0\0.5\r\n9,2.0\r\n")},
        {"a number going back",      "3,12.5\r\n8,1.0\r\n"},
        {"a number repeated",        "7,12.5\r\n"},
        {"no figure",                "8,\r\n9,1.0\r\n"},
        {"a stray field",            "8,1.0,2.0\r\n"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RealBlockData data;
        ASSERT_EQ(ReadJournalBlock(good + c.tail, data), JournalContent::kBlock);
        EXPECT_EQ(data.raws, all);
    }
    // Later lines of the keeper's own are records, a gap's number skipped.
    std::string more = good;
    const std::vector<float> later = {100.0f, -1.0f, 200.0f};
    AppendRealRecordLines(more, later.data(), later.size(), 8, 0);
    RealBlockData data;
    ASSERT_EQ(ReadJournalBlock(more, data), JournalContent::kBlock);
    EXPECT_EQ(data.raws.size(), all.size() + later.size());
    EXPECT_EQ(data.raws, RestoredRaws(more));
}

TEST_F(JournalRecoveryTest, RecoveryWritesFileSaveFilesNamedForTheStartAndRemovesTheJournals) {
    Journal("a", JournalText(kRaws, kNewYearEve + 3));
    // The same start second: a second name.
    Journal("b", JournalText({5.0f}, kNewYearEve + 1) + "2,77");
    Journal("empty", JournalText({}, kNewYearEve));
    const std::string damaged = Journal("damaged", "\"Memory Block No.\"\r\nx\r\n");
    const JournalRecovery result = RecoverJournals(journals_, recovered_);
    EXPECT_EQ(Recovered(),
              (std::vector<std::string>{"2006-12-31_23-59-58.csv", "2006-12-31_23-59-58_2.csv"}));
    ASSERT_EQ(result.recovered.size(), 2u);
    RealBlockData a;
    a.startTime = kNewYearEve;
    a.stopTime = kNewYearEve + 3;
    a.measInterval = 50;
    a.raws = kRaws;
    EXPECT_EQ(ReadWholeFile(result.recovered[0]),
              CaptureOutput([&](std::FILE* f) { return WriteRealBlockCsv(f, a); }));
    EXPECT_EQ(RestoredRaws(ReadWholeFile(result.recovered[1])), std::vector<float>{5.0f});
    // Only the damaged one stays, and it is said so.
    EXPECT_EQ(result.kept, std::vector<std::string>{damaged});
    EXPECT_EQ(JournalFolderNames(journals_, kJournalSuffix),
              std::vector<std::string>{"damaged.journal"});
}

// A crash during a recovery leaves one of these; the next recovery loses
// nothing and makes no second copy.
TEST_F(JournalRecoveryTest, NextRecoveryAfterACrashAtEachPoint) {
    const std::string text = JournalText(kRaws, kNewYearEve + 3);
    RealBlockData data;
    ASSERT_EQ(ReadJournalBlock(text, data), JournalContent::kBlock);
    const std::string file =
        CaptureOutput([&](std::FILE* f) { return WriteRealBlockCsv(f, data); });
    const std::string name = "2006-12-31_23-59-58.csv";
    struct Case {
        const char* name;
        const char* leftBehind;  // in the recovered folder, besides the journal
        std::string content;
        std::vector<std::string> after;
    } cases[] = {
        // Killed while the temporary file of the recovered one was written.
        {"temporary-file-cut-short",
         ".2006-12-31_23-59-58.csv.99.0.tmp",
         file.substr(0, 40),
         {name}},
        // Killed after the file was durable, before the journal was removed.
        {"file-written-journal-left", "2006-12-31_23-59-58.csv", file, {name}},
        // Someone else's file of that name: kept, the recovery takes the next.
        {"other-file-of-that-name",
         "2006-12-31_23-59-58.csv",
         "other",
         {name, "2006-12-31_23-59-58_2.csv"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::system(("rm -rf '" + recovered_ + "'").c_str());
        ASSERT_TRUE(MakeJournalFolder(recovered_));
        WriteWholeFile(recovered_ + "/" + c.leftBehind, c.content);
        Journal("left", text);
        const JournalRecovery result = RecoverJournals(journals_, recovered_);
        EXPECT_EQ(Recovered(), c.after);
        ASSERT_EQ(result.recovered.size(), 1u);
        EXPECT_EQ(ReadWholeFile(result.recovered[0]), file);
        EXPECT_TRUE(JournalFolderNames(journals_, kJournalSuffix).empty());
    }
}

// A new journal is locked from the moment its name shows in the folder: a
// recovery running beside its creation never takes it (read empty and
// removed), which left the block unjournaled with a false notice.
TEST_F(JournalRecoveryTest, NewJournalIsLockedWhenARecoveryFirstSeesIt) {
    std::atomic<bool> done{false};
    std::thread recovery([&] {
        while (!done.load()) (void)RecoverJournals(journals_, recovered_);
    });
    int failed = 0;
    for (int i = 0; i < 2000; ++i) {
        const std::string path = journals_ + "/new-" + std::to_string(i) + kJournalSuffix;
        const int fd = CreateJournalFile(path);
        if (fd < 0 || !JournalPathExists(path)) ++failed;
        (void)RemoveJournalFile(path);
        CloseJournalFile(fd);
    }
    done.store(true);
    recovery.join();
    EXPECT_EQ(failed, 0);
    // Nothing of the creation is left behind, under any name.
    EXPECT_EQ(FolderEntries(journals_), std::vector<std::string>{});
}

// Two recoveries at once (KORVIN and korvin-cli record starting together,
// or two of them) with journals of blocks started in the same second: each
// block gets a file of its own; neither replaces the other's.
TEST_F(JournalRecoveryTest, TwoRecoveriesAtOnceKeepBothBlocks) {
    const std::string other = root_ + "/other";
    ASSERT_TRUE(MakeJournalFolder(other));
    const std::string mine = JournalText({1.0f, 2.0f}, kNewYearEve + 1);
    const std::string theirs = JournalText({3.0f}, kNewYearEve + 1);
    int lost = 0;
    for (int round = 0; round < 100; ++round) {
        std::system(("rm -rf '" + recovered_ + "'").c_str());
        Journal("mine", mine);
        WriteWholeFile(other + "/theirs" + kJournalSuffix, theirs);
        std::atomic<int> ready{0};
        auto recover = [&ready](const std::string& folder, const std::string& into) {
            ++ready;
            while (ready.load() < 2) std::this_thread::yield();
            return RecoverJournals(folder, into);
        };
        JournalRecovery second;
        std::thread thread([&] { second = recover(other, recovered_); });
        const JournalRecovery first = recover(journals_, recovered_);
        thread.join();
        ASSERT_EQ(first.recovered.size(), 1u);
        ASSERT_EQ(second.recovered.size(), 1u);
        std::vector<float> raws = RestoredRaws(ReadWholeFile(first.recovered[0]));
        const std::vector<float> others = RestoredRaws(ReadWholeFile(second.recovered[0]));
        raws.insert(raws.end(), others.begin(), others.end());
        if (Recovered().size() != 2u || raws != std::vector<float>{1.0f, 2.0f, 3.0f}) ++lost;
        EXPECT_TRUE(JournalFolderNames(journals_, kJournalSuffix).empty());
        EXPECT_TRUE(JournalFolderNames(other, kJournalSuffix).empty());
    }
    EXPECT_EQ(lost, 0);
}

// Names ending in .journal that are no regular file are no keeper's
// journals: left alone, and not opened. Opening a FIFO to read would wait
// for a writer and hold up the program's start.
TEST_F(JournalRecoveryTest, WhatIsNoRegularFileIsLeftAlone) {
    const std::string fifo = journals_ + "/fifo" + kJournalSuffix;
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string elsewhere = root_ + "/elsewhere" + kJournalSuffix;
    const std::string text = JournalText(kRaws, kNewYearEve);
    WriteWholeFile(elsewhere, text);
    const std::string link = journals_ + "/link" + kJournalSuffix;
    ASSERT_EQ(symlink(elsewhere.c_str(), link.c_str()), 0);
    // A writer for a recovery that opens the FIFO all the same: the test
    // then fails instead of waiting for ever. Let go by a reader of its own.
    std::thread writer([&fifo] {
        const int fd = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd >= 0) close(fd);
    });
    const JournalRecovery result = RecoverJournals(journals_, recovered_);
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    writer.join();
    if (reader >= 0) close(reader);
    EXPECT_TRUE(result.recovered.empty());
    EXPECT_TRUE(result.kept.empty());
    EXPECT_EQ(result.error, 0);
    EXPECT_EQ(FolderEntries(journals_).size(), 2u);
    EXPECT_TRUE(JournalPathExists(link));
    EXPECT_EQ(ReadWholeFile(elsewhere), text);
    EXPECT_TRUE(Recovered().empty());
}

// A FIFO where the recovered file would go is compared with the block's
// content as an earlier recovery's file would be: without opening it to
// wait for a writer. The block goes to the next name.
TEST_F(JournalRecoveryTest, FifoInTheRecoveredFolderIsNotWaitedOn) {
    Journal("a", JournalText(kRaws, kNewYearEve + 3));
    ASSERT_EQ(mkdir(recovered_.c_str(), 0700), 0);
    const std::string fifo = recovered_ + "/2006-12-31_23-59-58.csv";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // A recovery that waits on the FIFO is let go after a while, and fails.
    ::korvin::test::FifoWatch watch(fifo);
    const JournalRecovery result = RecoverJournals(journals_, recovered_);
    EXPECT_FALSE(watch.Waited()) << "the recovery waited on the FIFO";
    EXPECT_EQ(result.recovered,
              std::vector<std::string>{recovered_ + "/2006-12-31_23-59-58_2.csv"});
    struct stat st {};
    ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_TRUE(JournalFolderNames(journals_, kJournalSuffix).empty());
}

TEST_F(JournalRecoveryTest, JournalLockedByItsWriterIsLeftAlone) {
    const std::string path = journals_ + "/busy" + kJournalSuffix;
    const int fd = CreateJournalFile(path);
    ASSERT_GE(fd, 0);
    const std::string text = JournalText(kRaws, kNewYearEve);
    ASSERT_TRUE(WriteJournal(fd, text.data(), text.size()));
    EXPECT_TRUE(RecoverJournals(journals_, recovered_).recovered.empty());
    EXPECT_TRUE(JournalPathExists(path));
    CloseJournalFile(fd);
    EXPECT_EQ(RecoverJournals(journals_, recovered_).recovered.size(), 1u);
    EXPECT_FALSE(JournalPathExists(path));
}

}  // namespace
