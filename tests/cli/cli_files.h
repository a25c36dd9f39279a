// Files for the korvin-cli tests: scenario files, a folder of the test's
// own, and the bytes the program's CSV writers give for the same data.
#pragma once

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/files/csv_data.h"
#include "app/files/csv_lines.h"
#include "app/files/csv_writer.h"

namespace korvincli::test {

inline std::string ReadFileText(const std::string& path) {
    std::string text;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
        std::fclose(f);
    }
    return text;
}

inline bool FileExists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

// Runs a writer on a temporary file and gives what it wrote.
template <class Writer>
std::string WriterOutput(Writer writer) {
    std::FILE* f = std::tmpfile();
    EXPECT_EQ(writer(f), 1);
    std::fflush(f);
    std::rewind(f);
    std::string text;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::fclose(f);
    return text;
}

// A folder of the test's own (others may enter it), removed at the end.
class TestFolder {
public:
    TestFolder() {
        std::string pattern = ::testing::TempDir() + "korvin-cli-XXXXXX";
        path_ = mkdtemp(pattern.data());
        chmod(path_.c_str(), 0755);
    }
    ~TestFolder() { std::system(("chmod -R u+w '" + path_ + "'; rm -rf '" + path_ + "'").c_str()); }
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    // The names in the folder (hidden ones too), sorted.
    std::vector<std::string> Entries(const std::string& sub = "") const {
        std::vector<std::string> names;
        if (DIR* d = opendir((sub.empty() ? path_ : path_ + "/" + sub).c_str())) {
            while (dirent* e = readdir(d)) {
                const std::string name = e->d_name;
                if (name != "." && name != "..") names.push_back(name);
            }
            closedir(d);
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    // Writes a scenario file into the folder; KORVIN_SIMULATOR=<its path>.
    std::string Scenario(const std::string& name, const std::string& text) const {
        const std::string file = *this / (name + ".scn");
        if (std::FILE* f = std::fopen(file.c_str(), "wb")) {
            std::fputs(text.c_str(), f);
            std::fclose(f);
        }
        return "KORVIN_SIMULATOR=" + file;
    }

private:
    std::string path_;
};

// The lines of a text split at LF, without a CR before it.
inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::size_t cr = end > start && text[end - 1] == '\r' ? 1 : 0;
        lines.push_back(text.substr(start, end - start - cr));
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

// What File Save writes for a kind 1 file with the times, setting and
// interval of `file` (its line 2) and the raws given.
inline std::string RealBlockFileFor(const std::string& file, int setting,
                                    const std::vector<float>& raws) {
    const std::vector<std::string> lines = Lines(file);
    RealBlockData data;
    if (lines.size() < 2) return "";
    const auto start = ParseCsvDateTime(CsvField(lines[1], 0));
    const auto stop = ParseCsvDateTime(CsvField(lines[1], 1));
    if (!start || !stop) return "";
    data.startTime = start->time;
    data.stopTime = stop->time;
    data.setting = setting;
    data.measInterval = CsvInt(CsvField(lines[1], 3));
    data.raws = raws;
    return WriterOutput([&](std::FILE* f) { return WriteRealBlockCsv(f, data); });
}

// The record numbers of a kind 1 file's lines 5 and on.
inline std::vector<int> RecordNumbers(const std::string& file) {
    std::vector<int> numbers;
    const std::vector<std::string> lines = Lines(file);
    for (std::size_t i = 4; i < lines.size(); ++i) numbers.push_back(CsvInt(CsvField(lines[i], 0)));
    return numbers;
}

}  // namespace korvincli::test
