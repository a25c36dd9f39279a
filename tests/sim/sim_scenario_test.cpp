// Scenario text: what each key sets, and lines that are refused.
#include "tests/sim/sim_fixture.h"

namespace korvin::sim::test {
namespace {

TEST_F(SimTest, ScenarioSetsTheInstrumentUp) {
    std::string error;
    // The raw string begins with a line break, so the first line is blank. Blank lines, comment
    // lines and trailing comments must all be accepted for this load to succeed.
    ASSERT_TRUE(LoadScenarioText(R"(
# comment line
low_battery = 1          # trailing comment
selected_memory = 2
setting = 5
interval = 3
clock = 2006-12-31 23:59:58
std_block = 0; 2006-12-31 23:59:40; 30.0 30.5 31.0
std_block = 9; 2007-01-02 10:00:00; 100 200
ave_memory = empty
samples = 1.5 2.5
stall_timeout_ms = 1500
descriptors = 09 02 12 00 01 01 00 80 32  09 04 00 00 00 ff 00 00 00
)",
                                 &error))
        << error;
    InstrumentState st = State();
    EXPECT_TRUE(st.lowBattery);
    EXPECT_EQ(st.selectedMemory, 2);
    EXPECT_EQ(st.setting, 5);
    EXPECT_EQ(st.interval, 3);
    EXPECT_EQ(st.clock, (DateTime{2006, 12, 31, 23, 59, 58}));
    // Repeated std_block lines append in text order and replace the three records present by
    // default. Index 1 is therefore the block with setting 9, whose kind is 12.
    ASSERT_EQ(StandardMemory().size(), 2u);
    EXPECT_EQ(StandardMemory()[1].summary.kind, 12);
    EXPECT_EQ(StandardMemory()[0].readings[2].raw, 31.0f);
    EXPECT_TRUE(AverageMemory().empty());
    EXPECT_EQ(SampleValue(0), 1.5f);
    EXPECT_EQ(SampleValue(5), 2.5f);
    // The hex text holds a 9-byte configuration and a 9-byte interface descriptor; the wider gap
    // between them doesn't matter.
    EXPECT_EQ(Descriptors().size(), 18u);
    // Not streaming, memory 2 selected, low battery, two standard records and no average ones.
    EXPECT_EQ(In(REQ_GET_STATUS, 6).data, (std::vector<uint8_t>{0, 2, 0, 1, 2, 0}));
}

TEST_F(SimTest, ScenarioFaultsAndPresence) {
    std::vector<bool> seen;
    // Subscribed before the first load so that every later change of presence lands in seen.
    int id = SubscribeDeviceChange([&](bool p) { seen.push_back(p); });
    // Both keys start with the request number. For fail_request the second number says which
    // occurrence fails, so the first query passes and the second does not; for short_reply it is
    // the number of bytes delivered, 3 of the 6 status bytes.
    ASSERT_TRUE(LoadScenarioText("fail_request = 17 2\nshort_reply = 16 3\n"));
    EXPECT_TRUE(In(REQ_CONNECT_QUERY, 3).ok);
    EXPECT_FALSE(In(REQ_CONNECT_QUERY, 3).ok);
    EXPECT_EQ(In(REQ_GET_STATUS, 6).data.size(), 3u);

    ASSERT_TRUE(LoadScenarioText("present = 0\n"));
    EXPECT_FALSE(IsPresent());
    ASSERT_TRUE(LoadScenarioText("vanish_after = 67\n"));  // a load resets: present again
    EXPECT_TRUE(IsPresent());
    // The old handle was opened before the instrument went away, so the test swaps it for a new
    // one before sending.
    port_->close(dev_);
    dev_ = OpenPath(kDevicePath);
    // The request that triggers the vanishing still succeeds; the instrument is gone only
    // afterwards.
    EXPECT_TRUE(Out(REQ_CONNECT).ok);
    EXPECT_FALSE(IsPresent());
    // The notices come from present = 0, from the reset in the next load, and from the vanishing.
    // The first load gives none, because the instrument was present before and after it.
    EXPECT_EQ(seen, (std::vector<bool>{false, true, false}));
    UnsubscribeDeviceChange(id);
}

// The real clock's zero is boot time: a vanish time in a scenario file only
// makes sense counted from the load.
TEST_F(SimTest, ScenarioVanishTimeCountsFromTheLoad) {
    // Moves the clock well past 500 ms first. Counted from the clock's zero the vanish time would
    // already be over at the load.
    clock_->AdvanceMs(60000);
    ASSERT_TRUE(LoadScenarioText("vanish_at_ms = 500\n"));
    // 499 ms and then 1 ms pin the boundary: the instrument is gone at exactly 500 ms, not one
    // step later.
    clock_->AdvanceMs(499);
    EXPECT_TRUE(IsPresent());
    clock_->AdvanceMs(1);
    EXPECT_FALSE(IsPresent());
}

TEST_F(SimTest, ScenarioStreamingAtStart) {
    ASSERT_TRUE(LoadScenarioText("interval = 0\nstreaming = 1\n"));
    EXPECT_EQ(In(REQ_GET_STATUS, 6).data[0], 1);
    KorvinHandle p = OpenPipe(0);
    const int64_t t0 = clock_->NowMs();
    EXPECT_TRUE(Read(p, 4).ok);
    // The key starts the stream without the two start requests. The first sample is due one full
    // 50 ms interval after the load, not at once.
    EXPECT_EQ(clock_->NowMs(), t0 + 50);
    port_->close(p);
}

TEST_F(SimTest, BadScenarioLinesAreRefusedWithTheirNumber) {
    // The rows cover values just out of range, missing or surplus fields, and text left over after
    // a number. The wrap matters because 4294967297 is 2^32 + 1 and would become 1, a valid count.
    const char* bad[] = {
        "no equals sign",
        "unknown_key = 1",
        "low_battery = 2",
        "setting = 10",
        "interval = -1",
        "selected_memory = 3",
        "clock = 2006-13-01 00:00:00",
        "clock = 1999-01-01 00:00:00",
        "clock = yesterday",
        "std_block = 0; 2006-12-31 23:59:40; 1 2 3 4 5 6 7 8 9 10 11",
        "std_block = 10; 2006-12-31 23:59:40; 1",
        "ave_record = 0; 2006-12-31; 1",
        "samples = 1 two 3",
        "descriptors = 09 zz",
        "fail_request = 300",
        "fail_request = 16 4294967297",  // a count past int would wrap
        "vanish_after = 16 2147483648",
        "fail_request =",
        "stall_read = 3",
        "short_reply = 16",
        "std_memory = full",
        "setting = 5x",
    };
    for (const char* line : bad) {
        SCOPED_TRACE(line);
        std::string error;
        std::string text = std::string("low_battery = 1\n\n") + line + "\n";
        EXPECT_FALSE(LoadScenarioText(text, &error));
        EXPECT_NE(error.find("line 3"), std::string::npos) << error;
        // Nothing of a refused scenario stays applied.
        EXPECT_FALSE(State().lowBattery);
    }
    std::string error;
    EXPECT_FALSE(LoadScenarioFile("/nonexistent/korvin.scn", &error));
    EXPECT_FALSE(error.empty());
}

// The message says what is wrong with the line, not only where it is.
TEST_F(SimTest, RefusedLinesSayWhy) {
    struct Case {
        const char* line;
        const char* says;
    };
    // clang-format off
    const Case cases[] = {
        {"bogus_key = 3",   "line 1: unknown key \"bogus_key\": bogus_key = 3"},
        {"low_battery = 2", "line 1: bad value for low_battery: low_battery = 2"},
        {"clock = never",   "line 1: bad value for clock: clock = never"},
        {"just words",      "line 1: not a \"key = value\" line: just words"},
    };
    // clang-format on
    for (const Case& c : cases) {
        std::string error;
        // The text has no final line break, so the last line must be parsed and reported without
        // one.
        EXPECT_FALSE(LoadScenarioText(c.line, &error));
        EXPECT_EQ(error, c.says);
    }
}

// A huge refused line is not repeated whole, and its cut leaves no broken
// UTF-8 character behind.
TEST_F(SimTest, LongRefusedLineIsCut) {
    std::string euros;
    // 2^18 characters of three bytes make 786432 bytes. A cut at a fixed byte position can fall
    // inside one of them, which the one-byte filler can't show.
    for (int i = 0; i < 1 << 18; ++i) euros += "\xE2\x82\xAC";  // three bytes each
    for (const std::string& filler : {std::string(10 << 20, 'x'), euros}) {
        std::string error;
        EXPECT_FALSE(LoadScenarioText("samples = 1 " + filler, &error));
        EXPECT_LT(error.size(), 200u);
        // rfind with position 0 can match only at the start, so this is a prefix test that doesn't
        // search the whole string.
        EXPECT_EQ(error.rfind("line 1: bad value for samples: samples = 1 ", 0), 0u) << error;
        ASSERT_GE(error.size(), 3u);
        EXPECT_EQ(error.substr(error.size() - 3), "...");
        const std::string kept = error.substr(0, error.size() - 3);
        // Ends on a whole character: no lead byte without its continuation.
        size_t lead = kept.size();
        while (lead > 0 && (static_cast<unsigned char>(kept[lead - 1]) & 0xC0) == 0x80) --lead;
        // The loop stepped back over continuation bytes, so the byte at lead - 1 starts the last
        // character.
        ASSERT_GT(lead, 0u);
        const unsigned char first = static_cast<unsigned char>(kept[lead - 1]);
        const size_t length = first < 0x80 ? 1 : first < 0xE0 ? 2 : first < 0xF0 ? 3 : 4;
        // The bytes from that start to the end must be as many as the first byte announces. A cut
        // after E2 82 would leave 2 where 3 are due.
        EXPECT_EQ(kept.size() - (lead - 1), length) << error;
    }
}

// A file that cannot be read says why, in the system's words.
TEST_F(SimTest, UnreadableScenarioFileSaysWhy) {
    std::string error;
    EXPECT_FALSE(LoadScenarioFile("/nonexistent/korvin.scn", &error));
    EXPECT_EQ(error, "cannot read /nonexistent/korvin.scn: No such file or directory");
    // On Linux a directory can be opened for reading and only the read itself fails, so the loader
    // has to report read errors as well as open errors.
    EXPECT_FALSE(LoadScenarioFile("/", &error));
    EXPECT_EQ(error, "cannot read /: Is a directory");
}

}  // namespace
}  // namespace korvin::sim::test
