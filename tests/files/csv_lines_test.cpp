// Line splitting, fields, integers, unit codes, dates and times of the CSV
// readers.
#include "app/files/csv_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/files/csv_writer.h"
#include "tests/files/csv_test_util.h"

namespace {

// Runs the reader over bytes in memory. The reader works on a view, so the bytes must outlive it,
// and each line is copied into a string before Next is called again.
std::vector<std::string> SplitLines(const std::string& bytes) {
    CsvLineReader reader{std::string_view(bytes)};
    std::vector<std::string> lines;
    std::string_view line;
    while (reader.Next(line)) lines.emplace_back(line);
    return lines;
}

// One input and the lines expected from it. The name becomes part of the test's name, so it must
// be unique and made of letters, digits and underscores. The bytes are a std::string because they
// may contain NUL.
struct LineCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
};

class LineSplitTest : public testing::TestWithParam<LineCase> {};

TEST_P(LineSplitTest, SplitsAsTheReadersExpect) {
    const LineCase& c = GetParam();
    EXPECT_EQ(SplitLines(c.bytes), c.lines);
    // The file-based reader gives the same lines.
    std::FILE* f = std::tmpfile();
    // The length is passed explicitly, so NUL bytes reach the file as well.
    std::fwrite(c.bytes.data(), 1, c.bytes.size(), f);
    std::rewind(f);
    CsvLineReader reader(f);
    std::vector<std::string> fromFile;
    std::string_view line;
    while (reader.Next(line)) fromFile.emplace_back(line);
    EXPECT_FALSE(reader.Failed());
    std::fclose(f);
    EXPECT_EQ(fromFile, c.lines);
}

// 511 characters fill exactly one piece. The 600 characters change from b to c where the first
// piece ends, so a cut in the wrong place would mix the letters: 511 of b, then the remaining 89
// of c.
const std::string k511(511, 'a');
const std::string k600 = std::string(511, 'b') + std::string(89, 'c');

// A NUL or a byte from 0x80 up ends a line just as CR, LF or CR LF does. In x, 0xff, CR LF, y the
// 0xff ends the line x and the CR LF then ends an empty one. The NUL case passes its length, 5,
// because a plain literal would stop at the NUL. The literal after \x80 is split because the
// escape would otherwise take in the following 0 as another hex digit.
INSTANTIATE_TEST_SUITE_P(
    Bytes, LineSplitTest,
    testing::Values(LineCase{"empty", "", {}}, LineCase{"crlf", "a\r\nb\r\n", {"a", "b"}},
                    LineCase{"lf_and_cr", "a\nb\rc", {"a", "b", "c"}},
                    LineCase{"unterminated_last", "a\r\nb", {"a", "b"}},
                    LineCase{"empty_lines", "\r\n\r\nx\r\n\r\n", {"", "", "x", ""}},
                    LineCase{"lf_cr_is_two_breaks", "a\n\rb", {"a", "", "b"}},
                    LineCase{"nul_ends_line", std::string("a\0b\r\n", 5), {"a", "b"}},
                    LineCase{"high_byte_ends_line",
                             "1,6\x80"
                             "0.0\r\n",
                             {"1,6", "0.0"}},
                    LineCase{"high_byte_before_break", "x\xff\r\ny", {"x", "", "y"}},
                    LineCase{"exactly_one_piece", k511 + "\r\nz", {k511, "z"}},
                    LineCase{"long_line_in_pieces",
                             k600 + "\r\n",
                             {std::string(511, 'b'), std::string(89, 'c')}},
                    LineCase{"two_full_pieces", k511 + k511, {k511, k511}}),
    [](const testing::TestParamInfo<LineCase>& p) { return std::string(p.param.name); });

// The splitting rules in their plainest form, byte by byte.
std::vector<std::string> ReferenceLines(const std::string& bytes) {
    // The parameter is unsigned because plain char may be signed, in which case 0x80 would be
    // negative and the comparison with 128 would miss it.
    auto ends = [](unsigned char c) { return c == '\r' || c == '\n' || c == 0 || c >= 128; };
    std::vector<std::string> lines;
    std::string current;
    std::size_t i = 0;
    // CR LF is consumed as one break, but LF CR is not: the LF ends one line and the CR then ends
    // an empty one.
    auto consumeBreak = [&] {
        const unsigned char c = static_cast<unsigned char>(bytes[i++]);
        if (c == '\r' && i < bytes.size() && bytes[i] == '\n') ++i;
    };
    while (i < bytes.size()) {
        if (ends(static_cast<unsigned char>(bytes[i]))) {
            consumeBreak();
            lines.push_back(current);
            current.clear();
            continue;
        }
        current += bytes[i++];
        // A full piece is handed out at once, together with a break that directly follows it. So
        // 511 characters and CR LF give one line, not a line and an empty one.
        if (current.size() == kCsvLinePiece) {
            if (i < bytes.size() && ends(static_cast<unsigned char>(bytes[i]))) consumeBreak();
            lines.push_back(current);
            current.clear();
        }
    }
    // Text after the last break still counts as a line, but input that ends in a break adds no
    // empty line.
    if (!current.empty()) lines.push_back(current);
    return lines;
}

// The same as SplitLines but through a temporary file, so that the reader has to refill its
// buffer.
std::vector<std::string> FileLines(const std::string& bytes) {
    std::FILE* f = std::tmpfile();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::rewind(f);
    CsvLineReader reader(f);
    std::vector<std::string> lines;
    std::string_view line;
    while (reader.Next(line)) lines.emplace_back(line);
    std::fclose(f);
    return lines;
}

// Files of a few hundred kilobytes cross the reader's buffer refills at
// every kind of place: inside a CR LF, inside a long line, at a piece end.
TEST(LineSplitLargeTest, BufferRefillsChangeNoLine) {
    // A generator with a fixed start value, so a failure repeats on the next run. The
    // multiplication wraps at 32 bits, which is well defined for unsigned numbers, and the upper
    // bits are returned because the low bits of such a generator repeat after short periods.
    std::uint32_t state = 12345;
    auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return (state >> 16) & 0x7fffu;
    };
    const char kBytes[] = {'a', ',', '1', '\r', '\n', '\0', '\x80'};
    for (int seed = 0; seed < 40; ++seed) {
        std::string bytes;
        // Between 150,000 and 199,999 bytes, or slightly more when the last addition is a long
        // run.
        const std::size_t size = 150'000 + next() % 50'000;
        while (bytes.size() < size) {
            const unsigned r = next();
            if (r % 64 == 0) {
                // Adds between two characters fewer and two more than a piece, 509 to 513 for
                // pieces of 511, so that cuts fall just before, at and just after the end of a
                // run.
                bytes.append(kCsvLinePiece - 2 + next() % 5, 'b');  // around a piece
            } else if (r % 64 == 1) {
                bytes += "\r\n";
            } else {
                bytes += kBytes[r % sizeof(kBytes)];
            }
        }
        // The same text shifted over the refill boundaries.
        for (std::size_t shift : {0u, 1u, 2u}) {
            const std::string shifted = std::string(shift, 'z') + bytes;
            // The reference is worked out anew for each shift, because the added characters
            // lengthen the first line and can move its piece cuts.
            const std::vector<std::string> want = ReferenceLines(shifted);
            ASSERT_EQ(SplitLines(shifted), want) << "seed " << seed << " shift " << shift;
            ASSERT_EQ(FileLines(shifted), want) << "seed " << seed << " shift " << shift;
        }
    }
}

// A field past the end reads as empty, exactly like the empty field 2, so a caller cannot tell a
// missing field from an empty one.
TEST(CsvFieldTest, CutsAtCommasKeepingQuotes) {
    const std::string_view line = "1,\"RPM\",,x";
    EXPECT_EQ(CsvField(line, 0), "1");
    EXPECT_EQ(CsvField(line, 1), "\"RPM\"");
    EXPECT_EQ(CsvField(line, 2), "");
    EXPECT_EQ(CsvField(line, 3), "x");
    EXPECT_EQ(CsvField(line, 4), "");
    EXPECT_EQ(CsvField(line, 99), "");
    EXPECT_EQ(CsvField("", 0), "");
}

// Comma, minus and point are skipped, so -5 reads as 5 and 1.5 as 15. Any other character that is
// no digit counts as a digit of value -1: 1x gives 1 * 10 - 1 = 9, and a space before 7 gives -1 *
// 10 + 7 = -3. Callers therefore cannot take a negative result as the only sign of bad text.
TEST(CsvIntTest, ReadsDigitsSkippingSeparators) {
    struct Row {
        const char* text;
        std::int32_t value;
    } rows[] = {
        // clang-format off
        {"", 0},
        {"0", 0},
        {"42", 42},
        {"1,000", 1000},
        {"-5", 5},
        {"1.5", 15},
        {"x", -1},
        {"1x", 9},
        {" 7", -3},
        {"4294967297", 1},  // wraps at 32 bits instead of overflowing
        // clang-format on
    };
    for (const Row& r : rows) EXPECT_EQ(CsvInt(r.text), r.value) << r.text;
}

// The first character is skipped whatever it is, and the closing quote is not required, so xRPMx
// is found while RPM followed by a quote is not. Case and the blanks inside a code count. -1 means
// that no setting has the code.
TEST(CsvUnitSettingTest, LooksUpTheCodeInsideTheQuotes) {
    struct Row {
        const char* field;
        int setting;
    } rows[] = {
        // clang-format off
        {"\"RPM\"", 0},  // settings 0 and 1 share the code; the first wins
        {"\"m/M\"", 2},
        {"\" m \"", 9},
        {"\"RPM", 0},
        {"xRPMx", 0},
        {"\"rpm\"", -1},
        {"\"CMS\"", -1},  // a unit code of no setting
        {"\"RP\"", -1},
        {"", -1},
        {"RPM\"", -1},
        // clang-format on
    };
    for (const Row& r : rows) EXPECT_EQ(CsvUnitSetting(r.field), r.setting) << r.field;
}

class DateTimeTest : public testing::Test {
protected:
    const TimeZoneGuard zone_{kZoneWithoutDst};
};

TEST_F(DateTimeTest, ReadsTheWrittenForm) {
    auto d = ParseCsvDateTime("12/31/2006 23:59:58");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->time, kNewYearEve);
    // day is the local midnight that starts the date, here 86,398 seconds before the time.
    EXPECT_EQ(d->day, kNewYearEve - (23 * 3600 + 59 * 60 + 58));
}

// Repeated separators count as one, tokens after the sixth are ignored and missing time parts are
// zero. A date alone is therefore midnight, and with only the hour 23 the result is 23:00:00,
// which is 3,598 seconds before the full time.
TEST_F(DateTimeTest, ForgivesSpacingAndMissingTokens) {
    struct Row {
        const char* text;
        std::int64_t time;
    } rows[] = {
        {"  12/31/2006 23:59:58", kNewYearEve},
        {"12/31/2006\t23:59:58 extra 99", kNewYearEve},
        {"12//31/2006  23::59:58", kNewYearEve},
        {"12/31/2006", kNewYearEve - (23 * 3600 + 59 * 60 + 58)},
        {"12/31/2006 23", kNewYearEve - (59 * 60 + 58)},
    };
    for (const Row& r : rows) {
        auto d = ParseCsvDateTime(r.text);
        ASSERT_TRUE(d) << r.text;
        EXPECT_EQ(d->time, r.time) << r.text;
    }
}

TEST_F(DateTimeTest, RejectsWhatIsNoRealLocalTime) {
    for (const char* text :
         {"", "12/31", "00/10/2006 10:00:00", "13/10/2006 10:00:00", "02/30/2006 10:00:00",
          "02/29/2006 10:00:00", "12/31/1969 23:59:59", "01/01/1970 08:59:59",
          "01/01/3001 00:00:00", "12/31/2006 24:00:00", "12/31/2006 23:60:00",
          "12/31/2006 23:59:60", "12/31/2006 x:00:00", "99999999999/1/2006"}) {
        EXPECT_FALSE(ParseCsvDateTime(text)) << text;
    }
    // The accepted neighbours of two rejected rows: 2008 is a leap year where 2006 is not, and the
    // last second of the year 3000 is still in range.
    EXPECT_TRUE(ParseCsvDateTime("02/29/2008 10:00:00"));
    EXPECT_TRUE(ParseCsvDateTime("12/31/3000 23:59:59"));
}

TEST_F(DateTimeTest, TimeOfDayLiesOnTheGivenDate) {
    const std::int64_t day = ParseCsvDateTime("12/31/2006 23:59:58")->day;
    EXPECT_EQ(ParseCsvTime("23:59:58", day), kNewYearEve);
    EXPECT_EQ(ParseCsvTime("00:00:05", day), day + 5);  // after midnight: still the start date
    EXPECT_EQ(ParseCsvTime("", day), day);
    EXPECT_EQ(ParseCsvTime("12", day), day + 12 * 3600);
    // The leading blank is refused here, although ParseCsvDateTime skips blanks before its date.
    for (const char* bad : {"24:00:00", "12:60:00", "12:00:60", " 12:00:00", "x"})
        EXPECT_FALSE(ParseCsvTime(bad, day)) << bad;
    // Midnight of the first day of the epoch is no usable record time.
    const TimeZoneGuard utc("UTC0");
    // In UTC this midnight is time 0, which is refused, and one second later is the first time
    // accepted.
    EXPECT_FALSE(ParseCsvTime("00:00:00", 0));
    EXPECT_EQ(ParseCsvTime("00:00:01", 0), 1);
}

TEST(DaylightSavingTest, LocalTimesAroundTheChangesRoundTrip) {
    const TimeZoneGuard zone(kZoneWithDst);
    // 2026-03-29 01:59:59 CET is one second before 03:00:00 CEST.
    auto before = ParseCsvDateTime("03/29/2026 01:59:59");
    auto after = ParseCsvDateTime("03/29/2026 03:00:00");
    ASSERT_TRUE(before && after);
    // The clock jumps from 02:00 to 03:00, so the two readings look an hour and a second apart but
    // are neighbouring seconds.
    EXPECT_EQ(after->time - before->time, 1);
    EXPECT_EQ(before->time, 1774745999);
    EXPECT_EQ(FormatCsvDateTime(before->time), "03/29/2026 01:59:59,");
    EXPECT_EQ(FormatCsvDateTime(after->time), "03/29/2026 03:00:00,");
    // The change day has 23 hours: a record time is the wall clock of that
    // date, not midnight plus the hours.
    EXPECT_EQ(ParseCsvTime("05:00:00", after->day), after->day + 4 * 3600);
    EXPECT_EQ(FormatCsvTime(*ParseCsvTime("05:00:00", after->day)), "05:00:00");
    // In the autumn the day has 25 hours.
    auto autumn = ParseCsvDateTime("10/25/2026 12:00:00");
    ASSERT_TRUE(autumn);
    // Midnight is still summer time and noon is already winter time. The hour from 02:00 to 03:00
    // passes twice, which makes 12 + 1 = 13 hours.
    EXPECT_EQ(autumn->time - autumn->day, 13 * 3600);
    // A summer and a winter date each keep their wall clock.
    for (const char* text : {"07/01/2026 12:34:56", "01/15/2026 12:34:56"}) {
        auto d = ParseCsvDateTime(text);
        ASSERT_TRUE(d);
        // The formatter ends its text with the field's comma, so the comparison has to add one.
        EXPECT_EQ(FormatCsvDateTime(d->time), std::string(text) + ",");
    }
}

// The same date as the spring change above, but 05:00 lies five hours after midnight here instead
// of four.
TEST(DaylightSavingTest, ZoneWithoutChangesHasEqualDays) {
    const TimeZoneGuard zone(kZoneWithoutDst);
    auto d = ParseCsvDateTime("03/29/2026 00:00:00");
    ASSERT_TRUE(d);
    EXPECT_EQ(ParseCsvTime("05:00:00", d->day), d->day + 5 * 3600);
}

}  // namespace
