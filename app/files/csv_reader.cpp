/*
 * Turns the three CSV layouts back into data and puts them into the stores. Each function that
 * takes an open file wraps it in a line reader, has the matching parser fill local data, and hands
 * that to the store only after the parser has accepted everything. The parsers check the header,
 * then pick fields by position and stop at the first one they cannot use. The end of the data and
 * a read error both end the line loop, so Failed must be asked afterwards to tell them apart.
 */
#include "app/files/csv_reader.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "app/data/meas_value.h"
#include "app/data/real_store.h"
#include "app/data/store_lock.h"

namespace {

bool HeaderMatches(CsvLineReader& lines, std::string_view header) {
    std::string_view line;
    if (!lines.Next(line)) return false;
    // The closing quote is not required; anything may follow.
    std::string_view prefix = header.substr(0, header.size() - 1);
    // substr shortens to what the line has, so a line shorter than the header compares unequal.
    return line.substr(0, prefix.size()) == prefix;
}

// The next line, or an empty one past the end; false only on a read error.
bool NextOrEmpty(CsvLineReader& lines, std::string_view& line) {
    if (lines.Next(line)) return true;
    line = {};
    return !lines.Failed();
}

// A kind 1 record line in one pass: CsvInt of field 0 and the figure of
// field 1 read as Parse reads it (an empty text is 0, a leading '-' is over
// range, otherwise digits with an optional point, everything else skipped,
// a figure too large for the display integer over range).
float ParseRecordLine(std::string_view line, int setting, std::int32_t& number) {
    const char* p = line.data();
    const std::size_t size = line.size();
    std::size_t i = 0;
    std::uint32_t n = 0;
    // Accumulates as unsigned so that a long number wraps instead of overflowing, with the same
    // result as CsvInt.
    for (; i < size && p[i] != ','; ++i) {
        const char ch = p[i];
        if (ch == '-' || ch == '.') continue;
        n = n * 10u + ((ch >= '0' && ch <= '9') ? static_cast<std::uint32_t>(ch - '0')
                                                : static_cast<std::uint32_t>(-1));
    }
    number = static_cast<std::int32_t>(n);
    CMeasValue value;
    // Steps over the comma. Without a comma i was equal to size and is now one past it, which is
    // why the next test uses >=.
    ++i;
    if (i >= size || p[i] == ',') {
        value.FromDisplay(0, 0, setting);
        return value.Raw();
    }
    if (p[i] == '-') {
        value.FromDisplay(CMeasValue::kOverRange, 0, setting);
        return value.Raw();
    }
    std::int64_t figure = 0;
    int decimals = 0;
    bool point = false;
    for (; i < size && p[i] != ','; ++i) {
        const char ch = p[i];
        if (ch == '.') {
            point = true;
        } else if (ch >= '0' && ch <= '9') {
            figure = figure * 10 + (ch - '0');
            // Checked after each digit, so figure is at most INT32_MAX before the next
            // multiplication; the 64-bit value cannot overflow and the final cast to int keeps it
            // intact.
            if (figure > INT32_MAX) {
                value.FromDisplay(CMeasValue::kOverRange, 0, setting);
                return value.Raw();
            }
            // Counts digits after the point: "12.50" ends as figure 1250 with 2 decimals. A second
            // point changes nothing.
            if (point) ++decimals;
        }
    }
    value.FromDisplay(static_cast<int>(figure), decimals, setting);
    return value.Raw();
}

// A figure field read in the setting.
CMeasValue ParseFigure(std::string_view field, int setting) {
    // The field is a view without a terminator, so it is copied and terminated for Parse. The size
    // check before the copy matters because a missing field is a view with a null pointer.
    char text[kCsvLinePiece + 1];
    std::size_t n = std::min(field.size(), kCsvLinePiece);
    if (n > 0) std::memcpy(text, field.data(), n);
    text[n] = '\0';
    CMeasValue value;
    value.Parse(text, setting);
    return value;
}

// A start or stop field; nothing for a missing or unreal date.
std::optional<CsvDateTime> ParseDate(std::string_view field) {
    auto date = ParseCsvDateTime(field);
    if (!date || date->time == 0) return std::nullopt;
    return date;
}

// The running summary of the Standard block being read.
struct BlockSummary {
    int records = 0;
    CMeasValue last, max, min;
    double sum = 0.0;

    // The first figure seeds last, max and min, whatever it is. Later an over-range figure moves
    // last but leaves max and min alone, while its raw value still enters the sum.
    void Add(const CMeasValue& figure) {
        sum += static_cast<double>(figure.Raw());
        if (records == 0) {
            last = max = min = figure;
        } else {
            last = figure;
            if (!figure.IsOverRange()) {
                if (CMeasValue::Less(max, figure)) max = figure;
                if (CMeasValue::Greater(min, figure)) min = figure;
            }
        }
        ++records;
    }
    // Writes the summary figures; false when one is negative.
    bool Store(MemSummary& m) const {
        m.last = last.Raw();
        m.max = max.Raw();
        m.min = min.Raw();
        // Raw figures 1, 2 and 6 give 9 / 3 = 3. The test for records keeps an empty summary from
        // dividing by zero.
        m.ave = records > 0 ? static_cast<float>(sum / records) : 0.0f;
        return m.last >= 0.0f && m.max >= 0.0f && m.min >= 0.0f && m.ave >= 0.0f;
    }
};

}  // namespace

bool ParseRealBlockCsv(CsvLineReader& lines, RealBlockData& out) {
    if (!HeaderMatches(lines, kRealBlockHeader)) return false;
    std::string_view line;
    // A file that ends after the header yields an empty line here, which then fails the unit
    // lookup.
    if (!NextOrEmpty(lines, line)) return false;
    const int setting = CsvUnitSetting(CsvField(line, 2));
    if (setting < 0) return false;
    auto start = ParseDate(CsvField(line, 0));
    auto stop = ParseDate(CsvField(line, 1));
    if (!start || !stop) return false;
    const int interval = CsvInt(CsvField(line, 3));
    // An empty or missing field reads as 0, so it is rejected here too.
    if (interval <= 0) return false;

    out.setting = setting;
    out.startTime = start->time;
    out.stopTime = stop->time;
    out.measInterval = interval;
    // The file holds only the measuring interval; the display interval is derived from it and
    // never falls below the minimum.
    out.displayInterval = std::max(interval, kMinDisplayIntervalMs);
    out.raws.clear();

    // The empty line and the record header.
    for (int i = 0; i < 2; ++i) {
        // The text of these two lines is not checked. A file that ends here is accepted as a block
        // without records.
        if (!lines.Next(line)) return !lines.Failed();
    }
    std::int64_t previous = 0;
    std::int64_t allGaps = 0;
    while (lines.Next(line)) {
        std::int32_t parsedNumber = 0;
        const float raw = ParseRecordLine(line, setting, parsedNumber);
        const std::int64_t number = parsedNumber;
        // Record numbers stand for positions, and skipped numbers become entries of -1. With
        // numbers 1, 2, 5 the last one finds previous at 2 and adds 2 gaps, so its figure lands at
        // index 4. A repeated or smaller number adds no gap and is simply appended. The 64-bit
        // types keep previous + 1 from overflowing.
        const std::int64_t gaps = number > previous + 1 ? number - previous - 1 : 0;
        if (gaps > 0) {
            allGaps += gaps;
            // Tested before the insertion, so a huge record number cannot cause a huge allocation.
            if (allGaps > kMaxRestoredGaps) return false;
            out.raws.insert(out.raws.end(), static_cast<std::size_t>(gaps), -1.0f);
        }
        if (static_cast<std::int64_t>(out.raws.size()) >= kMaxRestoredRecords) return false;
        out.raws.push_back(raw);
        previous = number;
    }
    return !lines.Failed();
}

bool ParseStdMemCsv(CsvLineReader& lines, StdMemImage& out) {
    // Clears the caller's image, so blocks that the file does not mention stay empty.
    out = StdMemImage{};
    if (!HeaderMatches(lines, kStdMemHeader)) return false;
    int current = -1;
    BlockSummary summary;
    std::int64_t day = 0;
    std::string_view line;
    while (lines.Next(line)) {
        // A filled first field opens a new block. The same line also carries the block's first
        // record, so the code goes on below instead of moving to the next line. The summary of the
        // previous block is complete at this point and must be stored before it is reset.
        if (!CsvField(line, 0).empty()) {
            if (current >= 0 && !summary.Store(out[static_cast<std::size_t>(current)].summary))
                return false;
            if (++current >= kStdBlocks) return false;
            MemSummary& m = out[static_cast<std::size_t>(current)].summary;
            auto start = ParseDate(CsvField(line, 1));
            auto stop = ParseDate(CsvField(line, 2));
            if (!start || !stop) return false;
            const int setting = CsvUnitSetting(CsvField(line, 3));
            if (setting < 0) return false;
            m.startTime = start->time;
            m.stopTime = stop->time;
            m.setting = setting;
            // Record lines hold only a time of day; the date comes from the block's start.
            day = start->day;
            summary = BlockSummary{};
        }
        if (current < 0) return false;  // a record before any block
        // Must come before the record is indexed, as records is the next free position.
        if (summary.records >= kStdRecordsPerBlock) return false;
        StdMemBlock& block = out[static_cast<std::size_t>(current)];
        const CMeasValue figure = ParseFigure(CsvField(line, 5), block.summary.setting);
        auto time = ParseCsvTime(CsvField(line, 6), day);
        if (!time) return false;
        StdMemRecord& record = block.records[summary.records];
        record.raw = figure.Raw();
        record.time = *time;
        summary.Add(figure);
    }
    // After a read error the last block may be cut short, so this comes before its summary is
    // stored.
    if (lines.Failed()) return false;
    // No further block line follows the last block, so its summary is stored here.
    if (current >= 0 && !summary.Store(out[static_cast<std::size_t>(current)].summary))
        return false;
    return true;
}

bool ParseAveMemCsv(CsvLineReader& lines, AveMemImage& out) {
    out = AveMemImage{};
    if (!HeaderMatches(lines, kAveMemHeader)) return false;
    int count = 0;
    std::string_view line;
    while (lines.Next(line)) {
        if (count >= kAveRecords) return false;
        MemSummary& m = out[static_cast<std::size_t>(count)];
        // The unit is the last column but is read first, because the figures in fields 3 to 6 are
        // parsed in its setting.
        const int setting = CsvUnitSetting(CsvField(line, 7));
        if (setting < 0) return false;
        auto start = ParseDate(CsvField(line, 1));
        auto stop = ParseDate(CsvField(line, 2));
        if (!start || !stop) return false;
        m.setting = setting;
        m.startTime = start->time;
        m.stopTime = stop->time;
        // The order of the columns in the file, which WriteAveMemCsv follows as well.
        float* figures[4] = {&m.last, &m.max, &m.min, &m.ave};
        for (int i = 0; i < 4; ++i) {
            *figures[i] = ParseFigure(CsvField(line, 3 + i), setting).Raw();
            if (*figures[i] < 0.0f) return false;
        }
        ++count;
    }
    return !lines.Failed();
}

int ReadRealBlockCsv(std::FILE* file) {
    CsvLineReader lines(file);
    RealBlockData data;
    // A record line takes at least four bytes ("n,f" and its break); room for
    // that many records (up to a sensible bound) saves growing the list step
    // by step.
    constexpr std::int64_t kMostReserved = 16'000'000;
    struct stat st {};
    // Only a regular file has a size worth using; for a pipe the list just grows. A file of 4000
    // bytes reserves 1000 records. Gap records are not part of this estimate.
    if (fstat(fileno(file), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        const auto hint = std::min<std::int64_t>(st.st_size / 4, kMostReserved);
        data.raws.reserve(static_cast<std::size_t>(hint));
    }
    if (!ParseRealBlockCsv(lines, data)) return 0;
    // Held until the function returns, so nobody else holding the lock sees the block before its
    // records and published count are in place.
    StoreLock lock;
    const int block = AddBlock(data.setting, data.measInterval, data.displayInterval, 1,
                               data.startTime, data.stopTime);
    AppendRecords(block, data.raws.data(), static_cast<int>(data.raws.size()));
    SetPublishedCount(block, RecordCount(block));
    return 1;
}

int ReadStdMemCsv(std::FILE* file) {
    CsvLineReader lines(file);
    auto scratch = std::make_unique<StdMemImage>();
    if (!ParseStdMemCsv(lines, *scratch)) return 0;
    ReplaceStdImage(*scratch);
    return 1;
}

int ReadAveMemCsv(std::FILE* file) {
    CsvLineReader lines(file);
    AveMemImage scratch;
    if (!ParseAveMemCsv(lines, scratch)) return 0;
    ReplaceAveImage(scratch);
    return 1;
}

int ReadDataSetCsv(std::FILE* file, int kind) {
    switch (kind) {
        case kCsvRealBlock:
            return ReadRealBlockCsv(file);
        case kCsvStdMem:
            return ReadStdMemCsv(file);
        case kCsvAveMem:
            return ReadAveMemCsv(file);
        default:
            return 0;
    }
}
