// Reading the three CSV data sets back: round trips, the forgiving and the
// strict rules, and rejected files leaving the stores as they were.
#include "app/files/csv_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/data/meas_tables.h"
#include "app/data/meas_value.h"
#include "app/files/csv_writer.h"
#include "tests/files/csv_test_util.h"

namespace {

// Puts CSV text, either built by hand or produced by the writers, through the three readers and
// checks the return value and the stores. ReadFromText hands the text over as a temporary file; a
// reader returns 1 once it has replaced the stored data, or 0 with the stores left as they were.
// Expected values are worked out by hand or parsed from the same figure by CMeasValue. The stores
// outlive a single test, so they are emptied around each one and between rows that use them. Dates
// in the files are local time, so a zone guard is held while text is written and read.
const std::string kRealHeader = "\"Start\",\"Stop\",\"Unit\",\"Interval(msec.)\"\r\n";
const std::string kStdHeader =
    "\"Memory Block No.\",\"Start\",\"Stop\",\"Unit\",\"Memory No.\",\"Value\",\"Time\"\r\n";
const std::string kAveHeader =
    "\"Memory Block No.\",\"Start\",\"Stop\",\"Last\",\"Max.\",\"Min.\",\"Ave.\",\"Unit\"\r\n";
// Ends in a comma so that the next field can be appended directly. In the fixture's zone the first
// date is kNewYearEve and the second is midnight, two seconds later.
const std::string kDates = "12/31/2006 23:59:58,01/01/2007 00:00:00,";

std::string RealFile(const std::string& unit, const std::string& interval,
                     const std::string& records, const std::string& dates = kDates) {
    return kRealHeader + dates + unit + "," + interval + "\r\n\r\n\"Memory No.\",\"Value\"\r\n" +
           records;
}

// The figures are four comma-separated values in the order last, max, min, ave, without a trailing
// comma.
std::string AveLine(int n, const std::string& figures, const std::string& unit = "\"RPM\"") {
    return std::to_string(n) + "," + kDates + figures + "," + unit + "\r\n";
}

// Gives the expected raw of a figure through the same value class that handles typed input. Tests
// can then state the rule "reads like a typed value" without fixing what odd texts such as dashes
// turn into.
float Raw(const char* text, int setting) {
    CMeasValue v;
    v.Parse(text, setting);
    return v.Raw();
}

// The stores are emptied on both sides of a test, so neither an earlier test nor a failed one can
// leave blocks behind. The read helpers pass the readers' 1 or 0 straight on.
class CsvReaderTest : public testing::Test {
protected:
    void SetUp() override { ResetStores(); }
    void TearDown() override { ResetStores(); }

    // As a member it is constructed before SetUp and destroyed after TearDown, so it covers the
    // whole test. The literal dates match kNewYearEve only in this zone.
    const TimeZoneGuard zone_{kZoneWithoutDst};
    static int ReadReal(const std::string& text) { return ReadFromText(text, ReadRealBlockCsv); }
    static int ReadStd(const std::string& text) { return ReadFromText(text, ReadStdMemCsv); }
    static int ReadAve(const std::string& text) { return ReadFromText(text, ReadAveMemCsv); }

    static std::vector<float> Raws(int block) {
        std::vector<float> raws;
        for (int i = 0; i < RecordCount(block); ++i) raws.push_back(RecordRaw(block, i));
        return raws;
    }
};

// --- kind 1 ------------------------------------------------------------------

TEST_F(CsvReaderTest, RealBlockWithGapsRoundTripsIdentically) {
    RealBlockData data;
    data.startTime = kNewYearEve;
    data.stopTime = kNewYearEve + 3600;
    data.setting = 2;
    data.measInterval = 50;
    // A record of -1 gets no line in the file and comes back only because a later record number
    // jumps over it. The list therefore ends in a reading: a -1 at the very end would be lost and
    // the count would be 6, not 7.
    data.raws = {10.0f, -1.0f, -1.0f, 0.0f, 1666.67f * 3, -1.0f, 100.0f};
    const std::string first =
        CaptureOutput([&](std::FILE* f) { return WriteRealBlockCsv(f, data); });
    ASSERT_EQ(ReadReal(first), 1);
    ASSERT_EQ(BlockCount(), 1);
    EXPECT_EQ(FirstBlockRestored(), 1);
    EXPECT_EQ(IsSaved(0), 1);
    EXPECT_EQ(StartTime(0), data.startTime);
    EXPECT_EQ(StopTime(0), data.stopTime);
    EXPECT_EQ(BlockSetting(0), 2);
    EXPECT_EQ(MeasInterval(0), 50);
    EXPECT_EQ(DisplayInterval(0), 50);
    EXPECT_EQ(PublishedCount(0), 7);
    const std::vector<float> raws = Raws(0);
    ASSERT_EQ(raws.size(), 7u);
    for (std::size_t i : {1u, 2u, 5u}) EXPECT_EQ(raws[i], -1.0f) << i;
    // Figures come back as their display forms; writing again is identical.
    const std::string second = CaptureOutput([](std::FILE* f) { return WriteRealBlockCsv(f, 0); });
    EXPECT_EQ(second, first);
}

TEST_F(CsvReaderTest, RpmFromSettingOneRestoresAsSettingZero) {
    RealBlockData data;
    data.startTime = kNewYearEve;
    data.stopTime = kNewYearEve;
    data.setting = 1;
    data.measInterval = 1000;
    data.raws = {8.0f};
    ASSERT_EQ(ReadReal(CaptureOutput([&](std::FILE* f) { return WriteRealBlockCsv(f, data); })), 1);
    EXPECT_EQ(BlockSetting(0), 0);
    EXPECT_EQ(DisplayInterval(0), 1000);
    EXPECT_FLOAT_EQ(RecordRaw(0, 0), 1.0f);  // 60.0 rpm in setting 0
}

// A record number larger than the next free place fills the places between with -1. After records
// 1 and 2, number 5 adds two gaps and lands at index 4. A number that is not larger is simply
// appended, so 2, 2, 1 gives one gap and then three readings.
TEST_F(CsvReaderTest, RecordNumbersMakeGaps) {
    struct Row {
        const char* records;
        std::vector<float> raws;  // -1 gap, else the figure's raw in setting 0
    } rows[] = {
        {"1,60.0\r\n2,120.0\r\n5,300.0\r\n", {1, 2, -1, -1, 5}},
        {"3,60.0\r\n4,120.0\r\n", {-1, -1, 1, 2}},
        {"2,60.0\r\n2,120.0\r\n1,180.0\r\n", {-1, 1, 2, 3}},  // no gap for a number not larger
        {"1,60.0\r\n\r\n", {1, 0}},                           // an empty last line: figure 0
        {"", {}},
        {"1,-----\r\n", {Raw("-----", 0)}},
    };
    // One row; a row that does not restore, or restores another number of
    // records, ends there.
    const auto runRow = [](const Row& r) {
        // ASSERT macros return from the enclosing function, which must return void. Inside this
        // lambda they end one row only, and the loop goes on with the next.
        ResetStores();
        ASSERT_EQ(ReadReal(RealFile("\"RPM\"", "100", r.records)), 1);
        const std::vector<float> raws = Raws(0);
        ASSERT_EQ(raws.size(), r.raws.size());
        for (std::size_t i = 0; i < raws.size(); ++i) {
            // Gaps are compared exactly because -1 is stored as it is, while readings come from a
            // division by the unit factor and are compared with a tolerance.
            if (r.raws[i] < 0.0f) {
                EXPECT_EQ(raws[i], -1.0f) << "at " << i;
            } else {
                EXPECT_FLOAT_EQ(raws[i], r.raws[i]) << "at " << i;
            }
        }
    };
    for (const Row& r : rows) {
        // Converted to std::string because gtest prints a char pointer together with its address.
        SCOPED_TRACE(testing::PrintToString(std::string(r.records)));
        runRow(r);
    }
}

// Every text gets its own record number without a hole, so n lines must give exactly n records,
// even for the empty text. The third field on each line shows that extra columns are passed over.
TEST_F(CsvReaderTest, RecordFiguresReadAsTypedValuesDo) {
    const char* texts[] = {"",      "-",       "-599",   "12.5",       "1.2.3",       "abc",
                           "00012", " 60.0 x", "0.0001", "1.00000000", "99999999999", "2147483647",
                           "-----", "1e5",     "9999.9"};
    // One setting; a file that does not restore, or restores another
    // number of records, ends that setting.
    const auto runSetting = [&texts](int setting) {
        std::string records;
        int n = 0;
        for (const char* t : texts) records += std::to_string(++n) + "," + t + ",ignored\r\n";
        const std::string unit =
            std::string("\"") + kUnitCodes[kMeasSettings[setting].unitIndex] + "\"";
        ResetStores();
        ASSERT_EQ(ReadReal(RealFile(unit, "100", records)), 1);
        ASSERT_EQ(RecordCount(0), n);
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(RecordRaw(0, i), Raw(texts[i], setting)) << testing::PrintToString(texts[i]);
    };
    // Setting 1 could not stand in this list: its code "RPM" restores as setting 0, so the raws
    // would be on another factor than those Raw works out.
    for (int setting : {0, 2, 6, 9}) {
        SCOPED_TRACE(testing::Message() << "setting " << setting);
        runSetting(setting);
    }
}

// Each row starts from a restored block 0 in setting 2 with interval 500 and a live block 1. The
// rejected files use other values, so a reader that stored its results before the whole file was
// accepted would show up in block 0.
TEST_F(CsvReaderTest, RealBlockRejectionsKeepThePreviousRestoredBlock) {
    // A restored block with a live block behind it; every row starts here.
    const auto restoreTwoBlocks = [] {
        ResetStores();
        EXPECT_EQ(ReadReal(RealFile("\"m/M\"", "500", "1,11.43\r\n")), 1);
        AddBlock(0, 100, 100, 0, 0, 0);
    };
    // The first gap row asks for 10,000,001 gap records, one above the bound. In the second, the
    // two jumps ask for 6,000,000 and 6,000,001; each is within the bound and only their sum,
    // 12,000,001, is not, so the reader has to keep a running total over the file.
    const std::string bad[] = {
        RealFile("\"RPM\"", "0", "1,60.0\r\n"),
        RealFile("\"XYZ\"", "100", "1,60.0\r\n"),
        RealFile("\"RPM\"", "100", "1,60.0\r\n", "12/31/2006 23:59:58,,"),
        RealFile("\"RPM\"", "100", "1,60.0\r\n", ",12/31/2006 23:59:58,"),
        RealFile("\"RPM\"", "100", "1,60.0\r\n", "12/31/1969 23:59:58,01/01/2007 00:00:00,"),
        RealFile("\"RPM\"", "100", "1,60.0\r\n", "02/30/2006 10:00:00,01/01/2007 00:00:00,"),
        // More gap records in all than a file may ask for.
        RealFile("\"RPM\"", "100", "10000002,60.0\r\n"),
        RealFile("\"RPM\"", "100", "6000001,60.0\r\n12000003,60.0\r\n"),
        kRealHeader,
        "",
        std::string(" ").append(RealFile("\"RPM\"", "100", "")),
    };
    for (const std::string& text : bad) {
        SCOPED_TRACE(testing::PrintToString(text));
        restoreTwoBlocks();
        EXPECT_EQ(ReadReal(text), 0);
        EXPECT_EQ(BlockCount(), 2);
        EXPECT_EQ(BlockSetting(0), 2);
        EXPECT_EQ(MeasInterval(0), 500);
        EXPECT_EQ(RecordCount(0), 1);
        EXPECT_EQ(RecordCount(1), 0);
    }
    // A new restore replaces the restored block and keeps the live one.
    restoreTwoBlocks();
    ASSERT_EQ(ReadReal(RealFile("\"RPM\"", "20", "1,60.0\r\n2,60.0\r\n")), 1);
    EXPECT_EQ(BlockCount(), 2);
    EXPECT_EQ(BlockSetting(0), 0);
    // The measuring interval of 20 is displayed at 50, whereas the 50 and 1000 of the earlier
    // tests are displayed unchanged.
    EXPECT_EQ(DisplayInterval(0), 50);
    EXPECT_EQ(RecordCount(0), 2);
}

// Only the gap records a file asks for are bounded, not the records it has
// lines for: a block longer than the gap bound still restores.
TEST_F(CsvReaderTest, GapBoundLeavesRecordsWithLinesAlone) {
    // Number 10000001 leaves out exactly 10,000,000 records, the most that is accepted. The next
    // record has its own line and asks for no gap, so the block may grow past the bound to
    // 10,000,002 records. Index 9,999,999 is the last gap.
    ASSERT_EQ(ReadReal(RealFile("\"RPM\"", "100", "10000001,60.0\r\n10000002,120.0\r\n")), 1);
    ASSERT_EQ(RecordCount(0), 10'000'002);
    EXPECT_EQ(RecordRaw(0, 9'999'999), -1.0f);
    EXPECT_FLOAT_EQ(RecordRaw(0, 10'000'000), 1.0f);
    EXPECT_FLOAT_EQ(RecordRaw(0, 10'000'001), 2.0f);
}

TEST_F(CsvReaderTest, HeaderMayLackItsClosingQuote) {
    // The body stops after the unit line, so a block without the record heading and without
    // records is accepted as well.
    const std::string body = kDates + "\"RPM\",100\r\n";
    // The heading is compared from its first character up to the closing parenthesis, with case
    // counting. What follows on that line does not matter, be it a missing quote or an extra
    // column, but a leading space or a shortened "msec" fails.
    struct Row {
        std::string header;
        int accepted;
    } rows[] = {
        {"\"Start\",\"Stop\",\"Unit\",\"Interval(msec.)\"\r\n", 1},
        {"\"Start\",\"Stop\",\"Unit\",\"Interval(msec.)\r\n", 1},
        {"\"Start\",\"Stop\",\"Unit\",\"Interval(msec.)\",extra\r\n", 1},
        {" \"Start\",\"Stop\",\"Unit\",\"Interval(msec.)\"\r\n", 0},
        {"\"Start\",\"Stop\",\"Unit\",\"Interval(msec\r\n", 0},
        {"\"start\",\"Stop\",\"Unit\",\"Interval(msec.)\"\r\n", 0},
    };
    for (const Row& r : rows) {
        ResetStores();
        EXPECT_EQ(ReadReal(r.header + body), r.accepted) << r.header;
    }
    // The same rule for the memory files.
    EXPECT_EQ(ReadStd(kStdHeader.substr(0, kStdHeader.size() - 3) + "\r\n"), 1);
    EXPECT_EQ(ReadStd(" " + kStdHeader), 0);
    EXPECT_EQ(ReadAve(kAveHeader.substr(0, kAveHeader.size() - 3) + "\r\n"), 1);
    EXPECT_EQ(ReadAve(" " + kAveHeader), 0);
}

TEST_F(CsvReaderTest, LongLinesAndHighBytesSplitLines) {
    // The record line is 600 characters: its second piece is a line of its
    // own, with an empty number and figure.
    const std::string longLine = "2,120.0" + std::string(593, ',') + "\r\n";
    // The second piece consists of commas only, so its number reads as 0. That is not larger than
    // the next place, so it makes no gap and becomes a third record with raw 0.
    ASSERT_EQ(ReadReal(RealFile("\"RPM\"", "100", "1,60.0\r\n" + longLine)), 1);
    EXPECT_EQ(Raws(0), (std::vector<float>{1.0f, 2.0f, 0.0f}));
    // A byte of 128 or above ends the line: "1,6" then "0.0" (number 0).
    ResetStores();
    // The literal is split after \xb0 because a hex escape takes in every hex digit that follows,
    // and the next character is a 0. The cut line "1,6" reads as 6.0 rpm, which is raw 0.1.
    ASSERT_EQ(ReadReal(RealFile("\"RPM\"", "100",
                                "1,6\xb0"
                                "0.0\r\n")),
              1);
    EXPECT_EQ(Raws(0), (std::vector<float>{0.1f, 0.0f}));
    // In a unit field it spoils the code.
    EXPECT_EQ(ReadAve(kAveHeader + AveLine(1, "60.0,60.0,60.0,60.0", "\"RP\xcd\"")), 0);
}

// --- kind 3 ------------------------------------------------------------------

TEST_F(CsvReaderTest, StandardImageRoundTrips) {
    // The file has no columns for last, max, min and ave, so the reader must work them out from
    // the records. For raws 1.0 and 2.0 that gives last 2.0, max 2.0, min 1.0 and ave 1.5.
    StdMemImage image{};
    image[0].summary = {kNewYearEve, kNewYearEve + 2, 0, 2.0f, 2.0f, 1.0f, 1.5f};
    // Records carry only a time of day and take their date from the block's start. The times here
    // come back unchanged because no record falls on a later date than its block's start; the last
    // one of block 0 is at 23:59:59.
    image[0].records[0] = {kNewYearEve, 1.0f};
    image[0].records[1] = {kNewYearEve + 1, 2.0f};
    image[1].summary = {kNewYearEve + 10, kNewYearEve + 20, 2, 10.0f, 10.0f, 10.0f, 10.0f};
    for (int r = 0; r < kStdRecordsPerBlock; ++r)
        image[1].records[r] = {kNewYearEve + 10 + r, 10.0f};
    const std::string text = CaptureOutput([&](std::FILE* f) { return WriteStdMemCsv(f, image); });
    ASSERT_EQ(ReadStd(text), 1);
    StoreLock lock;
    EXPECT_EQ(StdBlockCount(), 2);
    EXPECT_EQ(StdRecordCount(0), 2);
    EXPECT_EQ(StdRecordCount(1), 10);
    for (int b = 0; b < 2; ++b) {
        const MemSummary& want = image[b].summary;
        const MemSummary& got = stdImage[b].summary;
        EXPECT_EQ(got.startTime, want.startTime);
        EXPECT_EQ(got.stopTime, want.stopTime);
        EXPECT_EQ(got.setting, want.setting);
        EXPECT_FLOAT_EQ(got.last, want.last);
        EXPECT_FLOAT_EQ(got.max, want.max);
        EXPECT_FLOAT_EQ(got.min, want.min);
        EXPECT_FLOAT_EQ(got.ave, want.ave);
        for (int r = 0; r < StdRecordCount(b); ++r) {
            EXPECT_EQ(stdImage[b].records[r].time, image[b].records[r].time);
            EXPECT_FLOAT_EQ(stdImage[b].records[r].raw, image[b].records[r].raw);
        }
    }
}

// An over-range record is left out of max and min but still counts in the average, where its raw
// is summed and the divisor stays 3.
TEST_F(CsvReaderTest, StandardSummaryPassesOverOverRangeForMaxAndMin) {
    const std::string text = kStdHeader + "1," + kDates + "\"RPM\",1,5.0,23:59:58\r\n" +
                             ",,,,2,-----,23:59:59\r\n" + ",,,,3,3.0,00:00:01\r\n";
    ASSERT_EQ(ReadStd(text), 1);
    StoreLock lock;
    const MemSummary& m = stdImage[0].summary;
    const float over = Raw("-----", 0);
    EXPECT_FLOAT_EQ(m.max, 5.0f / 60);
    EXPECT_FLOAT_EQ(m.min, 3.0f / 60);
    EXPECT_FLOAT_EQ(m.last, 3.0f / 60);
    EXPECT_FLOAT_EQ(m.ave, (5.0f / 60 + over + 3.0f / 60) / 3);
    EXPECT_FLOAT_EQ(stdImage[0].records[1].raw, over);
    // After midnight: on the start date, earlier than the block start.
    EXPECT_EQ(stdImage[0].records[2].time, kNewYearEve - (23 * 3600 + 59 * 60 + 57));
    EXPECT_LT(stdImage[0].records[2].time, m.startTime);
}

// With no block number the empty line continues the current block. Its empty figure reads as 0 and
// its empty time as 00:00:00 on the start date, which is 86,398 seconds before the start.
TEST_F(CsvReaderTest, StandardEmptyLastLineIsARecordAtMidnight) {
    ASSERT_EQ(ReadStd(kStdHeader + "1," + kDates + "\"RPM\",1,5.0,23:59:58\r\n\r\n"), 1);
    StoreLock lock;
    EXPECT_EQ(StdRecordCount(0), 2);
    EXPECT_EQ(stdImage[0].records[1].raw, 0.0f);
    EXPECT_EQ(stdImage[0].records[1].time, kNewYearEve - (23 * 3600 + 59 * 60 + 58));
}

TEST_F(CsvReaderTest, StandardRejectionsLeaveTheImage) {
    const std::string good = kStdHeader + "1," + kDates + "\"m/M\",1,11.43,23:59:58\r\n";
    ASSERT_EQ(ReadStd(good), 1);
    // Only a block's first line carries its number, dates and unit. The lines after it leave those
    // four fields empty, which is how the reader knows that they belong to the same block.
    auto block = [](int n, int records) {
        std::string s = std::to_string(n) + "," + kDates + "\"RPM\",1,60.0,10:00:00\r\n";
        for (int r = 1; r < records; ++r)
            s += ",,,," + std::to_string(r + 1) + ",60.0,10:00:01\r\n";
        return s;
    };
    std::string blocks25 = kStdHeader, blocks24 = kStdHeader;
    for (int b = 1; b <= 25; ++b) blocks25 += block(b, 1);
    for (int b = 1; b <= 24; ++b) blocks24 += block(b, 10);
    // Some rows fail only at the end, such as the bad time after two good records, so a reader
    // that filled the stored image while parsing would leave part of a block behind. The good file
    // uses setting 2, and the "RPM" rows would turn it into 0.
    const std::string bad[] = {
        blocks25,
        kStdHeader + block(1, 11),
        kStdHeader + ",,,,1,60.0,10:00:00\r\n" + block(1, 1),  // a record before any block
        kStdHeader + "1,,01/01/2007 00:00:00,\"RPM\",1,60.0,10:00:00\r\n",
        kStdHeader + "1," + kDates + "\"XYZ\",1,60.0,10:00:00\r\n",
        kStdHeader + "1,13/01/2006 00:00:00,01/01/2007 00:00:00,\"RPM\",1,60.0,10:00:00\r\n",
        kStdHeader + block(1, 2) + ",,,,3,60.0,25:00:00\r\n",
        " " + kStdHeader,
    };
    for (const std::string& text : bad) {
        SCOPED_TRACE(testing::PrintToString(text));
        ResetStores();
        EXPECT_EQ(ReadStd(good), 1);
        EXPECT_EQ(ReadStd(text), 0);
        StoreLock lock;
        EXPECT_EQ(StdBlockCount(), 1);
        EXPECT_EQ(stdImage[0].summary.setting, 2);
    }
    // The limits themselves are accepted: 24 blocks of 10 records make 240. The heading alone is a
    // valid file too, and replaces those blocks with an empty image.
    EXPECT_EQ(ReadStd(blocks24), 1);
    EXPECT_EQ(StdRecordCount(kAllStdRecords), 240);
    EXPECT_EQ(ReadStd(kStdHeader), 1);  // the header alone gives an empty image
    EXPECT_EQ(StdBlockCount(), 0);
}

// --- kind 4 ------------------------------------------------------------------

TEST_F(CsvReaderTest, AverageImageRoundTrips) {
    AveMemImage image{};
    // The raw maximum 1666.67 times 60 is just above 100,000 and is written as dashes. The number
    // is not in the file, so it comes back as whatever dashes parse to.
    image[0] = {kNewYearEve, kNewYearEve + 2, 0, 1.0f, 1666.67f, 0.5f, 1.0f};
    image[1] = {kNewYearEve + 2, kNewYearEve + 3, 2, 10.0f, 20.0f, 10.0f, 10.0f};
    const std::string text = CaptureOutput([&](std::FILE* f) { return WriteAveMemCsv(f, image); });
    ASSERT_EQ(ReadAve(text), 1);
    StoreLock lock;
    EXPECT_EQ(AveRecordCount(), 2);
    EXPECT_EQ(aveImage[0].startTime, kNewYearEve);
    EXPECT_EQ(aveImage[1].stopTime, kNewYearEve + 3);
    EXPECT_EQ(aveImage[1].setting, 2);
    EXPECT_FLOAT_EQ(aveImage[0].max, Raw("-----", 0));
    EXPECT_FLOAT_EQ(aveImage[0].min, 0.5f);
    EXPECT_FLOAT_EQ(aveImage[1].max, 20.0f);
}

// Every line of this file is a complete record with its own dates and unit. An empty last line
// therefore lacks a unit and rejects the whole file, whereas the other two readers take it as a
// record with figure 0.
TEST_F(CsvReaderTest, AverageRejectionsLeaveTheImage) {
    const std::string good = kAveHeader + AveLine(1, "60.0,60.0,60.0,60.0");
    ASSERT_EQ(ReadAve(good), 1);
    std::string lines30 = kAveHeader;
    for (int r = 1; r <= 30; ++r) lines30 += AveLine(r, "1,2,3,4");
    const std::string bad[] = {
        lines30 + AveLine(31, "1,2,3,4"),
        kAveHeader + AveLine(1, "60.0,60.0,60.0,60.0") + "\r\n",  // an empty last line
        kAveHeader + AveLine(1, "60.0,60.0,60.0,60.0", "\"XYZ\""),
        kAveHeader + "1,12/31/2006 23:59:58,,60.0,60.0,60.0,60.0,\"RPM\"\r\n",
        kAveHeader + "1,12/31/1969 23:59:58,01/01/2007 00:00:00,1,1,1,1,\"RPM\"\r\n",
    };
    for (const std::string& text : bad) {
        SCOPED_TRACE(testing::PrintToString(text));
        ResetStores();
        EXPECT_EQ(ReadAve(good), 1);
        EXPECT_EQ(ReadAve(text), 0);
        StoreLock lock;
        EXPECT_EQ(AveRecordCount(), 1);
        EXPECT_FLOAT_EQ(aveImage[0].last, 1.0f);
    }
    EXPECT_EQ(ReadAve(lines30), 1);
    EXPECT_EQ(AveRecordCount(), 30);
}

TEST_F(CsvReaderTest, UnknownKindReadsNothing) {
    // Both calls read the same valid average file, so only the kind number decides the result: 2
    // is no data set, 4 is the average memory.
    EXPECT_EQ(ReadFromText(kAveHeader, [](std::FILE* f) { return ReadDataSetCsv(f, 2); }), 0);
    EXPECT_EQ(ReadFromText(kAveHeader, [](std::FILE* f) { return ReadDataSetCsv(f, 4); }), 1);
}

// A rejected file says on which line (as the readers count lines) and what
// was wrong, for the operator's message.
TEST_F(CsvReaderTest, EveryRejectionSaysItsLineAndWhat) {
    // All 25 blocks below carry the number 1 and still count as 25, because a filled first field
    // starts a new block whatever its value. The repeated record number 2 likewise does not stop
    // the count at eleven records.
    const std::string stdBlock = "1," + kDates + "\"RPM\",1,60.0,10:00:00\r\n";
    std::string stdBlocks25 = kStdHeader, stdRecords11 = kStdHeader + stdBlock;
    for (int b = 0; b < 25; ++b) stdBlocks25 += stdBlock;
    for (int r = 1; r < 11; ++r) stdRecords11 += ",,,,2,60.0,10:00:01\r\n";
    std::string ave31 = kAveHeader;
    for (int n = 1; n <= 31; ++n) ave31 += AveLine(n, "1,2,3,4");
    const struct {
        int kind;
        std::string text;
        int line;
        // Where several things are wrong the text shows which check comes first: a heading with
        // nothing after it has no unit, no dates and no interval, and is reported for its unit.
        std::string what;
    } rows[] = {
        // clang-format off
        {kCsvRealBlock, "",                                       1, "the file is empty, not a USB Mode data file"},
        {kCsvRealBlock, " " + kRealHeader,                        1, "the header is not that of a USB Mode data file"},
        {kCsvRealBlock, kRealHeader,                              2, "the unit is none of the known unit codes"},
        {kCsvRealBlock, RealFile("\"XYZ\"", "100", ""),           2, "the unit is none of the known unit codes"},
        {kCsvRealBlock, RealFile("\"RPM\"", "100", "", ",01/01/2007 00:00:00,"), 2, "the start date is missing or no real date"},
        {kCsvRealBlock, RealFile("\"RPM\"", "100", "", "12/31/2006 23:59:58,,"), 2, "the stop date is missing or no real date"},
        {kCsvRealBlock, RealFile("\"RPM\"", "0", ""),             2, "the measurement interval is not above 0"},
        {kCsvRealBlock, RealFile("\"RPM\"", "100", "1,1\r\n99999999,1\r\n"), 6,
                        "the record numbers leave out more than " + std::to_string(kMaxRestoredGaps) + " records in all"},
        {kCsvStdMem,    kAveHeader,                               1, "the header is not that of a Standard memory file"},
        {kCsvStdMem,    kStdHeader + ",,,,1,60.0,10:00:00\r\n",   2, "a record comes before the first block"},
        {kCsvStdMem,    stdBlocks25,                              26, "more than 24 blocks"},
        {kCsvStdMem,    stdRecords11,                             12, "more than 10 records in the block"},
        {kCsvStdMem,    kStdHeader + stdBlock + "2,13/01/2006 00:00:00,01/01/2007 00:00:00,\"RPM\",1,6,1:00:00\r\n",
                                                                  3, "the start date is missing or no real date"},
        {kCsvStdMem,    kStdHeader + stdBlock + ",,,,2,60.0,25:00:00\r\n", 3, "the time of day is no real time"},
        {kCsvAveMem,    kStdHeader,                               1, "the header is not that of an Average memory file"},
        {kCsvAveMem,    kAveHeader + AveLine(1, "1,2,3,4") + "\r\n", 3, "the unit is none of the known unit codes"},
        {kCsvAveMem,    kAveHeader + AveLine(1, "1,2,3,4", "\"XYZ\""), 2, "the unit is none of the known unit codes"},
        {kCsvAveMem,    ave31,                                    32, "more than 30 records"},
        // clang-format on
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.text.substr(0, 200)));
        // The parse functions fill local data here and the stores are not involved, which is why
        // this loop needs no ResetStores.
        CsvLineReader lines(row.text);
        CsvRejection why;
        bool accepted = true;
        if (row.kind == kCsvRealBlock) {
            RealBlockData data;
            accepted = ParseRealBlockCsv(lines, data, &why);
        } else if (row.kind == kCsvStdMem) {
            auto image = std::make_unique<StdMemImage>();
            accepted = ParseStdMemCsv(lines, *image, &why);
        } else {
            AveMemImage image;
            accepted = ParseAveMemCsv(lines, image, &why);
        }
        EXPECT_FALSE(accepted);
        EXPECT_EQ(why.line, row.line);
        EXPECT_EQ(why.what, row.what);
    }
    EXPECT_EQ(DescribeRejection({7, "a figure"}), "line 7: a figure");
}

// This test stands outside the fixture because it needs another zone, so it sets the guard and
// empties the stores itself.
TEST(CsvReaderZoneTest, DatesRoundTripInAZoneWithDaylightSaving) {
    const TimeZoneGuard zone(kZoneWithDst);
    ResetStores();
    AveMemImage image{};
    // Just before and after the spring change, and a summer date.
    image[0] = {1774745999, 1774746000, 0, 1.0f, 1.0f, 1.0f, 1.0f};
    image[1] = {1782900000, 1782903600, 0, 1.0f, 1.0f, 1.0f, 1.0f};
    const std::string text = CaptureOutput([&](std::FILE* f) { return WriteAveMemCsv(f, image); });
    // Checking the text itself keeps an equal error in writer and reader from cancelling out in
    // the round trip.
    EXPECT_NE(text.find("03/29/2026 01:59:59,03/29/2026 03:00:00,"), std::string::npos);
    ASSERT_EQ(ReadFromText(text, ReadAveMemCsv), 1);
    StoreLock lock;
    for (int r = 0; r < 2; ++r) {
        EXPECT_EQ(aveImage[r].startTime, image[r].startTime);
        EXPECT_EQ(aveImage[r].stopTime, image[r].stopTime);
    }
    ResetStores();
}

}  // namespace
