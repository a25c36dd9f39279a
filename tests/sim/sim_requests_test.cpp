// The simulator's answers to vendor requests and driver control codes.
#include "tests/sim/sim_fixture.h"

namespace korvin::sim::test {
namespace {

// Each row pairs a request with the selector and exact reply length it is accepted with.
// MalformedRequestsFailLikeAStall sends the same three requests with a wrong length or selector
// and expects them to fail.
TEST_F(SimTest, HandshakeRequestsAnswerWithTheirFullLength) {
    struct Row {
        uint8_t request;
        uint8_t selector;
        uint16_t length;
    };
    for (Row r :
         {Row{REQ_CONNECT_PROBE, 2, 16}, Row{REQ_CONNECT_QUERY, 0, 3}, Row{REQ_GET_STATUS, 0, 6}}) {
        SCOPED_TRACE(static_cast<int>(r.request));
        Reply rep = In(r.request, r.length, r.selector);
        ASSERT_TRUE(rep.ok);
        EXPECT_EQ(rep.data.size(), r.length);
    }
    // Connect carries no data in either direction, so the ok flag is the whole answer.
    Reply connect = Out(REQ_CONNECT);
    ASSERT_TRUE(connect.ok);
    EXPECT_TRUE(connect.data.empty());
}

TEST_F(SimTest, StatusReportsStreamingMemoryBatteryAndCounts) {
    SetLowBattery(true);
    // With the average memory emptied the last status byte must be 0, while byte 4 shows the 3
    // standard records the fixture starts with. Byte 3 is the low battery flag set above.
    SetAverageMemory({});
    Reply st = In(REQ_GET_STATUS, 6);
    ASSERT_TRUE(st.ok);
    EXPECT_EQ(st.data, (std::vector<uint8_t>{0, 1, 0, 1, 3, 0}));

    StartStream(1);
    st = In(REQ_GET_STATUS, 6);
    EXPECT_EQ(st.data[0], 1);
    ASSERT_TRUE(Out(REQ_RT_STOP).ok);
    EXPECT_EQ(In(REQ_GET_STATUS, 6).data[0], 0);
}

TEST_F(SimTest, StatusByteOneFollowsEachMemorySelection) {
    // The sequence changes the selection in both directions and also repeats each value, so a
    // toggle or a stale byte would show. It ends on 1, which is the value the refused selectors
    // below must leave in place.
    for (uint8_t sel : std::vector<uint8_t>{2, 1, 1, 2, 2, 1}) {
        ASSERT_TRUE(Out(REQ_SELECT_MEMORY, {sel}).ok);
        EXPECT_EQ(In(REQ_GET_STATUS, 6).data[1], sel);
    }
    // A selector the instrument does not know is refused and changes nothing.
    EXPECT_FALSE(Out(REQ_SELECT_MEMORY, {3}).ok);
    EXPECT_FALSE(Out(REQ_SELECT_MEMORY, {0}).ok);
    EXPECT_EQ(In(REQ_GET_STATUS, 6).data[1], 1);
}

TEST_F(SimTest, MalformedRequestsFailLikeAStall) {
    struct Row {
        const char* what;
        std::array<uint8_t, KORVIN_REQUEST_BLOCK_SIZE> block;
        uint32_t outLen;
    };
    // Takes the block by value and returns the patched copy, so a row can set a byte that
    // MakeBlock has no argument for.
    auto with = [](std::array<uint8_t, KORVIN_REQUEST_BLOCK_SIZE> b, size_t at, uint8_t v) {
        b[at] = v;
        return b;
    };
    // The last column is the size of the reply buffer handed to Send. It equals the requested
    // length for IN rows and is 0 for OUT rows, except in the final row, where a length of 6 meets
    // a buffer of 4.
    const Row rows[] = {
        {"option byte set", with(MakeBlock(false, 0, REQ_GET_STATUS, 0, 6, {}), 2, 1), 6},
        {"index set", with(MakeBlock(false, 0, REQ_GET_STATUS, 0, 6, {}), 7, 1), 6},
        {"value on a memory selection", MakeBlock(true, 0, REQ_SELECT_MEMORY, 2, 1, {2}), 0},
        {"status too short", MakeBlock(false, 0, REQ_GET_STATUS, 0, 5, {}), 5},
        {"status too long", MakeBlock(false, 0, REQ_GET_STATUS, 0, 7, {}), 7},
        {"probe of 15", MakeBlock(false, 2, REQ_CONNECT_PROBE, 0, 15, {}), 15},
        {"probe without selector 2", MakeBlock(false, 0, REQ_CONNECT_PROBE, 0, 16, {}), 16},
        {"query of 4", MakeBlock(false, 0, REQ_CONNECT_QUERY, 0, 4, {}), 4},
        {"status sent OUT", MakeBlock(true, 0, REQ_GET_STATUS, 0, 6, {0, 0, 0, 0, 0, 0}), 0},
        {"connect asked IN", MakeBlock(false, 0, REQ_CONNECT, 0, 0, {}), 0},
        {"connect with data", MakeBlock(true, 0, REQ_CONNECT, 0, 1, {0}), 0},
        {"no type flag", MakeBlock(false, 0, REQ_GET_STATUS, 0, 6, {}, false), 6},
        {"select without data", MakeBlock(true, 0, REQ_SELECT_MEMORY, 0, 0, {}), 0},
        {"hold of 2 bytes", MakeBlock(true, 0, REQ_SET_HOLD, 0, 2, {0, 1}), 0},
        {"clock of 5 bytes", MakeBlock(true, 0, REQ_SET_CLOCK, 0, 5, {6, 1, 1, 0, 0}), 0},
        {"length above 64", MakeBlock(false, 0, REQ_GET_STATUS, 0, 65, {}), 65},
        {"unknown request", MakeBlock(false, 0, 99, 0, 6, {}), 6},
        {"setting 10", MakeBlock(true, 0, REQ_SET_SETTING, 10, 0, {}), 0},
        {"interval 5", MakeBlock(true, 0, REQ_SET_INTERVAL, 0, 1, {5}), 0},
        {"out buffer smaller than length", MakeBlock(false, 0, REQ_GET_STATUS, 0, 6, {}), 4},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_FALSE(Send(r.block, r.outLen).ok);
    }
    auto log = RequestLog();
    // A refused request is still logged, one entry per Send, with ok false. A test that counts log
    // entries has to include its failures.
    ASSERT_EQ(log.size(), std::size(rows));
    for (const auto& rec : log) EXPECT_FALSE(rec.ok);
    // The rows asking for setting 10 and interval 5 lie one past the highest accepted values, 9
    // and 4. Setting 0 and interval 1 are the start values, so nothing was stored or clamped.
    EXPECT_EQ(State().setting, 0);
    EXPECT_EQ(State().interval, 1);
}

TEST_F(SimTest, SettingsRequestsReachTheStateAndTheLogs) {
    // The setting travels in the request's value field with no data bytes, unlike the interval,
    // analog output and hold time, which are sent as data.
    ASSERT_TRUE(Out(REQ_SET_SETTING, {}, 7).ok);
    ASSERT_TRUE(Out(REQ_SET_INTERVAL, {4}).ok);
    // The bytes are a big-endian IEEE float: 0x41200000 has exponent 130 - 127 = 3 and fraction
    // 1.25, so 1.25 * 8 = 10.
    ASSERT_TRUE(Out(REQ_SET_ANALOG_OUT, {0x41, 0x20, 0x00, 0x00}).ok);  // 10.0
    // The hold time is a big-endian signed 32-bit number, so a negative value is accepted and
    // kept. In the next request 0x07D0 is 7 * 256 + 208 = 2000.
    ASSERT_TRUE(Out(REQ_SET_HOLD, {0xFF, 0xFF, 0xFF, 0xFE}).ok);        // -2
    ASSERT_TRUE(Out(REQ_SET_HOLD, {0x00, 0x00, 0x07, 0xD0}).ok);        // 2000
    InstrumentState st = State();
    EXPECT_EQ(st.setting, 7);
    EXPECT_EQ(st.interval, 4);
    EXPECT_EQ(st.analogOut, 10.0f);
    EXPECT_EQ(st.holdMs, 2000);

    auto log = RequestLog();
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[0].request, REQ_SET_SETTING);
    EXPECT_EQ(log[0].value, 7);
    EXPECT_TRUE(log[0].isOut);
    EXPECT_TRUE(log[0].typeFlag);
    EXPECT_EQ(log[2].data, (std::vector<uint8_t>{0x41, 0x20, 0x00, 0x00}));
    // One snapshot is added for each accepted setting request. The hold time of -2 can therefore
    // still be seen at index 3, although State() shows only the later 2000.
    auto states = StateLog();
    ASSERT_EQ(states.size(), 5u);
    EXPECT_EQ(states[3].holdMs, -2);
    EXPECT_EQ(states[4].holdMs, 2000);

    // A status request changes nothing and adds no state entry.
    ASSERT_TRUE(In(REQ_GET_STATUS, 6).ok);
    EXPECT_EQ(StateLog().size(), 5u);
    // For an IN request the log's data holds the reply, here the 6 status bytes; for an OUT
    // request it holds the bytes sent, as in log[2] above.
    EXPECT_EQ(RequestLog().back().data.size(), 6u);
}

TEST_F(SimTest, StreamingNeedsBothStartsInOrder) {
    struct Row {
        const char* what;
        std::vector<uint8_t> requests;
        bool streaming;
    };
    const Row rows[] = {
        {"1 then 2", {REQ_RT_START_1, REQ_RT_START_2}, true},
        {"2 alone", {REQ_RT_START_2}, false},
        {"2 then 1", {REQ_RT_START_2, REQ_RT_START_1}, false},
        {"1 then stop then 2", {REQ_RT_START_1, REQ_RT_STOP, REQ_RT_START_2}, false},
        {"1, 2, stop", {REQ_RT_START_1, REQ_RT_START_2, REQ_RT_STOP}, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Without this a first start left over from one row could arm the next, and "2 alone"
        // would no longer test a lone second start. The fixture's device handle stays usable
        // across the reset.
        Reset();
        // Every request succeeds even when it comes out of order. Only the resulting state tells
        // whether the sequence started the stream, so a caller can't rely on the reply.
        for (uint8_t q : r.requests) ASSERT_TRUE(Out(q).ok);
        EXPECT_EQ(State().streaming, r.streaming);
    }
}

TEST_F(SimTest, ClearMemoryEmptiesOnlyTheSelectedMemory) {
    ASSERT_TRUE(Out(REQ_SELECT_MEMORY, {2}).ok);
    ASSERT_TRUE(Out(REQ_CLEAR_MEMORY).ok);
    // Memory 2 was selected for the clear, so the average count in byte 5 is 0 and the standard
    // count in byte 4 keeps its 3 records.
    Reply st = In(REQ_GET_STATUS, 6);
    EXPECT_EQ(st.data[4], 3);
    EXPECT_EQ(st.data[5], 0);
    ASSERT_TRUE(Out(REQ_SELECT_MEMORY, {1}).ok);
    ASSERT_TRUE(Out(REQ_CLEAR_MEMORY).ok);
    EXPECT_EQ(In(REQ_GET_STATUS, 6).data[4], 0);
}

TEST(SimBcd, DateTimeRoundTrips) {
    struct Row {
        std::array<uint8_t, 6> bytes;
        DateTime t;
    };
    // Each byte holds two decimal digits and the year counts from 2000, so 0x99 is 2099. Six zero
    // bytes are a special case: they decode to a default DateTime, although a month of 0 beside a
    // nonzero year is refused below.
    const Row rows[] = {
        {{0x06, 0x12, 0x31, 0x23, 0x59, 0x58}, {2006, 12, 31, 23, 59, 58}},
        {{0x00, 0x01, 0x01, 0x00, 0x00, 0x00}, {2000, 1, 1, 0, 0, 0}},
        {{0x99, 0x02, 0x28, 0x12, 0x30, 0x09}, {2099, 2, 28, 12, 30, 9}},
        {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, {}},
    };
    for (const Row& r : rows) {
        DateTime t;
        ASSERT_TRUE(DecodeBcdDateTime(r.bytes.data(), &t));
        EXPECT_EQ(t, r.t);
        EXPECT_EQ(EncodeBcdDateTime(r.t), r.bytes);
    }
    // Digits need a check of their own besides the ranges. Year byte 0x0A taken as 0 * 10 + 10
    // would pass as 2010, so only the digit test can refuse it.
    const std::array<uint8_t, 6> bad[] = {
        // clang-format off
        {0x06, 0x13, 0x01, 0, 0, 0},        // month 13
        {0x06, 0x00, 0x01, 0, 0, 0},        // month 0
        {0x06, 0x12, 0x32, 0, 0, 0},        // day 32
        {0x06, 0x12, 0x31, 0x24, 0, 0},     // hour 24
        {0x06, 0x12, 0x31, 0x23, 0x60, 0},  // minute 60
        {0x0A, 0x12, 0x31, 0, 0, 0},        // not a decimal digit
        {0x06, 0x1A, 0x31, 0, 0, 0},
        // clang-format on
    };
    for (const auto& b : bad) {
        DateTime t;
        EXPECT_FALSE(DecodeBcdDateTime(b.data(), &t));
    }
}

TEST_F(SimTest, SetClockRequestSetsTheCalendarWhichThenRuns) {
    ASSERT_TRUE(Out(REQ_SET_CLOCK, {0x06, 0x12, 0x31, 0x23, 0x59, 0x58}).ok);
    EXPECT_EQ(InstrumentClock(), (DateTime{2006, 12, 31, 23, 59, 58}));
    // 58 s plus 2.5 s is 60.5 s, which shows as 00:00:00 because the calendar has whole seconds
    // only.
    clock_->AdvanceMs(2500);  // over midnight and the new year
    EXPECT_EQ(InstrumentClock(), (DateTime{2007, 1, 1, 0, 0, 0}));
    // January and February 2007 have 31 + 28 = 59 days, so 59 days on from 1 January is 1 March. A
    // wrongly added leap day would give 29 February.
    clock_->AdvanceMs(86400 * 1000LL * 59);  // 2007 is no leap year
    EXPECT_EQ(InstrumentClock(), (DateTime{2007, 3, 1, 0, 0, 0}));

    EXPECT_FALSE(Out(REQ_SET_CLOCK, {0x06, 0x13, 0x01, 0x00, 0x00, 0x00}).ok);
    // The refused request adds no state entry, so the last one is still from the first SET_CLOCK.
    // It keeps the time as it was set, not the time the calendar has since run on to.
    EXPECT_EQ(StateLog().back().clock, (DateTime{2006, 12, 31, 23, 59, 58}));
}

TEST_F(SimTest, DriverCodesWhilePresent) {
    // The 0xAA fill makes the zero check at the end meaningful: zeros after the descriptors must
    // have been written by the request. The same buffer serves as input and output.
    std::vector<uint8_t> desc(KORVIN_DESCRIPTOR_SET_SIZE, 0xAA);
    uint32_t got = 0;
    ASSERT_EQ(port_->request(dev_, IOCTL_GET_DESCRIPTORS, desc.data(), 512, desc.data(), 512, &got),
              1);
    EXPECT_EQ(got, 512u);
    // Configuration, one interface, three endpoints, then zeros.
    const size_t total = 9 + 9 + 3 * 7;
    EXPECT_EQ(desc[0], 9);
    EXPECT_EQ(desc[1], 2);
    // The total length is little-endian and covers the configuration with everything below it: 9 +
    // 9 + 21 = 39.
    EXPECT_EQ(desc[2] | desc[3] << 8, static_cast<int>(total));
    EXPECT_EQ(desc[4], 1);
    EXPECT_EQ(desc[9 + 4], 3);
    // The endpoint descriptors start at 18 and are 7 bytes apart, so the second starts at 25.
    // Offset 2 is the address, whose top bit marks an IN endpoint: 0x81 is endpoint 1, IN.
    EXPECT_EQ(desc[18 + 2], 0x81);
    EXPECT_EQ(desc[18 + 3], 2);  // bulk
    EXPECT_EQ(desc[25 + 2], 0x82);
    for (size_t i = total; i < desc.size(); ++i) ASSERT_EQ(desc[i], 0) << i;

    uint32_t working = 0;
    ASSERT_EQ(port_->request(dev_, IOCTL_IS_WORKING, nullptr, 0, &working, 4, &got), 1);
    EXPECT_EQ(working, 1u);
    EXPECT_EQ(port_->request(dev_, IOCTL_RESET_DEVICE, nullptr, 0, nullptr, 0, &got), 1);
    // RESET_PIPE belongs to a pipe handle, not the device.
    EXPECT_EQ(port_->request(dev_, IOCTL_RESET_PIPE, nullptr, 0, nullptr, 0, &got), 0);
    KorvinHandle p = OpenPipe(0);
    EXPECT_EQ(port_->request(p, IOCTL_RESET_PIPE, nullptr, 0, nullptr, 0, &got), 1);
    // The split holds the other way round too: a pipe handle refuses a code that belongs to the
    // device.
    EXPECT_EQ(port_->request(p, IOCTL_IS_WORKING, nullptr, 0, &working, 4, &got), 0);
    EXPECT_EQ(port_->close(p), 1);
    EXPECT_EQ(port_->request(dev_, 0x220014u, nullptr, 0, nullptr, 0, &got), 0);
}

TEST_F(SimTest, ReplacedDescriptorsAreReturnedZeroFilled) {
    auto two = MakeDescriptors({2, 1});
    SetDescriptors(two);
    std::vector<uint8_t> desc(512, 0xAA);
    uint32_t got = 0;
    ASSERT_EQ(port_->request(dev_, IOCTL_GET_DESCRIPTORS, desc.data(), 512, desc.data(), 512, &got),
              1);
    EXPECT_TRUE(std::equal(two.begin(), two.end(), desc.begin()));
    EXPECT_EQ(desc[4], 2);
    // The configuration, the first interface and its two endpoints take 9 + 9 + 14 = 32 bytes, so
    // the second interface starts at 32 and its number is at 34.
    EXPECT_EQ(desc[9 + 9 + 7 + 7 + 2], 1);  // second interface's number
    EXPECT_EQ(desc[two.size()], 0);
}

TEST_F(SimTest, EnumerationAndPaths) {
    char path[256];
    EXPECT_EQ(port_->enumerate(0, path, sizeof path), KORVIN_ENUM_OK);
    EXPECT_STREQ(path, kDevicePath);
    EXPECT_EQ(port_->enumerate(1, path, sizeof path), KORVIN_ENUM_NO_MORE);
    // A buffer too short for the path gives FAILED, not NO_MORE, so a caller listing devices can
    // tell an error from the end of the list.
    EXPECT_EQ(port_->enumerate(0, path, 4), KORVIN_ENUM_FAILED);

    struct Row {
        std::string path;
        bool opens;
    };
    const std::string dev = kDevicePath;
    // A pipe name needs exactly two digits and a number from 00 to 02. Anything else after the
    // device path is refused, not cut back to a plain device open.
    const Row rows[] = {
        {dev, true},
        {dev + "\\PIPE00", true},
        {dev + "\\PIPE01", true},
        {dev + "\\PIPE02", true},
        {dev + "\\PIPE03", false},
        {dev + "\\PIPE0", false},
        {dev + "x", false},
        {"", false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.path);
        KorvinHandle h = OpenPath(r.path);
        EXPECT_EQ(h != KORVIN_INVALID_HANDLE, r.opens);
        // Closing each handle as it is opened is what lets the count below come back to the
        // fixture's single one.
        if (h != KORVIN_INVALID_HANDLE) {
            EXPECT_EQ(port_->close(h), 1);
        }
    }
    EXPECT_EQ(OpenHandleCount(), 1);  // the fixture's device handle
    EXPECT_EQ(port_->close(12345), 0);
}

}  // namespace
}  // namespace korvin::sim::test
