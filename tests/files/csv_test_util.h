// Helpers shared by the CSV tests: files from strings and output captured
// from the writers.
#pragma once

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>

#include "app/data/mem_images.h"
#include "app/data/real_store.h"
#include "tests/support/time_zone_guard.h"

// Runs a writer on a temporary file and returns what it wrote.
inline std::string CaptureOutput(const std::function<int(std::FILE*)>& writer,
                                 int* result = nullptr) {
    std::FILE* f = std::tmpfile();
    int r = writer(f);
    if (result != nullptr) *result = r;
    std::fflush(f);
    std::rewind(f);
    std::string text;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0) text.append(buf, n);
    std::fclose(f);
    return text;
}

// Runs a reader on a temporary file holding the text.
inline int ReadFromText(const std::string& text, const std::function<int(std::FILE*)>& reader) {
    std::FILE* f = std::tmpfile();
    std::fwrite(text.data(), 1, text.size(), f);
    std::rewind(f);
    int r = reader(f);
    std::fclose(f);
    return r;
}

inline std::string ReadWholeFile(const std::string& path) {
    std::string text;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0) text.append(buf, n);
        std::fclose(f);
    }
    return text;
}

inline void WriteWholeFile(const std::string& path, const std::string& text) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

// A device of the test's own in folder, the same as /dev/null: a save that
// wrongly replaced or wrote a device must not touch the system's. Its path,
// or empty where devices cannot be made (no privilege for mknod).
inline std::string MakeNullDevice(const std::string& folder) {
    const std::string path = folder + "/device.csv";
    return mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0 ? path : std::string();
}

inline void ResetStores() {
    FreeAllBlocks();
    ClearStdImage();
    ClearAveImage();
}

// 2006-12-31 23:59:58 in Japan.
inline constexpr std::int64_t kNewYearEve = 1167577198;
