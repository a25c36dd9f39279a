// Saving to named files: the target is replaced only by a complete file, and
// every failure is reported.
#include "app/files/csv_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

#include "app/files/atomic_replace.h"
#include "app/files/csv_writer.h"
#include "app/files/file_open.h"
#include "tests/files/csv_test_util.h"

namespace {

// The unprivileged user a root test run saves as.
constexpr uid_t kNobody = 65534;

// Names come in the order readdir gives them, which is not sorted, so a caller expecting more than
// one name has to sort. A folder that cannot be opened gives an empty list, the same as an empty
// folder.
std::vector<std::string> FolderEntries(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            // The name is copied because the next readdir call may overwrite the entry.
            std::string name = e->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(d);
    }
    return names;
}

// Gives each test its own temporary folder, a filled Standard image in the store and, in
// expected_, the text the writer makes of that image. A test saves the image through SaveCsvFile
// and compares the file with expected_ byte for byte, so the store must not change between SetUp
// and the save.
class CsvFileTest : public testing::Test {
protected:
    void SetUp() override {
        ResetStores();
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/korvin-csv-XXXXXX";
        dir_ = mkdtemp(pattern);
        // A Standard image large enough to outgrow a small file size limit.
        StdMemImage image{};
        for (int b = 0; b < kStdBlocks; ++b) {
            image[b].summary = {kNewYearEve + b, kNewYearEve + b + 9, 0, 1.0f, 1.0f, 1.0f, 1.0f};
            for (int r = 0; r < kStdRecordsPerBlock; ++r)
                image[b].records[r] = {kNewYearEve + r, 1.0f};
        }
        // The image goes into the store before the capture, because WriteStdMemCsv is given only
        // the stream and takes its data from the store.
        ReplaceStdImage(image);
        expected_ = CaptureOutput([](std::FILE* f) { return WriteStdMemCsv(f); });
    }
    void TearDown() override {
        // rmdir removes only an empty folder, so the files have to go first.
        for (const std::string& name : FolderEntries(dir_)) unlink((dir_ + "/" + name).c_str());
        rmdir(dir_.c_str());
        ResetStores();
    }

    // Being a member, the guard is in place before SetUp runs and stays until after TearDown. The
    // captured text and the saved files therefore format their times in the same zone.
    const TimeZoneGuard zone_{kZoneWithoutDst};
    std::string dir_;
    std::string expected_;
};

TEST_F(CsvFileTest, SavesANewFileWithTheUsualPermissions) {
    const std::string path = dir_ + "/new.csv";
    // With this mask a file created with mode 0666 ends up as 0666 & ~022 = 0644, the value
    // checked below. The mask belongs to the whole process, so it is put back right after the
    // save.
    const mode_t old = umask(022);
    CsvSaveResult r = SaveCsvFile(path, kCsvStdMem, -1);
    umask(old);
    EXPECT_EQ(r.status, CsvSaveStatus::kSaved);
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(ReadWholeFile(path), expected_);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    EXPECT_EQ(FolderEntries(dir_), std::vector<std::string>{"new.csv"});  // no temporary left
}

TEST_F(CsvFileTest, ReplacesAnExistingFileKeepingItsPermissions) {
    const std::string path = dir_ + "/old.csv";
    WriteWholeFile(path, "previous content that is longer than nothing");
    // 0604 is not what a new file gets under the common mask 022, so finding it after the save
    // shows that the mode was carried over from the old file.
    chmod(path.c_str(), 0604);
    EXPECT_EQ(SaveCsvFile(path, kCsvStdMem, -1).status, CsvSaveStatus::kSaved);
    EXPECT_EQ(ReadWholeFile(path), expected_);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0604u);
}

TEST_F(CsvFileTest, WritesThroughASymbolicLink) {
    const std::string target = dir_ + "/target.csv";
    const std::string link = dir_ + "/link.csv";
    WriteWholeFile(target, "old");
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    EXPECT_EQ(SaveCsvFile(link, kCsvStdMem, -1).status, CsvSaveStatus::kSaved);
    struct stat st {};
    // lstat examines the link itself, where stat would follow it to the target and could not tell
    // whether the link had been replaced by a regular file.
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadWholeFile(target), expected_);
}

TEST_F(CsvFileTest, FullDiskLeavesTheExistingFileUntouched) {
    const std::string path = dir_ + "/kept.csv";
    const std::string previous = "\"Memory Block No.\",previous data\r\n";
    WriteWholeFile(path, previous);
    // A file size limit makes the temporary file run full like a small disk.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Writing past the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write fails with EFBIG instead and the save can report it.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered. The hard limit stays as it was, so even an unprivileged
    // process can raise the soft one again afterwards.
    small.rlim_cur = 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const CsvSaveResult r = SaveCsvFile(path, kCsvStdMem, -1);
    // The limit is lifted before the checks, so that it cannot disturb files written later in the
    // same process.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(r.status, CsvSaveStatus::kWriteFailed);
    EXPECT_EQ(r.error, EFBIG);
    EXPECT_FALSE(DescribeFileError(r.error).empty());
    EXPECT_EQ(ReadWholeFile(path), previous);
    EXPECT_EQ(FolderEntries(dir_), std::vector<std::string>{"kept.csv"});
}

// Only a regular file is saved over: a folder, a FIFO or a device is
// refused before anything is written, and a FIFO is not opened (its open
// would wait for a reader), directly or through a link.
TEST_F(CsvFileTest, TargetThatIsNoRegularFileIsRefusedWithoutWaiting) {
    const std::string fifo = dir_ + "/fifo.csv";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string link = dir_ + "/link.csv";
    ASSERT_EQ(symlink(fifo.c_str(), link.c_str()), 0);
    ASSERT_EQ(mkdir((dir_ + "/folder.csv").c_str(), 0700), 0);
    const struct {
        std::string path;
        int error;
    } rows[] = {
        // clang-format off
        {fifo, kErrorNotARegularFile},
        {link, kErrorNotARegularFile},
        {dir_ + "/folder.csv", EISDIR},
        {MakeNullDevice(dir_), kErrorNotARegularFile},
        // clang-format on
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        if (row.path.empty()) continue;  // no device could be made
        // A reader of the test's own lets a save that opens the FIFO all the
        // same go on (the test then fails instead of waiting for ever), and
        // gets what it wrote: the small Average file fits in the pipe.
        const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        const CsvSaveResult r = SaveCsvFile(row.path, kCsvAveMem, -1);
        char buffer[4096];
        const ssize_t given = read(reader, buffer, sizeof buffer);
        close(reader);
        EXPECT_LE(given, 0) << "the save wrote into the FIFO";
        EXPECT_EQ(r.status, CsvSaveStatus::kOpenFailed);
        EXPECT_EQ(r.error, row.error);
    }
    EXPECT_EQ(DescribeFileError(kErrorNotARegularFile), "Not a regular file");
    struct stat st {};
    ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    std::vector<std::string> names = FolderEntries(dir_);
    std::sort(names.begin(), names.end());
    names.erase(std::remove(names.begin(), names.end(), "device.csv"), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"fifo.csv", "folder.csv", "link.csv"}));
    rmdir((dir_ + "/folder.csv").c_str());
}

TEST_F(CsvFileTest, FolderThatCannotTakeTheFileIsAnOpenFailure) {
    const CsvSaveResult r = SaveCsvFile(dir_ + "/missing/x.csv", kCsvStdMem, -1);
    EXPECT_EQ(r.status, CsvSaveStatus::kOpenFailed);
    EXPECT_EQ(r.error, ENOENT);
}

// Runs a save with the permissions of an ordinary user: root passes every
// permission check, so as root it runs in a child that has become nobody
// (its user and group, without root's groups).  sizeLimit (bytes, 0: none)
// is a file-size limit for the save, also set in a child.  A child hands
// the result back through a pipe and exits with 0 when it ran the save.
CsvSaveResult SaveAsOrdinaryUser(const std::string& path, int kind, int block,
                                 rlim_t sizeLimit = 0) {
    const bool root = geteuid() == 0;
    if (!root && sizeLimit == 0) return SaveCsvFile(path, kind, block);
    int fds[2];
    if (pipe(fds) != 0) return {CsvSaveStatus::kOpenFailed, -1};
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        CsvSaveResult r{CsvSaveStatus::kOpenFailed, -2};
        bool ready =
            !root || (setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 && setuid(kNobody) == 0);
        if (ready && sizeLimit != 0) {
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{};
            ready = getrlimit(RLIMIT_FSIZE, &limit) == 0;
            limit.rlim_cur = sizeLimit;
            ready = ready && setrlimit(RLIMIT_FSIZE, &limit) == 0;
        }
        if (ready) r = SaveCsvFile(path, kind, block);
        const ssize_t n = write(fds[1], &r, sizeof r);
        _exit(ready && n == sizeof r ? 0 : 1);
    }
    close(fds[1]);
    CsvSaveResult r{CsvSaveStatus::kOpenFailed, -3};
    if (child > 0 && read(fds[0], &r, sizeof r) != sizeof r) r.error = -4;
    close(fds[0]);
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "the child saving as uid " << kNobody << " did not run the save";
    }
    return r;
}

// A read-only file in a folder the user may write is not replaced by a new
// file put there in its place.  As root the folder and the file are the
// user's.
TEST_F(CsvFileTest, ReadOnlyFileIsNotReplaced) {
    const std::string path = dir_ + "/readonly.csv";
    WriteWholeFile(path, "keep");
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    if (geteuid() == 0) {
        ASSERT_EQ(chown(path.c_str(), kNobody, kNobody), 0);
        ASSERT_EQ(chown(dir_.c_str(), kNobody, kNobody), 0);
    }
    const CsvSaveResult r = SaveAsOrdinaryUser(path, kCsvStdMem, -1);
    EXPECT_EQ(r.status, CsvSaveStatus::kOpenFailed);
    EXPECT_EQ(r.error, EACCES);
    EXPECT_EQ(ReadWholeFile(path), "keep");
    EXPECT_EQ(FolderEntries(dir_), std::vector<std::string>{"readonly.csv"});
}

// A folder that takes no new files (no write permission for the user): a
// file there that the user may write is saved in place; a new file or a
// read-only one is an open failure, as without the folder's refusal.
TEST_F(CsvFileTest, FolderThatTakesNoNewFilesIsSavedInPlace) {
    // As root, the folder belongs to root and mode 0755 keeps nobody from creating files in it.
    // Otherwise the user owns the folder, and 0555 takes away the owner's own write permission.
    const bool root = geteuid() == 0;
    struct Row {
        const char* name;
        mode_t mode;  // 0: no file there before
        CsvSaveStatus status;
        int error;
        bool holdsTheSave;
    };
    // clang-format off
    const Row rows[] = {
        {"writable.csv", 0644, CsvSaveStatus::kSaved,      0,      true},
        {"readonly.csv", 0444, CsvSaveStatus::kOpenFailed, EACCES, false},
        {"new.csv",      0,    CsvSaveStatus::kOpenFailed, EACCES, false},
    };
    // clang-format on
    for (const Row& row : rows) {
        const std::string path = dir_ + "/" + row.name;
        if (row.mode != 0) {
            WriteWholeFile(path, "previous content");
            ASSERT_EQ(chmod(path.c_str(), row.mode), 0);
            // Under mode 0644 only the owner may write, so a file left to root would be read-only
            // for nobody and the writable row would fail.
            if (root) {
                ASSERT_EQ(chown(path.c_str(), kNobody, kNobody), 0);
            }
        }
    }
    // Searchable, not writable, for the user.
    ASSERT_EQ(chmod(dir_.c_str(), root ? 0755 : 0555), 0);
    // The saves need a loop of their own, since the files above could only be created while the
    // folder still took new ones.
    for (const Row& row : rows) {
        const std::string path = dir_ + "/" + row.name;
        const CsvSaveResult r = SaveAsOrdinaryUser(path, kCsvStdMem, -1);
        EXPECT_EQ(r.status, row.status) << row.name;
        EXPECT_EQ(r.error, row.error) << row.name;
        // The row with mode 0 has no earlier file to examine. That none was created shows in the
        // final listing.
        if (row.mode != 0) {
            EXPECT_EQ(ReadWholeFile(path), row.holdsTheSave ? expected_ : "previous content")
                << row.name;
            struct stat st {};
            ASSERT_EQ(stat(path.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, row.mode) << row.name;
        }
    }
    // A data set that cannot be written is reported as a failed write here
    // too.
    EXPECT_EQ(SaveAsOrdinaryUser(dir_ + "/writable.csv", kCsvRealBlock, 5).status,
              CsvSaveStatus::kWriteFailed);
    // The folder has to be writable again before TearDown, because unlinking a file needs write
    // permission on its folder.
    ASSERT_EQ(chmod(dir_.c_str(), 0700), 0);
    std::vector<std::string> left = FolderEntries(dir_);
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"readonly.csv", "writable.csv"}));
}

// Written in place (a folder that takes no new files), a save that does not
// fit (here beyond a file-size limit, as on a full disk or over a quota)
// fails before the file is touched; one shorter than the file there cuts it
// to the save.
TEST_F(CsvFileTest, SaveInPlaceThatDoesNotFitLeavesTheFile) {
    const bool root = geteuid() == 0;
    constexpr rlim_t kLimit = 4096;
    ASSERT_GT(expected_.size(), kLimit);
    struct Row {
        const char* name;
        std::size_t previous;  // bytes in the file before
        rlim_t sizeLimit;      // 0: none
        CsvSaveStatus status;
        int error;
    };
    // clang-format off
    const Row rows[] = {
        {"beyond-a-size-limit",   100,                     kLimit, CsvSaveStatus::kWriteFailed, EFBIG},
        {"longer-than-the-limit", 9000,                    kLimit, CsvSaveStatus::kWriteFailed, EFBIG},
        {"shorter-than-the-file", expected_.size() + 5000, 0,      CsvSaveStatus::kSaved,       0},
    };
    // clang-format on
    for (const Row& row : rows) {
        const std::string path = dir_ + "/" + row.name + ".csv";
        WriteWholeFile(path, std::string(row.previous, 'p'));
        if (root) {
            ASSERT_EQ(chown(path.c_str(), kNobody, kNobody), 0);
        }
    }
    ASSERT_EQ(chmod(dir_.c_str(), root ? 0755 : 0555), 0);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = dir_ + "/" + row.name + ".csv";
        const CsvSaveResult r = SaveAsOrdinaryUser(path, kCsvStdMem, -1, row.sizeLimit);
        EXPECT_EQ(r.status, row.status);
        EXPECT_EQ(r.error, row.error);
        const std::string now = ReadWholeFile(path);
        EXPECT_TRUE(now == (row.status == CsvSaveStatus::kSaved ? expected_
                                                                : std::string(row.previous, 'p')))
            << "the file holds " << now.size() << " bytes, starting " << now.substr(0, 20);
    }
    ASSERT_EQ(chmod(dir_.c_str(), 0700), 0);
    EXPECT_EQ(FolderEntries(dir_).size(), 3u);
}

// Writes the whole of text to path; false on any failure.
bool WriteFileText(const char* path, const std::string& text) {
    const int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    return close(fd) == 0 && written;
}

// A mount namespace of this process's own in which it may mount: as root
// directly; as an ordinary user inside a user namespace of its own, with
// its user and group mapped to themselves.
bool OwnMountNamespace() {
    if (geteuid() == 0) return unshare(CLONE_NEWNS) == 0;
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    return unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0 &&
           WriteFileText("/proc/self/setgroups", "deny") &&
           WriteFileText("/proc/self/uid_map",
                         std::to_string(uid) + " " + std::to_string(uid) + " 1") &&
           WriteFileText("/proc/self/gid_map",
                         std::to_string(gid) + " " + std::to_string(gid) + " 1");
}

// From here on the permissions of an ordinary user: root becomes nobody;
// an ordinary user in its own user namespace gives up the capabilities the
// namespace gave it.
bool BecomeOrdinaryUser(const std::string& file) {
    if (geteuid() == 0) {
        return chown(file.c_str(), kNobody, kNobody) == 0 && setgid(kNobody) == 0 &&
               setuid(kNobody) == 0;
    }
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3] = {};
    return syscall(SYS_capset, &header, none) == 0;
}

// The same on a full disk: a small file system of the test's own (a tmpfs
// in a mount namespace of a child's own; as an ordinary user, inside a user
// namespace of its own), filled up beside the file, whose folder takes no
// new file from the user who saves.
TEST_F(CsvFileTest, SaveInPlaceOnAFullDiskLeavesTheFile) {
    const std::string small = dir_ + "/small";
    ASSERT_EQ(mkdir(small.c_str(), 0755), 0);
    ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);  // searchable for the user
    struct Outcome {
        bool mounted = false;
        bool ordinary = false;
        CsvSaveResult result{CsvSaveStatus::kOpenFailed, -2};
        bool unchanged = false;
    };
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        Outcome out;
        if (OwnMountNamespace() &&
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
            mount("tmpfs", small.c_str(), "tmpfs", 0, "size=16k,mode=0755") == 0) {
            out.mounted = true;
            const std::string path = small + "/full.csv";
            const std::string previous(100, 'p');
            WriteWholeFile(path, previous);
            WriteWholeFile(small + "/filler", std::string(16384, 'f'));  // what fits
            // The folder the file system's owner has: no new file for the
            // user, so the save goes into the file itself.
            out.ordinary = chmod(small.c_str(), 0555) == 0 && BecomeOrdinaryUser(path) &&
                           access(small.c_str(), W_OK) != 0 && access(path.c_str(), W_OK) == 0;
            if (out.ordinary) {
                out.result = SaveCsvFile(path, kCsvStdMem, -1);
                out.unchanged = ReadWholeFile(path) == previous;
            }
        }
        const ssize_t n = write(fds[1], &out, sizeof out);
        _exit(n == sizeof out ? 0 : 1);
    }
    close(fds[1]);
    Outcome out;
    const bool got = child > 0 && read(fds[0], &out, sizeof out) == sizeof out;
    close(fds[0]);
    if (child > 0) waitpid(child, nullptr, 0);
    rmdir(small.c_str());
    ASSERT_TRUE(got);
    if (!out.mounted) {
        GTEST_SKIP() << (geteuid() == 0
                             ? "no mount namespace of the test's own (unshare(CLONE_NEWNS) or "
                               "the tmpfs mount refused)"
                             : "neither root nor a user namespace of the test's own (user "
                               "namespaces disabled?): no file system of the test's own");
    }
    ASSERT_TRUE(out.ordinary) << "the child could not take an ordinary user's permissions";
    ASSERT_GT(expected_.size(), 4096u);  // more than the one page left to the file
    EXPECT_EQ(out.result.status, CsvSaveStatus::kWriteFailed);
    EXPECT_EQ(out.result.error, ENOSPC);
    EXPECT_TRUE(out.unchanged);
}

TEST_F(CsvFileTest, DataSetThatCannotBeWrittenLeavesTheTarget) {
    const std::string path = dir_ + "/block.csv";
    WriteWholeFile(path, "keep");
    // The fixture fills only the Standard image and adds no real block, so there is no block 5 to
    // write.
    EXPECT_EQ(SaveCsvFile(path, kCsvRealBlock, 5).status, CsvSaveStatus::kWriteFailed);
    EXPECT_EQ(SaveCsvFile(path, 2, -1).status, CsvSaveStatus::kWriteFailed);
    EXPECT_EQ(ReadWholeFile(path), "keep");
    EXPECT_EQ(FolderEntries(dir_), std::vector<std::string>{"block.csv"});
}

TEST_F(CsvFileTest, ReplaceKeepsTheFileWhenTheWriterFails) {
    const std::string path = dir_ + "/port.csv";
    WriteWholeFile(path, "keep");
    const ReplaceResult failed = ReplaceFileContent(path, [](std::FILE* f) {
        std::fputs("partial", f);
        // The callback's nonzero return value becomes the reported error. EDOM is a mathematical
        // error that file calls do not normally give, so it can be traced to the callback and not
        // to the disk.
        return EDOM;
    });
    EXPECT_EQ(failed.status, ReplaceStatus::kWriteFailed);
    EXPECT_EQ(failed.error, EDOM);
    EXPECT_EQ(ReadWholeFile(path), "keep");
    EXPECT_EQ(FolderEntries(dir_), std::vector<std::string>{"port.csv"});

    const ReplaceResult replaced = ReplaceFileContent(path, [](std::FILE* f) {
        std::fputs("whole", f);
        return 0;
    });
    EXPECT_EQ(replaced.status, ReplaceStatus::kReplaced);
    EXPECT_EQ(replaced.error, 0);
    EXPECT_EQ(ReadWholeFile(path), "whole");
    EXPECT_EQ(FolderEntries(dir_), std::vector<std::string>{"port.csv"});
}

TEST_F(CsvFileTest, RestoreReportsWhetherTheFileOpened) {
    const std::string path = dir_ + "/std.csv";
    ASSERT_EQ(SaveCsvFile(path, kCsvStdMem, -1).status, CsvSaveStatus::kSaved);
    // The store is emptied first, so the records counted below must have come from the file.
    ClearStdImage();
    bool opened = false;
    EXPECT_EQ(RestoreCsvFile(path, kCsvStdMem, &opened), 1);
    EXPECT_TRUE(opened);
    EXPECT_EQ(StdRecordCount(kAllStdRecords), 240);
    EXPECT_EQ(RestoreCsvFile(path, kCsvAveMem, &opened), 0);  // wrong kind: rejected
    EXPECT_TRUE(opened);
    // opened is still true from the call before, so the check after this one shows that a failed
    // open actively sets it to false. Both failures return 0, and only this flag tells a rejected
    // file from one that could not be opened.
    EXPECT_EQ(RestoreCsvFile(dir_ + "/none.csv", kCsvStdMem, &opened), 0);
    EXPECT_FALSE(opened);
}

}  // namespace
