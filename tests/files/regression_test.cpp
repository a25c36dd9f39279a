// Replays every kept fuzz input (seed corpora and crash regressions) through
// the checks the fuzz harnesses apply.
#include <dirent.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "fuzz/files/csv_fuzz_targets.h"
#include "tests/files/csv_test_util.h"

namespace {

using Check = bool (*)(std::string_view);

// Each key is also the folder name looked up under corpus and regressions, so key and folder must
// be renamed together.
const std::map<std::string, Check> kChecks = {
    {"real_block_csv", csv_fuzz::CheckRealBlock},
    {"std_mem_csv", csv_fuzz::CheckStdMem},
    {"ave_mem_csv", csv_fuzz::CheckAveMem},
    {"csv_date_time", csv_fuzz::CheckDateTime},
};

std::vector<std::string> Files(const std::string& dir) {
    std::vector<std::string> files;
    // A folder that cannot be opened gives an empty list, so a harness without regressions is no
    // failure.
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            // Skips the folder's own two entries and hidden files.
            if (e->d_name[0] != '.') files.push_back(dir + "/" + e->d_name);
        }
        closedir(d);
    }
    return files;
}

TEST(FuzzInputsTest, EveryKeptInputPassesItsChecks) {
    const TimeZoneGuard zone(csv_fuzz::kZone);
    int replayed = 0;
    for (const char* kind : {"corpus", "regressions"}) {
        for (const auto& [harness, check] : kChecks) {
            for (const std::string& file :
                 Files(std::string(KORVIN_FUZZ_INPUTS) + "/" + kind + "/" + harness)) {
                EXPECT_TRUE(check(ReadWholeFile(file))) << file;
                ++replayed;
            }
        }
    }
    // Missing folders count as empty, so without this a wrong root would pass with nothing
    // checked. One input in total is enough.
    EXPECT_GT(replayed, 0) << "no inputs found under " << KORVIN_FUZZ_INPUTS;
}

}  // namespace
