/*
 * Parses the three kinds of CSV text back into block or image data and, once a whole file has been
 * accepted, puts the result into the store. The public readers call a Restore function, which
 * wraps the file in a CsvLineReader and runs the matching Parse function on local scratch data.
 * HeaderMatches takes the first line; the following lines are split into fields and checked in
 * order. A failure goes through Reject, which fills the optional CsvRejection and returns false,
 * so the Restore function leaves before it reaches the store.
 */
#include "app/files/csv_reader.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "app/data/meas_value.h"
#include "app/data/real_store.h"
#include "app/data/store_lock.h"

namespace {

// Notes where and why the file is rejected; false, for the return.
bool Reject(CsvRejection* why, int line, std::string what) {
    if (why != nullptr) {
        why->line = line;
        why->what = std::move(what);
    }
    return false;
}

// A read that failed, at the line it was to give.
bool RejectUnread(const CsvLineReader& lines, CsvRejection* why) {
    return Reject(
        why, lines.LineNumber() + 1,
        std::string("the file could not be read (") + std::strerror(lines.ReadError()) + ")");
}

// Consumes the first line and compares it with the header minus its last character, so header must
// not be empty. Next returns false both at the end of the file and on a read error; Failed tells
// them apart.
bool HeaderMatches(CsvLineReader& lines, std::string_view header, const char* kindName,
                   CsvRejection* why) {
    std::string_view line;
    if (!lines.Next(line)) {
        if (lines.Failed()) return RejectUnread(lines, why);
        return Reject(why, 1, std::string("the file is empty, not ") + kindName);
    }
    // The closing quote is not required; anything may follow.
    std::string_view prefix = header.substr(0, header.size() - 1);
    if (line.substr(0, prefix.size()) == prefix) return true;
    return Reject(why, 1, std::string("the header is not that of ") + kindName);
}

// The next line, or an empty one past the end; false only on a read error.
// number is the line's number (past the end, the one it would have).
bool NextOrEmpty(CsvLineReader& lines, std::string_view& line, int& number) {
    const bool got = lines.Next(line);
    number = got ? lines.LineNumber() : lines.LineNumber() + 1;
    if (got) return true;
    line = {};
    return !lines.Failed();
}

constexpr char kRealBlockName[] = "a USB Mode data file";
constexpr char kStdMemName[] = "a Standard memory file";
constexpr char kAveMemName[] = "an Average memory file";
constexpr char kNoUnit[] = "the unit is none of the known unit codes";
constexpr char kNoStart[] = "the start date is missing or no real date";
constexpr char kNoStop[] = "the stop date is missing or no real date";

// A kind 1 record line in one pass: CsvInt of field 0 and the figure of
// field 1 read as Parse reads it (an empty text is 0, a leading '-' is over
// range, otherwise digits with an optional point, everything else skipped,
// a figure too large for the display integer over range).
float ParseRecordLine(std::string_view line, int setting, std::int32_t& number) {
    const char* p = line.data();
    const std::size_t size = line.size();
    std::size_t i = 0;
    // Unsigned arithmetic lets long or odd input wrap instead of overflowing a signed integer. '-'
    // and '.' are skipped, so "-5" gives 5, and another non-digit counts as -1 in its place: "1x"
    // gives 1 * 10 - 1 = 9.
    std::uint32_t n = 0;
    for (; i < size && p[i] != ','; ++i) {
        const char ch = p[i];
        if (ch == '-' || ch == '.') continue;
        n = n * 10u + ((ch >= '0' && ch <= '9') ? static_cast<std::uint32_t>(ch - '0')
                                                : static_cast<std::uint32_t>(-1));
    }
    number = static_cast<std::int32_t>(n);
    CMeasValue value;
    // Steps over the comma. In a line without one, i was already at size and is now beyond it, so
    // the next test has to be >= and not ==.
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
    // The digits form one integer and those after the point are counted: "12.34" gives figure 1234
    // and decimals 2.
    for (; i < size && p[i] != ','; ++i) {
        const char ch = p[i];
        if (ch == '.') {
            point = true;
        } else if (ch >= '0' && ch <= '9') {
            figure = figure * 10 + (ch - '0');
            // Testing after every digit keeps the 64-bit figure far from overflow and makes the
            // cast to int below exact. 2147483647 still passes, 2147483648 is over range.
            if (figure > INT32_MAX) {
                value.FromDisplay(CMeasValue::kOverRange, 0, setting);
                return value.Raw();
            }
            if (point) ++decimals;
        }
    }
    value.FromDisplay(static_cast<int>(figure), decimals, setting);
    return value.Raw();
}

// A figure field read in the setting.
CMeasValue ParseFigure(std::string_view field, int setting) {
    char text[kCsvLinePiece + 1];
    // Parse gets a terminated copy, because a field is a view with no end mark of its own. A field
    // longer than kCsvLinePiece is cut to fit the buffer, and the n > 0 test keeps the possibly
    // null pointer of an empty view away from memcpy.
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
    // A time of 0 stands for no date here, so a field that converts to exactly 0 is refused like
    // an unreadable one.
    if (!date || date->time == 0) return std::nullopt;
    return date;
}

// The running summary of the Standard block being read.
struct BlockSummary {
    int records = 0;
    CMeasValue last, max, min;
    double sum = 0.0;

    void Add(const CMeasValue& figure) {
        sum += static_cast<double>(figure.Raw());
        // The first figure sets all three, since the defaults are no readings to compare with.
        // After that an over-range figure still becomes last and enters the sum, but max and min
        // pass over it.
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
        m.ave = records > 0 ? static_cast<float>(sum / records) : 0.0f;
        return m.last >= 0.0f && m.max >= 0.0f && m.min >= 0.0f && m.ave >= 0.0f;
    }
};

}  // namespace

std::string DescribeRejection(const CsvRejection& rejection) {
    return "line " + std::to_string(rejection.line) + ": " + rejection.what;
}

bool ParseRealBlockCsv(CsvLineReader& lines, RealBlockData& out, CsvRejection* why) {
    if (!HeaderMatches(lines, kRealBlockHeader, kRealBlockName, why)) return false;
    std::string_view line;
    int at = 0;
    if (!NextOrEmpty(lines, line, at)) return RejectUnread(lines, why);
    const int setting = CsvUnitSetting(CsvField(line, 2));
    if (setting < 0) return Reject(why, at, kNoUnit);
    auto start = ParseDate(CsvField(line, 0));
    if (!start) return Reject(why, at, kNoStart);
    auto stop = ParseDate(CsvField(line, 1));
    if (!stop) return Reject(why, at, kNoStop);
    const int interval = CsvInt(CsvField(line, 3));
    if (interval <= 0) return Reject(why, at, "the measurement interval is not above 0");

    // The head is stored after all its fields have passed, so a rejection up to here leaves out as
    // the caller gave it. Clearing raws keeps its capacity, which RestoreRealBlock may have
    // reserved.
    out.setting = setting;
    out.startTime = start->time;
    out.stopTime = stop->time;
    out.measInterval = interval;
    out.displayInterval = std::max(interval, kMinDisplayIntervalMs);
    out.raws.clear();

    // The empty line and the record header.
    for (int i = 0; i < 2; ++i) {
        // The content of these two lines is not checked. A file that ends here is accepted as a
        // block without records.
        if (!lines.Next(line)) return lines.Failed() ? RejectUnread(lines, why) : true;
    }
    std::int64_t previous = 0;
    std::int64_t allGaps = 0;
    while (lines.Next(line)) {
        std::int32_t parsedNumber = 0;
        const float raw = ParseRecordLine(line, setting, parsedNumber);
        const std::int64_t number = parsedNumber;
        // Numbers 1, 2, 5 give 5 - 2 - 1 = 2 gap records before the third reading, and a first
        // number of 3 gives two at the start because previous begins at 0. A repeated or smaller
        // number adds no gap, and counting goes on from it.
        const std::int64_t gaps = number > previous + 1 ? number - previous - 1 : 0;
        if (gaps > 0) {
            allGaps += gaps;
            // Checked before the insert, so one huge record number cannot make the list claim
            // memory for its gap. The total runs over the whole file.
            if (allGaps > kMaxRestoredGaps)
                return Reject(why, lines.LineNumber(),
                              "the record numbers leave out more than " +
                                  std::to_string(kMaxRestoredGaps) + " records in all");
            out.raws.insert(out.raws.end(), static_cast<std::size_t>(gaps), -1.0f);
        }
        if (static_cast<std::int64_t>(out.raws.size()) >= kMaxRestoredRecords)
            return Reject(why, lines.LineNumber(),
                          "more than " + std::to_string(kMaxRestoredRecords) + " records");
        out.raws.push_back(raw);
        previous = number;
    }
    return lines.Failed() ? RejectUnread(lines, why) : true;
}

// Field 0 just shows that a block begins; its value is not read, and blocks are placed in file
// order. The line that begins a block also carries its first record, so it falls through to the
// record part. The block's summary is not in the file but is built from the records and stored
// once the block is over.
bool ParseStdMemCsv(CsvLineReader& lines, StdMemImage& out, CsvRejection* why) {
    out = StdMemImage{};
    if (!HeaderMatches(lines, kStdMemHeader, kStdMemName, why)) return false;
    int current = -1;
    int blockLine = 0;  // where the current block begins
    BlockSummary summary;
    std::int64_t day = 0;
    std::string_view line;
    constexpr char kNegative[] = "a figure of the block beginning here is negative";
    while (lines.Next(line)) {
        const int at = lines.LineNumber();
        if (!CsvField(line, 0).empty()) {
            // A new block line closes the block before it, whose summary must be stored before
            // current moves on. A refusal names blockLine, because the average is known only after
            // the block's last record.
            if (current >= 0 && !summary.Store(out[static_cast<std::size_t>(current)].summary))
                return Reject(why, blockLine, kNegative);
            if (++current >= kStdBlocks)
                return Reject(why, at, "more than " + std::to_string(kStdBlocks) + " blocks");
            MemSummary& m = out[static_cast<std::size_t>(current)].summary;
            auto start = ParseDate(CsvField(line, 1));
            if (!start) return Reject(why, at, kNoStart);
            auto stop = ParseDate(CsvField(line, 2));
            if (!stop) return Reject(why, at, kNoStop);
            const int setting = CsvUnitSetting(CsvField(line, 3));
            if (setting < 0) return Reject(why, at, kNoUnit);
            m.startTime = start->time;
            m.stopTime = stop->time;
            m.setting = setting;
            day = start->day;
            blockLine = at;
            // Without a fresh summary the previous block's figures would run into this one, and
            // the record count, which is also the index of the next record, would not restart at
            // 0.
            summary = BlockSummary{};
        }
        if (current < 0) return Reject(why, at, "a record comes before the first block");
        if (summary.records >= kStdRecordsPerBlock)
            return Reject(
                why, at,
                "more than " + std::to_string(kStdRecordsPerBlock) + " records in the block");
        StdMemBlock& block = out[static_cast<std::size_t>(current)];
        const CMeasValue figure = ParseFigure(CsvField(line, 5), block.summary.setting);
        auto time = ParseCsvTime(CsvField(line, 6), day);
        if (!time) return Reject(why, at, "the time of day is no real time");
        StdMemRecord& record = block.records[summary.records];
        record.raw = figure.Raw();
        record.time = *time;
        summary.Add(figure);
    }
    if (lines.Failed()) return RejectUnread(lines, why);
    if (current >= 0 && !summary.Store(out[static_cast<std::size_t>(current)].summary))
        return Reject(why, blockLine, kNegative);
    return true;
}

// One line is one whole summary: field 0 is not read, 1 and 2 are the dates, 3 to 6 the figures
// and 7 the unit. The unit is looked up first because the figures are read in its setting.
bool ParseAveMemCsv(CsvLineReader& lines, AveMemImage& out, CsvRejection* why) {
    out = AveMemImage{};
    if (!HeaderMatches(lines, kAveMemHeader, kAveMemName, why)) return false;
    int count = 0;
    std::string_view line;
    while (lines.Next(line)) {
        const int at = lines.LineNumber();
        if (count >= kAveRecords)
            return Reject(why, at, "more than " + std::to_string(kAveRecords) + " records");
        MemSummary& m = out[static_cast<std::size_t>(count)];
        const int setting = CsvUnitSetting(CsvField(line, 7));
        if (setting < 0) return Reject(why, at, kNoUnit);
        auto start = ParseDate(CsvField(line, 1));
        if (!start) return Reject(why, at, kNoStart);
        auto stop = ParseDate(CsvField(line, 2));
        if (!stop) return Reject(why, at, kNoStop);
        m.setting = setting;
        m.startTime = start->time;
        m.stopTime = stop->time;
        float* figures[4] = {&m.last, &m.max, &m.min, &m.ave};
        for (int i = 0; i < 4; ++i) {
            *figures[i] = ParseFigure(CsvField(line, 3 + i), setting).Raw();
            if (*figures[i] < 0.0f) return Reject(why, at, "a summary figure is negative");
        }
        ++count;
    }
    return lines.Failed() ? RejectUnread(lines, why) : true;
}

namespace {

int RestoreRealBlock(std::FILE* file, CsvRejection* why) {
    CsvLineReader lines(file);
    RealBlockData data;
    // A record line takes at least four bytes ("n,f" and its break); room for
    // that many records (up to a sensible bound) saves growing the list step
    // by step.
    constexpr std::int64_t kMostReserved = 16'000'000;
    struct stat st {};
    // A regular file of 4000 bytes reserves room for 1000 records. With a pipe or a failed fstat
    // nothing is reserved, and the list grows as it fills.
    if (fstat(fileno(file), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        const auto hint = std::min<std::int64_t>(st.st_size / 4, kMostReserved);
        data.raws.reserve(static_cast<std::size_t>(hint));
    }
    if (!ParseRealBlockCsv(lines, data, why)) return 0;
    // Taken after parsing, so the store is not locked during file reads, and held to the end, so
    // no other holder of the lock sees the block before its records and published count are in
    // place.
    StoreLock lock;
    const int block = AddBlock(data.setting, data.measInterval, data.displayInterval, 1,
                               data.startTime, data.stopTime);
    AppendRecords(block, data.raws.data(), static_cast<int>(data.raws.size()));
    SetPublishedCount(block, RecordCount(block));
    return 1;
}

int RestoreStdMem(std::FILE* file, CsvRejection* why) {
    CsvLineReader lines(file);
    auto scratch = std::make_unique<StdMemImage>();
    if (!ParseStdMemCsv(lines, *scratch, why)) return 0;
    ReplaceStdImage(*scratch);
    return 1;
}

int RestoreAveMem(std::FILE* file, CsvRejection* why) {
    CsvLineReader lines(file);
    AveMemImage scratch;
    if (!ParseAveMemCsv(lines, scratch, why)) return 0;
    ReplaceAveImage(scratch);
    return 1;
}

}  // namespace

int ReadRealBlockCsv(std::FILE* file) {
    return RestoreRealBlock(file, nullptr);
}

int ReadStdMemCsv(std::FILE* file) {
    return RestoreStdMem(file, nullptr);
}

int ReadAveMemCsv(std::FILE* file) {
    return RestoreAveMem(file, nullptr);
}

int ReadDataSetCsv(std::FILE* file, int kind, CsvRejection* why) {
    switch (kind) {
        case kCsvRealBlock:
            return RestoreRealBlock(file, why);
        case kCsvStdMem:
            return RestoreStdMem(file, why);
        case kCsvAveMem:
            return RestoreAveMem(file, why);
        default:
            Reject(why, 0, "no data set of this kind is read");
            return 0;
    }
}
