/*
 * Ties the CSV reader and writer to named files. Saving runs the writer as a callback of the file
 * replacement, whose status is then translated for the caller; restoring opens the file here and
 * closes it on every return path.
 */
#include "app/files/csv_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "app/files/atomic_replace.h"
#include "app/files/csv_reader.h"
#include "app/files/csv_writer.h"

namespace {

CsvSaveStatus SaveStatusOf(ReplaceStatus status) {
    switch (status) {
        case ReplaceStatus::kReplaced:
            return CsvSaveStatus::kSaved;
        case ReplaceStatus::kOpenFailed:
            return CsvSaveStatus::kOpenFailed;
        case ReplaceStatus::kWriteFailed:
            break;
    }
    return CsvSaveStatus::kWriteFailed;
}

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f != nullptr) std::fclose(f);
    }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

CsvSaveResult SaveCsvFile(const std::string& path, int kind, int block) {
    const ReplaceResult result = ReplaceFileContent(path, [kind, block](std::FILE* file) {
        // Cleared so that an errno left by an earlier call is not reported as the cause. The
        // writer can also return 0 without a failed write, for instance for an unknown kind, and
        // EINVAL is then reported.
        errno = 0;
        if (WriteDataSetCsv(file, kind, block) == 1) return 0;
        return errno != 0 ? errno : EINVAL;
    });
    return {SaveStatusOf(result.status), result.error};
}

int RestoreCsvFile(const std::string& path, int kind, bool* opened) {
    FilePtr file(std::fopen(path.c_str(), "rb"));
    if (opened != nullptr) *opened = file != nullptr;
    if (!file) return 0;
    return ReadDataSetCsv(file.get(), kind);
}

std::string DescribeFileError(int error) {
    return std::strerror(error);
}
