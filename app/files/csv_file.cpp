/*
 * Connects the data-set writer and reader to named files. A save passes a callback that writes the
 * data set to ReplaceFileContent and translates the status that comes back; a restore opens the
 * path, lets the reader parse the stream and turns a rejection into text.
 */
#include "app/files/csv_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "app/files/atomic_replace.h"
#include "app/files/csv_reader.h"
#include "app/files/csv_writer.h"
#include "app/files/file_open.h"

namespace {

// The return after the switch also covers a value outside the enumeration, which thus counts as a
// failed write, not as a save.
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
        // Cleared so that a value left by an earlier call is not reported as this writer's
        // failure.
        errno = 0;
        if (WriteDataSetCsv(file, kind, block) == 1) return 0;
        // Must not be 0, which the replacement takes as success and would then put the unfinished
        // content in place.
        return errno != 0 ? errno : EINVAL;
    });
    return {SaveStatusOf(result.status), result.error};
}

int RestoreCsvFile(const std::string& path, int kind, bool* opened, std::string* reason) {
    // Never waits on a FIFO or a device, and reads only a regular file.
    int error = 0;
    FilePtr file(OpenRegularFileForReading(path, &error));
    if (opened != nullptr) *opened = file != nullptr;
    if (!file) {
        if (reason != nullptr) *reason = DescribeFileError(error);
        return 0;
    }
    CsvRejection why;
    const int restored = ReadDataSetCsv(file.get(), kind, &why);
    // On success reason keeps whatever the caller had in it.
    if (restored != 1 && reason != nullptr) *reason = DescribeRejection(why);
    return restored;
}

std::string DescribeFileError(int error) {
    if (error == kErrorNotARegularFile) return "Not a regular file";
    return std::strerror(error);
}
