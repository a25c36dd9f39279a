// Reading CSV data files: line splitting, fields, integers, dates and times.
//
// The readers are forgiving about everything the writer never produces and
// strict only about the fields they need. These helpers are the building
// blocks; they never throw and never read outside the text they are given.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The longest line piece the readers look at; a longer line is read in
// pieces of this many characters, each piece counting as a line of its own.
inline constexpr std::size_t kCsvLinePiece = 511;

// Splits a byte stream into lines. CR, LF and CR LF end a line, and so does
// a byte 0 or a byte of 128 and above (it is consumed like a line break).
// Nothing after the last line break means no further line; an unterminated
// last line is still a line. A line of exactly kCsvLinePiece characters
// followed by its line break is one line, not a piece and an empty line.
class CsvLineReader {
public:
    // Reads from an open file (from its current position).
    explicit CsvLineReader(std::FILE* file);
    // Reads from memory; the bytes must outlive the reader.
    explicit CsvLineReader(std::string_view bytes);

    CsvLineReader(const CsvLineReader&) = delete;
    CsvLineReader& operator=(const CsvLineReader&) = delete;

    // The next line without its line break. Returns false at the end of the
    // data or on a read error; the view is valid until the next call.
    bool Next(std::string_view& line);

    // True when reading the file failed (as opposed to reaching its end).
    bool Failed() const { return failed_; }

    // The number, from 1, of the line Next handed out last (0 before the
    // first); each piece of an overlong line counts as a line, as the
    // readers count them.
    int LineNumber() const { return lineNumber_; }
    // The errno of the failed read (EIO when it gave none), 0 before one.
    int ReadError() const { return readError_; }

private:
    bool NextLine(std::string_view& line);
    bool Fill();
    int Peek();
    static bool EndsLine(unsigned char c) {
        return c >= 128 || (c <= '\r' && (c == '\r' || c == '\n' || c == 0));
    }
    void ConsumeBreak(unsigned char c);

    std::FILE* file_ = nullptr;
    std::vector<char> storage_;
    const char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t pos_ = 0;
    bool eof_ = false;
    bool failed_ = false;
    int lineNumber_ = 0;
    int readError_ = 0;
    std::string line_;
};

// The text of field n (from 0) of a line: between the n-th comma (or the
// start of the line) and the next comma (or the end). Quotes belong to the
// text. A field beyond the last one is empty.
std::string_view CsvField(std::string_view line, int n);

// Reads the digits of a field from left to right. ',', '-' and '.' are
// skipped; any other character counts as a digit of value -1, so such a
// field gives a meaningless number. Empty text gives 0. Arithmetic wraps at
// 32 bits rather than overflowing.
inline std::int32_t CsvInt(std::string_view text) {
    std::uint32_t value = 0;
    for (char ch : text) {
        if (ch == ',' || ch == '-' || ch == '.') continue;
        const std::uint32_t digit = (ch >= '0' && ch <= '9') ? static_cast<std::uint32_t>(ch - '0')
                                                             : static_cast<std::uint32_t>(-1);
        value = value * 10u + digit;
    }
    return static_cast<std::int32_t>(value);
}

// The setting index named by a unit field: the three characters inside the
// quotes (positions 1 to 3) looked up by their code. -1 when none matches.
int CsvUnitSetting(std::string_view field);

// A date-time read back from a file.
struct CsvDateTime {
    std::int64_t time = 0;  // calendar time of the local date and time
    std::int64_t day = 0;   // calendar time of the same local date at 00:00:00
};

// Reads "month/day/year hour:minute:second" in local time. Leading spaces
// and control characters are skipped; the rest splits into tokens at spaces,
// control characters, ':' and '/', each read with CsvInt; missing tokens
// count as 0 and tokens past the sixth are ignored. Returns nothing when the
// tokens form no real local date and time (a month, day, hour, minute or
// second out of range, a year before 1970 or after 3000, or a time before
// the epoch); a time of 0 counts as a missing date at the callers.
std::optional<CsvDateTime> ParseCsvDateTime(std::string_view text);

// Reads "hour:minute:second" (split at ':' only) and gives the calendar time
// of that time of day on the local date of `day`. Returns nothing when the
// tokens are no valid time of day or the result is not after the epoch.
std::optional<std::int64_t> ParseCsvTime(std::string_view text, std::int64_t day);
