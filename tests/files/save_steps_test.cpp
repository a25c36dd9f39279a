// Every step of a save that can fail once the operator has chosen the file:
// each one is shown with the file and the reason, returns 0 and leaves the
// existing file and the folder as they were. Steps that a test cannot make
// fail for real (flush to the disk, close, replace) fail through stand-ins
// for the system calls, armed right after the file dialog.
#include <dirent.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/files/csv_data.h"
#include "app/files/csv_file.h"
#include "app/files/file_open.h"
#include "tests/files/csv_test_util.h"
#include "tests/files/data_set_fixture.h"

namespace {

// errno for the next call of each stand-in to fail with; 0 = pass through.
std::atomic<int> failFsync{0};
std::atomic<int> failClose{0};
std::atomic<int> failRename{0};

template <typename F>
F Next(const char* name) {
    void* symbol = dlsym(RTLD_NEXT, name);
    F f;
    static_assert(sizeof f == sizeof symbol);
    std::memcpy(&f, &symbol, sizeof f);
    return f;
}

std::vector<std::string> Entries(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(d);
    }
    return names;
}

}  // namespace

extern "C" int fsync(int fd) {
    static const auto real = Next<int (*)(int)>("fsync");
    if (const int error = failFsync.exchange(0)) {
        errno = error;
        return -1;
    }
    return real(fd);
}

extern "C" int fclose(std::FILE* file) {
    static const auto real = Next<int (*)(std::FILE*)>("fclose");
    const int error = failClose.exchange(0);
    const int result = real(file);
    if (error != 0) {
        errno = error;
        return EOF;
    }
    return result;
}

extern "C" int rename(const char* from, const char* to) noexcept {
    static const auto real = Next<int (*)(const char*, const char*)>("rename");
    if (const int error = failRename.exchange(0)) {
        errno = error;
        return -1;
    }
    return real(from, to);
}

namespace {

using SaveSteps = DataSetFilesTest;

TEST_F(SaveSteps, EveryFailingStepIsShownAndChangesNothing) {
    const struct {
        const char* step;
        std::atomic<int>* fault;  // nullptr: the failure is real
        int error;
        bool inFolder;  // false: a device of the test's own, refused as no regular file
    } rows[] = {
        {"flush to the disk", &failFsync, EIO, true},
        {"close", &failClose, EIO, true},
        {"replace the file", &failRename, EXDEV, true},
        {"onto a device", nullptr, kErrorNotARegularFile, false},
    };
    const int block = AddBlock(0, 100, 100, 1, kNewYearEve, kNewYearEve);
    AppendRecord(block, 1.0f);
    SetPublishedCount(block, 1);
    const std::string kept = Path("kept.csv");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.step);
        const std::string device =
            row.inFolder ? std::string() : MakeNullDevice(dir_.toStdString());
        if (!row.inFolder && device.empty()) continue;  // no device could be made
        WriteWholeFile(kept, "previous");
        const std::string target = row.inFolder ? kept : device;
        ui_.answer = QString::fromStdString(target);
        ui_.failures.clear();
        ui_.afterChoice = [&row] {
            if (row.fault != nullptr) row.fault->store(row.error);
        };
        EXPECT_EQ(SaveDataSet(nullptr, kCsvRealBlock, block), 0);
        if (row.fault != nullptr) {
            EXPECT_EQ(row.fault->exchange(0), 0) << "step not reached";
        }
        ASSERT_EQ(ui_.failures.size(), 1u);
        EXPECT_EQ(ui_.failures[0].first, ui_.answer);
        EXPECT_EQ(ui_.failures[0].second, QString::fromLocal8Bit(DescribeFileError(row.error)));
        EXPECT_EQ(ReadWholeFile(kept), "previous");
        if (!device.empty()) unlink(device.c_str());
        EXPECT_EQ(Entries(dir_.toStdString()), std::vector<std::string>{"kept.csv"});
    }
    // With nothing failing the same save goes through.
    ui_.answer = QString::fromStdString(kept);
    ui_.afterChoice = nullptr;
    ui_.failures.clear();
    EXPECT_EQ(SaveDataSet(nullptr, kCsvRealBlock, block), 1);
    EXPECT_TRUE(ui_.failures.empty());
    EXPECT_NE(ReadWholeFile(kept), "previous");
}

}  // namespace
