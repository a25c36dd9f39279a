// Files for the korvin-cli tests: scenario files, a folder of the test's
// own, the bytes the program's CSV writers give for the memories, and the
// kind 1 file of a run as the test writes it out from what it asked for.
#pragma once

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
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

// A calendar second as a kind 1 file's data line writes it,
// "MM/DD/YYYY hh:mm:ss" (the tests run in UTC).
inline std::string KindOneTime(std::int64_t time) {
    const std::time_t t = static_cast<std::time_t>(time);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[96];
    std::snprintf(text, sizeof text, "%02d/%02d/%04d %02d:%02d:%02d", tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
}

// The seconds of a "MM/DD/YYYY hh:mm:ss" field, or -1.
inline std::int64_t KindOneSeconds(const std::string& field) {
    std::tm tm{};
    char rest = 0;
    if (std::sscanf(field.c_str(), "%2d/%2d/%4d %2d:%2d:%2d%c", &tm.tm_mon, &tm.tm_mday,
                    &tm.tm_year, &tm.tm_hour, &tm.tm_min, &tm.tm_sec, &rest) != 6) {
        return -1;
    }
    tm.tm_mon -= 1;
    tm.tm_year -= 1900;
    return static_cast<std::int64_t>(timegm(&tm));
}

// A kind 1 file, line for line as the format has it: the header line, the
// data line (start, stop, the unit code in quotes, the interval), a blank
// line, the record header, then one line "n,figure" per record from 1 on;
// every line ends in CR LF.
inline std::string KindOneFile(std::int64_t start, std::int64_t stop, const std::string& unit,
                               int intervalMs, const std::vector<std::string>& figures) {
    std::string text = "\"Start\",\"Stop\",\"Unit\",\"Interval(msec.)\"\r\n";
    text += KindOneTime(start) + "," + KindOneTime(stop) + ",\"" + unit + "\"," +
            std::to_string(intervalMs) + "\r\n";
    text += "\r\n\"Memory No.\",\"Value\"\r\n";
    for (std::size_t i = 0; i < figures.size(); ++i)
        text += std::to_string(i + 1) + "," + figures[i] + "\r\n";
    return text;
}

// The wall-clock seconds a run was seen in by the test: from just before
// its start to just after its end.
struct RunWindow {
    std::int64_t first = 0;
    std::int64_t last = 0;
};
inline std::int64_t WallSeconds() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

// Whether file is the kind 1 file the test asked for: its start and stop
// lie in the window the test saw the run in, the stop not before the start
// (or equal to it, for the header streamed as the block opened), and every
// line is what KindOneFile gives for those times and the test's own unit,
// interval and figures.
inline ::testing::AssertionResult IsKindOneFile(const std::string& file, const RunWindow& window,
                                                const std::string& unit, int intervalMs,
                                                const std::vector<std::string>& figures,
                                                bool stopIsStart = false) {
    const std::vector<std::string> lines = Lines(file);
    if (lines.size() < 2) return ::testing::AssertionFailure() << "no data line in:\n" << file;
    const std::size_t comma = lines[1].find(',');
    const std::int64_t start = KindOneSeconds(lines[1].substr(0, comma));
    const std::int64_t stop =
        comma == std::string::npos ? -1 : KindOneSeconds(lines[1].substr(comma + 1, 19));
    if (start < window.first || stop > window.last || stop < start ||
        (stopIsStart && stop != start)) {
        return ::testing::AssertionFailure()
               << "start and stop \"" << lines[1] << "\" outside the run's seconds "
               << KindOneTime(window.first) << " to " << KindOneTime(window.last)
               << (stopIsStart ? ", or apart" : "");
    }
    const std::string expected = KindOneFile(start, stop, unit, intervalMs, figures);
    if (file == expected) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the file:\n" << file << "\nexpected:\n" << expected;
}

// The record numbers of a kind 1 file's lines 5 and on.
inline std::vector<int> RecordNumbers(const std::string& file) {
    std::vector<int> numbers;
    const std::vector<std::string> lines = Lines(file);
    for (std::size_t i = 4; i < lines.size(); ++i) numbers.push_back(CsvInt(CsvField(lines[i], 0)));
    return numbers;
}

}  // namespace korvincli::test
