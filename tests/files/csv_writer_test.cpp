// Byte-exact output of the three CSV writers.
#include "app/files/csv_writer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "app/data/real_store.h"
#include "tests/files/csv_test_util.h"

namespace {

// Compares the complete text of each CSV writer with a literal, so that a changed quote, decimal,
// empty line or line end fails a test. CaptureOutput runs a writer on a temporary file and returns
// the text and, if asked, the writer's 1 or 0. Data is passed in directly or placed in the stores
// first, and both ways must give the same text. Refused data and failing streams are covered
// towards the end.
const std::string kBlockLine2 = "12/31/2006 23:59:58,01/01/2007 00:00:00,\"RPM\",100\r\n";
// Must stay below kBlockLine2, since constants in one file are initialised in the order they are
// written and this one copies that text.
const std::string kRealHead = "\"Start\",\"Stop\",\"Unit\",\"Interval(msec.)\"\r\n" + kBlockLine2 +
                              "\r\n\"Memory No.\",\"Value\"\r\n";

class CsvWriterTest : public testing::Test {
protected:
    void SetUp() override { ResetStores(); }
    void TearDown() override { ResetStores(); }

    const TimeZoneGuard zone_{kZoneWithoutDst};
};

// Base data for several tests, which change single fields in their own copy. Setting 0 multiplies
// by 60, so the raws show as 60.0, 120.0 and 180.0.
RealBlockData ThreeReadings() {
    RealBlockData data;
    data.startTime = kNewYearEve;
    data.stopTime = kNewYearEve + 2;
    data.setting = 0;
    data.measInterval = 100;
    data.raws = {1.0f, 2.0f, 3.0f};
    return data;
}

TEST_F(CsvWriterTest, RealBlockOfThreeReadings) {
    int result = 0;
    const std::string text =
        CaptureOutput([](std::FILE* f) { return WriteRealBlockCsv(f, ThreeReadings()); }, &result);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(text, kRealHead + "1,60.0\r\n2,120.0\r\n3,180.0\r\n");
}

TEST_F(CsvWriterTest, RealBlockFromTheStoreWritesTheWholeList) {
    const int block = AddBlock(1, 100, 100, 1, kNewYearEve, kNewYearEve + 2);
    // With factor 7.5 these raws give 60.0, 120.0 and 180.0, the same text as 1.0, 2.0 and 3.0 in
    // setting 0.
    for (float raw : {8.0f, 16.0f, 24.0f}) AppendRecord(block, raw);
    SetPublishedCount(block, 1);  // the writer ignores the published count
    const std::string text =
        CaptureOutput([&](std::FILE* f) { return WriteRealBlockCsv(f, block); });
    // Setting 1 is also "RPM" (factor 7.5).
    EXPECT_EQ(text, kRealHead + "1,60.0\r\n2,120.0\r\n3,180.0\r\n");
}

TEST_F(CsvWriterTest, RecordsWithoutReadingGetNoLine) {
    RealBlockData data = ThreeReadings();
    // The number on a line is the index plus one, so the readings at 1 and 4 appear as 2 and 5.
    // The -1 at the end leaves no trace in the file.
    data.raws = {-1.0f, 1.0f, -1.0f, -1.0f, 3.0f, -1.0f};
    const std::string text =
        CaptureOutput([&](std::FILE* f) { return WriteRealBlockCsv(f, data); });
    EXPECT_EQ(text, kRealHead + "2,60.0\r\n5,180.0\r\n");
}

TEST_F(CsvWriterTest, OverRangeFigureIsDashes) {
    RealBlockData data = ThreeReadings();
    // 1666.67 times 60 is just above 100,000 and does not fit the figure. The 0.0 is a real
    // reading and gets a line, unlike -1.
    data.raws = {1666.67f, 0.0f};
    const std::string text =
        CaptureOutput([&](std::FILE* f) { return WriteRealBlockCsv(f, data); });
    EXPECT_EQ(text, kRealHead + "1,-----\r\n2,0.0\r\n");
}

// A block is in use only if its first record is filled. Block 2 has a summary and a second record
// but no first one, so it is skipped, and the next block is still written as number 3.
TEST_F(CsvWriterTest, StandardImageSkipsEmptyBlocksKeepingTheirNumbers) {
    StdMemImage image{};
    image[0].summary = {kNewYearEve, kNewYearEve + 2, 0, 2.0f, 2.0f, 1.0f, 1.5f};
    image[0].records[0] = {kNewYearEve, 1.0f};
    image[0].records[1] = {kNewYearEve + 1, 2.0f};
    image[1].summary = {kNewYearEve + 100, kNewYearEve + 200, 0, 1.0f, 1.0f, 1.0f, 1.0f};
    image[1].records[1] = {kNewYearEve + 150, 5.0f};   // behind an empty record: not in use
    const std::int64_t ten = kNewYearEve + 2 + 36000;  // 01/01/2007 10:00:00
    image[2].summary = {ten, ten + 60, 2, 10.0f, 10.0f, 10.0f, 10.0f};
    image[2].records[0] = {ten, 10.0f};
    const std::string text = CaptureOutput([&](std::FILE* f) { return WriteStdMemCsv(f, image); });
    EXPECT_EQ(
        text,
        "\"Memory Block No.\",\"Start\",\"Stop\",\"Unit\",\"Memory No.\",\"Value\",\"Time\"\r\n"
        "1,12/31/2006 23:59:58,01/01/2007 00:00:00,\"RPM\",1,60.0,23:59:58\r\n"
        ",,,,2,120.0,23:59:59\r\n"
        "3,01/01/2007 10:00:00,01/01/2007 10:01:00,\"m/M\",1,11.43,10:00:00\r\n");
    // The store form writes the image under the lock.
    ReplaceStdImage(image);
    EXPECT_EQ(CaptureOutput([](std::FILE* f) { return WriteStdMemCsv(f); }), text);
}

TEST_F(CsvWriterTest, AverageImageWithOverRangeMax) {
    AveMemImage image{};
    image[0] = {kNewYearEve, kNewYearEve + 2, 0, 1.0f, 1666.67f, 0.5f, 1.0f};
    image[1] = {kNewYearEve + 2, kNewYearEve + 3, 9, 0.0f, 0.0f, 0.0f, 0.0f};
    // Here the first empty record ends the output, so this one is not written. The standard
    // writer, by contrast, carries on after an empty block.
    image[3] = {kNewYearEve, kNewYearEve, 0, 1.0f, 1.0f, 1.0f, 1.0f};  // behind an empty record
    const std::string text = CaptureOutput([&](std::FILE* f) { return WriteAveMemCsv(f, image); });
    EXPECT_EQ(
        text,
        "\"Memory Block No.\",\"Start\",\"Stop\",\"Last\",\"Max.\",\"Min.\",\"Ave.\",\"Unit\"\r\n"
        "1,12/31/2006 23:59:58,01/01/2007 00:00:00,60.0,-----,30.0,60.0,\"RPM\"\r\n"
        "2,01/01/2007 00:00:00,01/01/2007 00:00:01,0.00,0.00,0.00,0.00,\" m \"\r\n");
    ReplaceAveImage(image);
    EXPECT_EQ(CaptureOutput([](std::FILE* f) { return WriteAveMemCsv(f); }), text);
}

TEST_F(CsvWriterTest, EmptyImagesGiveTheHeaderOnly) {
    EXPECT_EQ(
        CaptureOutput([](std::FILE* f) { return WriteStdMemCsv(f); }),
        "\"Memory Block No.\",\"Start\",\"Stop\",\"Unit\",\"Memory No.\",\"Value\",\"Time\"\r\n");
    EXPECT_EQ(
        CaptureOutput([](std::FILE* f) { return WriteAveMemCsv(f); }),
        "\"Memory Block No.\",\"Start\",\"Stop\",\"Last\",\"Max.\",\"Min.\",\"Ave.\",\"Unit\"\r\n");
}

TEST_F(CsvWriterTest, NothingIsWrittenForWhatCannotBeWritten) {
    // Starts at -1 so that the first 0 below can only have come from the writer.
    int result = -1;
    EXPECT_EQ(CaptureOutput([](std::FILE* f) { return WriteRealBlockCsv(f, 0); }, &result), "");
    EXPECT_EQ(result, 0);  // no block 0
    EXPECT_FALSE(CanWriteDataSet(kCsvRealBlock, 0));
    EXPECT_FALSE(CanWriteDataSet(2, -1));
    // The block index counts only for the real block kind; the memory images accept -1.
    EXPECT_TRUE(CanWriteDataSet(kCsvStdMem, -1));
    EXPECT_EQ(CaptureOutput([](std::FILE* f) { return WriteDataSetCsv(f, 2, -1); }, &result), "");
    EXPECT_EQ(result, 0);
    RealBlockData bad = ThreeReadings();
    // One past setting 9, which the average test writes. The empty output shows that the setting
    // is checked before the heading goes out.
    bad.setting = 10;
    EXPECT_EQ(CaptureOutput([&](std::FILE* f) { return WriteRealBlockCsv(f, bad); }, &result), "");
    EXPECT_EQ(result, 0);
}

TEST_F(CsvWriterTest, FailedWriteIsReported) {
    // A stream opened for reading refuses every write.
    std::string path = testing::TempDir() + "korvin_readonly-XXXXXX";
    // mkstemp replaces the X characters in place, hence the writable data(). The descriptor is
    // closed at once because the file is opened again by its path.
    const int fd = mkstemp(path.data());
    ASSERT_GE(fd, 0);
    close(fd);
    WriteWholeFile(path, "x");
    std::FILE* ro = std::fopen(path.c_str(), "rb");
    ASSERT_NE(ro, nullptr);
    EXPECT_EQ(WriteRealBlockCsv(ro, ThreeReadings()), 0);
    // The image is empty, so the heading is all there is to write, and its failure alone must give
    // 0.
    EXPECT_EQ(WriteAveMemCsv(ro, AveMemImage{}), 0);
    std::fclose(ro);
    std::remove(path.c_str());
}

// The year of INT64_MAX seconds does not fit the year field of struct tm, so the conversion to
// local time fails and fixed placeholders are printed. The date form ends in a comma because
// another field follows it; the time stands last on its line and has none.
TEST_F(CsvWriterTest, UnconvertibleTimePrintsPlaceholders) {
    EXPECT_EQ(FormatCsvDateTime(INT64_MAX), "00/00/0000 -1:-1:-1,");
    EXPECT_EQ(FormatCsvTime(INT64_MAX), "-1:-1:-1");
}

}  // namespace
