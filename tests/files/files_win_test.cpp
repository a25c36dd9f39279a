// The Windows ports of the files layer, under Wine: the safe replace
// (ReplaceFileW, MoveFileExW), the opens that keep only disk files, the
// journal's files with their LockFileEx lock, the new files that never
// replace one, and the stale temporaries of writers that are gone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "app/files/atomic_replace.h"
#include "app/files/file_open.h"
#include "app/files/journal_file.h"
#include "app/files/stale_temporaries.h"

namespace {

// Each test works in a folder of its own, named after the test and the process id, so that tests
// run side by side do not meet. The subfolder sub serves as the folder that is no file.
class WinFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        wchar_t temp[MAX_PATH] = {};
        // The path comes back with a backslash at its end, so the folder name is appended without
        // a separator.
        ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
        // One UTF-16 unit takes at most three bytes in UTF-8, hence three times the length.
        char narrow[MAX_PATH * 3] = {};
        WideCharToMultiByte(CP_UTF8, 0, temp, -1, narrow, sizeof narrow, nullptr, nullptr);
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder = std::string(narrow) + "korvin-files-" + info->name() + "-" +
                 std::to_string(GetCurrentProcessId());
        // The tests join names with a forward slash, so the whole path is brought to that form.
        for (char& c : folder) {
            if (c == '\\') c = '/';
        }
        // The folder itself is not there yet either, so this one call has to make both levels.
        ASSERT_TRUE(MakeJournalFolder(folder + "/sub")) << errno;
    }
    void TearDown() override {
        // RemoveDirectoryA takes empty folders only, so files go first, then sub, then the folder.
        for (const std::string& name : Names()) std::remove((folder + "/" + name).c_str());
        RemoveDirectoryA((folder + "/sub").c_str());
        RemoveDirectoryA(folder.c_str());
    }
    // Every name in the folder, hidden ones too.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        WIN32_FIND_DATAA found = {};
        const HANDLE search = FindFirstFileA((folder + "/*").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE) return names;
        do {
            const std::string name = found.cFileName;
            // sub is left out, which lets tests compare the list with just the files they expect.
            if (name != "." && name != ".." && name != "sub") names.push_back(name);
        } while (FindNextFileA(search, &found));
        FindClose(search);
        // The order of a search depends on the file system; sorting makes the list comparable.
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string folder;
};

// Binary mode keeps each CR LF pair visible. A file that cannot be opened reads as an empty
// string.
std::string Content(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void Put(const std::string& path, const std::string& text) {
    // The stream is a temporary, so the file is flushed and closed by the end of this statement.
    std::ofstream(path, std::ios::binary) << text;
}

// The returned writer keeps its own copy of the text. It writes the bytes before it returns
// failWith, so a non-zero value acts out a failure that comes after content has already reached
// the file.
FileContentWriter Writes(const std::string& text, int failWith = 0) {
    return [text, failWith](std::FILE* f) {
        std::fwrite(text.data(), 1, text.size(), f);
        return failWith;
    };
}

TEST_F(WinFilesTest, TheSafeReplaceWritesNewFilesAndReplacesOldOnesWhole) {
    const std::string path = folder + "/run.csv";
    EXPECT_EQ(ReplaceFileContent(path, Writes("a;b\r\n")).status, ReplaceStatus::kReplaced);
    EXPECT_EQ(Content(path), "a;b\r\n") << "bytes as written, no text-mode translation";
    EXPECT_EQ(ReplaceFileContent(path, Writes("second\r\n")).status, ReplaceStatus::kReplaced);
    EXPECT_EQ(Content(path), "second\r\n");
    // A writer that fails leaves the old file as it was, and no temporary.
    const ReplaceResult failed = ReplaceFileContent(path, Writes("half", ENOSPC));
    EXPECT_EQ(failed.status, ReplaceStatus::kWriteFailed);
    // The writer's own return value comes through as the error.
    EXPECT_EQ(failed.error, ENOSPC);
    EXPECT_EQ(Content(path), "second\r\n");
    // Names lists hidden files too, so a temporary left by the failed write would appear here.
    EXPECT_EQ(Names(), (std::vector<std::string>{"run.csv"}));
    // A folder is no file to save over; a folder that is not there refuses.
    EXPECT_EQ(ReplaceFileContent(folder + "/sub", Writes("x")).status, ReplaceStatus::kOpenFailed);
    const ReplaceResult missing = ReplaceFileContent(folder + "/none/x.csv", Writes("x"));
    EXPECT_EQ(missing.status, ReplaceStatus::kOpenFailed);
    EXPECT_EQ(missing.error, ENOENT);
}

TEST_F(WinFilesTest, OnlyDiskFilesAreOpenedByName) {
    Put(folder + "/f.csv", "x");
    const struct {
        std::string path;
        int error;  // 0: opens
    } rows[] = {
        {folder + "/f.csv", 0},
        {folder + "/sub", EISDIR},
        {folder + "/missing.csv", ENOENT},
        {"NUL", kErrorNotARegularFile},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        // Reset for each row, since the row that opens expects to find 0 here afterwards.
        int error = 0;
        std::FILE* f = OpenRegularFileForReading(row.path, &error);
        EXPECT_EQ(f != nullptr, row.error == 0);
        if (f != nullptr) std::fclose(f);
        EXPECT_EQ(error, row.error);
    }
}

TEST_F(WinFilesTest, AJournalIsLockedWhileItsWriterHasItOpen) {
    const std::string path = folder + "/20270105-100000-1-1-0.journal";
    const int fd = CreateJournalFile(path);
    ASSERT_GE(fd, 0) << errno;
    EXPECT_EQ(Names(), (std::vector<std::string>{"20270105-100000-1-1-0.journal"}))
        << "the hidden first name is gone";
    EXPECT_EQ(CreateJournalFile(path), -1) << "never over one there";
    // Read straight after the failed call, before another call can change errno.
    EXPECT_EQ(errno, EEXIST);
    ASSERT_TRUE(WriteJournal(fd, "header--records", 15));
    // A write in place leaves the position the appends go on from.
    ASSERT_TRUE(WriteJournalAt(fd, 0, "HEADER", 6));
    ASSERT_TRUE(WriteJournal(fd, "++", 2));
    ASSERT_TRUE(SyncJournal(fd));
    // 15 bytes and the 2 appended make 17; the 6 written at position 0 replace bytes and add none.
    EXPECT_EQ(JournalFileSize(fd), 17);
    int other = -1;
    EXPECT_EQ(OpenJournalForRecovery(path, &other), JournalOpen::kInUse);
    // Cutting 17 bytes to 16 drops the second plus sign, so the content read back below ends in a
    // single one.
    ASSERT_TRUE(TruncateJournal(fd, 16));
    CloseJournalFile(fd);

    // The same call was refused as in use a moment ago; closing the writer's descriptor is what
    // released the lock.
    ASSERT_EQ(OpenJournalForRecovery(path, &other), JournalOpen::kOpened);
    std::string content;
    EXPECT_TRUE(ReadJournal(other, content));
    EXPECT_EQ(content, "HEADER--records+");
    // Removed while the recovery still has it open.
    EXPECT_TRUE(RemoveJournalFile(path));
    CloseJournalFile(other);
    // Checked after the close, when no handle of this test holds the file any more.
    EXPECT_FALSE(JournalPathExists(path));
    EXPECT_EQ(OpenJournalForRecovery(path, &other), JournalOpen::kGone);
    EXPECT_EQ(OpenJournalForRecovery(folder + "/sub", &other), JournalOpen::kNotAFile);
}

TEST_F(WinFilesTest, NewFilesNeverReplaceOneAndTheListingSkipsHiddenNames) {
    const std::string path = folder + "/recovered.csv";
    EXPECT_EQ(WriteNewFile(path, "first\r\n"), NewFile::kWritten);
    EXPECT_EQ(WriteNewFile(path, "second\r\n"), NewFile::kTaken);
    EXPECT_EQ(Content(path), "first\r\n");
    // This name has the wanted suffix, so the leading dot is the one reason for it to be missing
    // from the list.
    Put(folder + "/.hidden.csv", "");
    Put(folder + "/b.csv", "");
    EXPECT_EQ(JournalFolderNames(folder, ".csv"),
              (std::vector<std::string>{"b.csv", "recovered.csv"}));
}

TEST_F(WinFilesTest, TemporariesOfWritersThatAreGoneAreRemoved) {
    // Process ids are multiples of 4 on Windows: 3 is never one.
    const std::string self = std::to_string(GetCurrentProcessId());
    // The number after the file name is the writer's process id, here 3, followed by a counter of
    // 0.
    Put(folder + "/.run.csv.3.0.tmp", "stale");
    Put(folder + "/.run.csv." + self + ".0.tmp", "in use");
    Put(folder + "/.20270105-100000-3-1-0.journal.new", "stale");
    Put(folder + "/.other.csv.3.0.tmp", "someone else's");
    Put(folder + "/run.csv.3.0.tmp", "not hidden: no temporary");
    // The narrow call comes first and takes just the stale temporary of run.csv. The call for the
    // whole folder then finds two more, the journal's and that of other.csv; in the reverse order
    // the counts would differ.
    EXPECT_EQ(RemoveStaleTemporariesOf(folder + "/run.csv"), 1);
    EXPECT_EQ(RemoveStaleTemporaries(folder), 2);
    // What stays is the temporary of this running process and the file whose name has no leading
    // dot.
    EXPECT_EQ(Names(),
              (std::vector<std::string>{".run.csv." + self + ".0.tmp", "run.csv.3.0.tmp"}));
}

}  // namespace
