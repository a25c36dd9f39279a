/*
 * Splits a byte stream into lines and turns their fields into setting indexes and local times.
 * CsvLineReader works on the unread bytes from pos_ to size_: for a file Fill loads them chunk by
 * chunk, for memory they are the whole text from the start. NextLine hands out a view into that
 * buffer where it can and otherwise assembles the line in line_. The date and time parsers share
 * ReadTokens and check ranges before asking for a calendar time.
 */
#include "app/files/csv_lines.h"

#include <cerrno>
#include <cstring>
#include <ctime>

#include "app/data/calendar_time.h"
#include "app/data/meas_tables.h"

namespace {

constexpr std::size_t kReadChunk = 1 << 16;

}  // namespace

CsvLineReader::CsvLineReader(std::FILE* file) : file_(file), storage_(kReadChunk) {
    data_ = storage_.data();
    line_.reserve(kCsvLinePiece);
}

// With eof_ set from the start, Fill never tries to read and simply reports the end once the bytes
// are used up.
CsvLineReader::CsvLineReader(std::string_view bytes)
    : data_(bytes.data()), size_(bytes.size()), eof_(true) {}

// Overwrites the buffer only when every byte in it is consumed, so views into it end here. A short
// read is not the end; only a read of 0 bytes is, and ferror then tells an error from the end of
// the file.
bool CsvLineReader::Fill() {
    if (pos_ < size_) return true;
    if (eof_ || file_ == nullptr) return false;
    errno = 0;
    size_ = std::fread(storage_.data(), 1, storage_.size(), file_);
    pos_ = 0;
    if (size_ == 0) {
        eof_ = true;
        if (std::ferror(file_)) {
            failed_ = true;
            readError_ = errno != 0 ? errno : EIO;
        }
        return false;
    }
    return true;
}

int CsvLineReader::Peek() {
    if (!Fill()) return -1;
    return static_cast<unsigned char>(data_[pos_]);
}

void CsvLineReader::ConsumeBreak(unsigned char c) {
    ++pos_;
    // Peek may load the next chunk, so a CR that ends one chunk and the LF that opens the next
    // still make one break. The line must already be in line_ by then.
    if (c == '\r' && Peek() == '\n') ++pos_;
}

bool CsvLineReader::Next(std::string_view& line) {
    if (!NextLine(line)) return false;
    ++lineNumber_;
    return true;
}

bool CsvLineReader::NextLine(std::string_view& line) {
    // Fast path: the whole line and the byte after its break are in the
    // buffer, so the line can be handed out where it lies.
    if (pos_ < size_) {
        const char* begin = data_ + pos_;
        const std::size_t avail = size_ - pos_;
        const std::size_t limit = avail < kCsvLinePiece ? avail : kCsvLinePiece;
        std::size_t n = 0;
        while (n < limit && !EndsLine(static_cast<unsigned char>(begin[n]))) ++n;
        // The byte after the break must be present to recognise CR LF without refilling. With
        // "12\r\n" in the buffer, n is 2 and avail 4, so pos_ moves by 3 and then 1 more; a final
        // "12\n" has avail 3 and takes the slow path.
        if (n < limit && n + 1 < avail) {
            const unsigned char c = static_cast<unsigned char>(begin[n]);
            pos_ += n + 1;
            if (c == '\r' && begin[n + 1] == '\n') ++pos_;
            line = std::string_view(begin, n);
            return true;
        }
    }
    line_.clear();
    for (;;) {
        if (!Fill()) {
            // A read error drops the part of the line gathered so far, whereas the end of the data
            // hands it out as the last line.
            if (failed_) return false;
            if (line_.empty()) return false;
            line = line_;
            return true;
        }
        // Copy the run of ordinary bytes up to the next line break or the
        // piece limit in one go.
        const char* begin = data_ + pos_;
        std::size_t avail = size_ - pos_;
        std::size_t room = kCsvLinePiece - line_.size();
        std::size_t n = 0;
        std::size_t limit = avail < room ? avail : room;
        while (n < limit && !EndsLine(static_cast<unsigned char>(begin[n]))) ++n;
        line_.append(begin, n);
        pos_ += n;
        if (n < limit) {
            ConsumeBreak(static_cast<unsigned char>(data_[pos_]));
            line = line_;
            return true;
        }
        // Otherwise the buffer merely ran out and the loop refills it. A full piece takes a
        // directly following break with it, so 511 characters and a break give one line, while 512
        // give a piece of 511 and a line of 1.
        if (line_.size() == kCsvLinePiece) {
            int c = Peek();
            if (failed_) return false;
            if (c >= 0 && EndsLine(static_cast<unsigned char>(c)))
                ConsumeBreak(static_cast<unsigned char>(c));
            line = line_;
            return true;
        }
    }
}

// Commas inside quotes split as well. For "a,b,c" and n = 1, start becomes 2 and end 3, which
// gives "b".
std::string_view CsvField(std::string_view line, int n) {
    if (n < 0) return {};
    std::size_t start = 0;
    for (int i = 0; i < n; ++i) {
        std::size_t comma = line.find(',', start);
        if (comma == std::string_view::npos) return {};
        start = comma + 1;
    }
    std::size_t end = line.find(',', start);
    if (end == std::string_view::npos) end = line.size();
    return line.substr(start, end - start);
}

int CsvUnitSetting(std::string_view field) {
    // Four characters cover the opening quote and the code; the closing quote is not checked. If
    // settings share a code, the lowest index wins.
    if (field.size() < 4) return -1;
    std::string_view code = field.substr(1, 3);
    for (int s = 0; s < kSettingCount; ++s) {
        if (code == kUnitCodes[kMeasSettings[s].unitIndex]) return s;
    }
    return -1;
}

namespace {

// Splits text into tokens at any of the delimiters, runs of delimiters
// counting as one, and reads up to `count` of them with CsvInt.
template <typename IsDelim>
int ReadTokens(std::string_view text, IsDelim is_delim, std::int32_t* out, int count) {
    // Entries without a token keep the caller's value, which is why both callers start from zeros.
    // Empty tokens vanish: "10::30" split at ':' gives 10 and 30, not 10, 0 and 30.
    int found = 0;
    std::size_t i = 0;
    while (i < text.size() && found < count) {
        while (i < text.size() && is_delim(static_cast<unsigned char>(text[i]))) ++i;
        std::size_t start = i;
        while (i < text.size() && !is_delim(static_cast<unsigned char>(text[i]))) ++i;
        if (i > start) out[found++] = CsvInt(text.substr(start, i - start));
    }
    return found;
}

bool IsLeapYear(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// m must be 1 to 12, as it indexes the table; the caller checks the month first.
int DaysInMonth(int y, int m) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return (m == 2 && IsLeapYear(y)) ? 29 : kDays[m - 1];
}

bool ValidTimeOfDay(std::int32_t h, std::int32_t mi, std::int32_t s) {
    return h >= 0 && h <= 23 && mi >= 0 && mi <= 59 && s >= 0 && s <= 59;
}

}  // namespace

std::optional<CsvDateTime> ParseCsvDateTime(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && static_cast<unsigned char>(text[i]) <= 32) ++i;
    text.remove_prefix(i);
    // "2/29/2024 8:05" gives 2, 29, 2024, 8, 5, 0 and passes as a leap day. Quotes must be removed
    // beforehand: a token "2 with its leading quote reads as -8 and fails as a month.
    std::int32_t v[6] = {0, 0, 0, 0, 0, 0};
    ReadTokens(
        text, [](unsigned char c) { return c <= 32 || c == ':' || c == '/'; }, v, 6);
    const std::int32_t month = v[0], day = v[1], year = v[2];
    if (year < 1970 || year > 3000 || month < 1 || month > 12) return std::nullopt;
    if (day < 1 || day > DaysInMonth(year, month)) return std::nullopt;
    if (!ValidTimeOfDay(v[3], v[4], v[5])) return std::nullopt;
    auto time = LocalCalendarTime(year, month, day, v[3], v[4], v[5]);
    // Built from the date itself, because subtracting the time of day from time would miss
    // midnight on a day when the clocks change.
    auto midnight = LocalCalendarTime(year, month, day, 0, 0, 0);
    if (!time || !midnight || *time < 0) return std::nullopt;
    return CsvDateTime{*time, *midnight};
}

// Only the local date of day counts, so a time that belongs after midnight still lands on that
// same date. Spaces do not split here: " 8:05:00" reads its hour as -2 and is refused.
std::optional<std::int64_t> ParseCsvTime(std::string_view text, std::int64_t day) {
    std::int32_t v[3] = {0, 0, 0};
    ReadTokens(
        text, [](unsigned char c) { return c == ':'; }, v, 3);
    if (!ValidTimeOfDay(v[0], v[1], v[2])) return std::nullopt;
    std::tm tm{};
    if (!LocalFields(day, tm)) return std::nullopt;
    auto result = LocalCalendarTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, v[0], v[1], v[2]);
    if (!result || *result <= 0) return std::nullopt;
    return result;
}
