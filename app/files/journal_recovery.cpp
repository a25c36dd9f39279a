#include "app/files/journal_recovery.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>

#include "app/data/calendar_time.h"
#include "app/files/csv_lines.h"
#include "app/files/csv_reader.h"
#include "app/files/csv_writer.h"
#include "app/files/file_open.h"
#include "app/files/journal_file.h"
#include "app/files/journal_keeper.h"
#include "app/files/stale_temporaries.h"

namespace {

constexpr std::size_t kStartOffset = kRealBlockHeader.size() + 2;

bool Parse(std::string_view text, RealBlockData& out) {
    CsvLineReader lines(text);
    return ParseRealBlockCsv(lines, out);
}

// A record line as the keeper writes it, "<number>,<figure>", whose number
// comes after last.
bool RecordLineAfter(std::string_view line, std::int64_t& last) {
    std::size_t i = 0;
    std::int64_t number = 0;
    for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
        if (number > (std::int64_t{1} << 50)) return false;
        number = number * 10 + (line[i] - '0');
    }
    if (i == 0 || i + 1 >= line.size() || line[i] != ',' || number <= last) return false;
    for (++i; i < line.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        if (c < 0x20 || c >= 0x7f || c == ',') return false;
    }
    last = number;
    return true;
}

// The journal up to its last record that can be trusted.  After a power
// cut a file system may give back, past what was last synced, a stretch of
// zeros or of old data before later lines; the reader would take them for
// records (or for a gap of hundreds).  The journal ends before the first
// line after the head that the keeper would not have written.
std::string_view TrustedRecords(std::string_view whole) {
    constexpr int kHeadLines = 4;
    std::size_t at = 0;
    for (int i = 0; i < kHeadLines; ++i) {
        const std::size_t end = whole.find(kCsvLineBreak, at);
        if (end == std::string_view::npos) return whole;
        at = end + kCsvLineBreak.size();
    }
    std::int64_t last = 0;
    while (at < whole.size()) {
        const std::size_t end = whole.find(kCsvLineBreak, at);
        if (end == std::string_view::npos) break;
        if (!RecordLineAfter(whole.substr(at, end - at), last)) return whole.substr(0, at);
        at = end + kCsvLineBreak.size();
    }
    return whole;
}

bool HasReading(const RealBlockData& data) {
    for (float raw : data.raws) {
        if (raw != -1.0f) return true;
    }
    return false;
}

// The kind 1 file of the block, as File Save writes it.
bool Render(const RealBlockData& data, std::string& out) {
    std::FILE* f = std::tmpfile();
    if (f == nullptr) return false;
    bool ok = WriteRealBlockCsv(f, data) == 1 && std::fflush(f) == 0;
    std::rewind(f);
    out.clear();
    char buf[1 << 16];
    std::size_t n;
    while (ok && (n = std::fread(buf, 1, sizeof(buf), f)) > 0) out.append(buf, n);
    ok = ok && std::ferror(f) == 0;
    std::fclose(f);
    return ok;
}

std::string FileText(const std::string& path) {
    std::string text;
    int error = 0;  // a file that cannot be read is unlike any content
    if (std::FILE* f = OpenRegularFileForReading(path, &error)) {
        char buf[1 << 16];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0) text.append(buf, n);
        std::fclose(f);
    }
    return text;
}

// Writes the file of one journal's block; its path, or empty (error set).
std::string WriteRecovered(const std::string& folder, const RealBlockData& data, int& error) {
    std::string content;
    if (!Render(data, content)) {
        error = errno != 0 ? errno : EIO;
        return {};
    }
    for (int n = 1; n < 1000; ++n) {
        const std::string path = folder + "/" + RecoveredFileName(data.startTime, n);
        if (JournalPathExists(path)) {
            // Written by an earlier recovery that ended before the journal
            // was removed.
            if (FileText(path) == content) return path;
            continue;
        }
        // Create-only: another recovery at work at the same time (KORVIN's
        // and korvin-cli record's) may be writing a block of the same start
        // second under this name.
        errno = 0;
        switch (WriteNewFile(path, content)) {
            case NewFile::kWritten:
                return path;
            case NewFile::kTaken:
                if (FileText(path) == content) return path;
                continue;
            case NewFile::kFailed:
                error = errno != 0 ? errno : EIO;
                return {};
        }
    }
    error = EEXIST;
    return {};
}

}  // namespace

JournalContent ReadJournalBlock(std::string_view journal, RealBlockData& out) {
    const std::size_t end = journal.rfind(kCsvLineBreak);
    const std::string_view whole = TrustedRecords(
        end == std::string_view::npos ? std::string_view() : journal.substr(0, end + 2));
    // Not even the beginning of the header: no journal of the keeper's.
    const std::size_t head = std::min(journal.size(), kRealBlockHeader.size());
    if (journal.substr(0, head) != kRealBlockHeader.substr(0, head))
        return JournalContent::kDamaged;
    // The header and the data line are written in one piece with the record
    // header: without the data line's break nothing was recorded.
    const std::size_t dataEnd = whole.find(kCsvLineBreak, kRealBlockHeader.size() + 2);
    if (dataEnd == std::string_view::npos) return JournalContent::kEmpty;
    if (!Parse(whole, out)) {
        // The Stop field is rewritten in place and may be torn: take the
        // Start field instead, then the time of the last reading.
        if (whole.size() < kRealBlockStopOffset + kCsvDateTimeWidth)
            return JournalContent::kDamaged;
        std::string patched(whole);
        patched.replace(kRealBlockStopOffset, kCsvDateTimeWidth,
                        patched.substr(kStartOffset, kCsvDateTimeWidth));
        if (!Parse(patched, out)) return JournalContent::kDamaged;
        out.stopTime =
            out.startTime + static_cast<std::int64_t>(out.raws.size()) * out.measInterval / 1000;
    }
    return HasReading(out) ? JournalContent::kBlock : JournalContent::kEmpty;
}

std::string RecoveredFileName(std::int64_t startTime, int n) {
    std::tm tm{};
    char text[64] = "0000-00-00_00-00-00";
    if (LocalFields(startTime, tm)) {
        std::snprintf(text, sizeof(text), "%04d-%02d-%02d_%02d-%02d-%02d", tm.tm_year + 1900,
                      tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    }
    std::string name = text;
    if (n > 1) name += "_" + std::to_string(n);
    return name + ".csv";
}

std::string SaveRecoveredBlock(const std::string& recoveredFolder, const RealBlockData& data,
                               int& error) {
    errno = 0;
    if (!MakeJournalFolder(recoveredFolder)) {
        error = errno != 0 ? errno : EACCES;
        return {};
    }
    return WriteRecovered(recoveredFolder, data, error);
}

JournalRecovery RecoverJournals(const std::string& journalFolder,
                                const std::string& recoveredFolder) {
    JournalRecovery result;
    // What a writer or a recovery killed half way left in the two folders.
    (void)RemoveStaleTemporaries(journalFolder);
    (void)RemoveStaleTemporaries(recoveredFolder);
    auto failed = [&result](const std::string& journal, int error) {
        result.kept.push_back(journal);
        if (result.error == 0) result.error = error != 0 ? error : EIO;
    };
    for (const std::string& name : JournalFolderNames(journalFolder, kJournalSuffix)) {
        const std::string path = journalFolder + "/" + name;
        int fd = -1;
        errno = 0;
        const JournalOpen opened = OpenJournalForRecovery(path, &fd);
        if (opened == JournalOpen::kInUse || opened == JournalOpen::kGone ||
            opened == JournalOpen::kNotAFile)
            continue;
        if (opened == JournalOpen::kFailed) {
            failed(path, errno);
            continue;
        }
        std::string text;
        RealBlockData data;
        errno = 0;
        if (!ReadJournal(fd, text)) {
            failed(path, errno);
            CloseJournalFile(fd);
            continue;
        }
        switch (ReadJournalBlock(text, data)) {
            case JournalContent::kEmpty:
                (void)RemoveJournalFile(path);
                break;
            case JournalContent::kDamaged:
                result.kept.push_back(path);
                break;
            case JournalContent::kBlock: {
                int error = 0;
                errno = 0;
                if (!MakeJournalFolder(recoveredFolder)) {
                    failed(path, errno);
                    break;
                }
                const std::string file = WriteRecovered(recoveredFolder, data, error);
                if (file.empty()) {
                    failed(path, error);
                    break;
                }
                result.recovered.push_back(file);
                (void)RemoveJournalFile(path);
                break;
            }
        }
        CloseJournalFile(fd);
    }
    return result;
}
