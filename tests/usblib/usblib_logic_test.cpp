// The library's result rules, device and pipe lifecycle and request block,
// driven through the twelve exports over a scripted driver port.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/usblib/descriptor_bytes.h"
#include "tests/usblib/fake_port.h"
#include "usblib/korvinusb.h"

namespace {

// Drives the exports over a scripted port and checks both the value the caller gets and the
// requests the port recorded. A test scripts the port first (members, replies and failures by
// request code, next handle number), then makes its calls, then reads the log back. The library
// keeps its open device, open pipe and descriptor cache between calls, so the order of calls
// within a test matters. Loops that declare a FakePort for each row expect the exports to reach
// that port instead of the fixture's, and to start with nothing open.
const std::string kPath = "\\\\?\\usb#korvin#1";

// The first 32-bit word of this set must not be zero, or the cache would count as invalid and be
// fetched again by later calls.
std::vector<uint8_t> OneInterfaceSet() {
    return MakeConfigurationSet({{0xFF, 0, 0, {{0x81, 2, 64, 0}, {0x82, 2, 64, 0}}}});
}

class LibraryTest : public ::testing::Test {
protected:
    // OpenDevice fetches the set during the open, so a test that wants another one has to replace
    // this reply before it opens the device.
    void SetUp() override { port.reply[IOCTL_GET_DESCRIPTORS] = OneInterfaceSet(); }
    // The word is copied in the machine's own byte order, and IsWorkingDevice is expected to hand
    // back the same 32-bit value.
    void SetWorking(int32_t answer) {
        std::vector<uint8_t> bytes(4);
        std::memcpy(bytes.data(), &answer, 4);
        port.reply[IOCTL_IS_WORKING] = bytes;
    }
    FakePort port;
};

// With nothing open, every export answers its failure value and leaves the
// driver alone.
TEST_F(LibraryTest, NothingOpenFailsWithoutTouchingTheDriver) {
    // Both buffers are real, so the -1 of the transfer rows comes from the missing device or pipe
    // and not from a missing buffer.
    unsigned char data[8] = {};
    char buf[4];
    // The transfers fail with -1 because 0 is a valid byte count for them. The other exports
    // answer 0 on failure.
    const struct {
        const char* name;
        std::function<int()> call;
        int expected;
    } rows[] = {
        {"CloseDevice", [] { return CloseDevice(); }, 0},
        {"IsWorkingDevice", [] { return IsWorkingDevice(); }, 0},
        {"ResetDevice", [] { return ResetDevice(); }, 0},
        {"ClosePipe", [] { return ClosePipe(); }, 0},
        {"ResetPipe", [] { return ResetPipe(); }, 0},
        {"ReadPipe", [&] { return ReadPipe(4, buf); }, -1},
        {"ControlTransfer IN", [&] { return ControlTransfer(0, 2, 0, 0, 16, 0, 0, 6, data); }, -1},
        {"ControlTransfer OUT", [&] { return ControlTransfer(1, 2, 0, 0, 67, 0, 0, 0, data); }, -1},
        {"GetConfigurationDescriptor", [] { return GetConfigurationDescriptor(0); }, 0},
        {"GetInterfaceDescriptor", [] { return GetInterfaceDescriptor(0, 1); }, 0},
        {"GetEndpointDescriptor", [] { return GetEndpointDescriptor(0, 0, 2); }, 0},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.call(), row.expected) << row.name;
    }
    EXPECT_TRUE(port.calls.empty());
}

TEST_F(LibraryTest, OpenDeviceTakesTheFirstMemberThatOpens) {
    // The walk passes over an entry that fails to enumerate, then over "first", which is listed
    // but does not open, and stops at "second". That makes three enumerations but only two opens.
    port.members = {{KORVIN_ENUM_FAILED, ""},
                    {KORVIN_ENUM_OK, "first"},
                    {KORVIN_ENUM_OK, "second"},
                    {KORVIN_ENUM_OK, "third"}};
    port.openResults["first"] = KORVIN_INVALID_HANDLE;
    port.openResults["second"] = 7;
    EXPECT_EQ(OpenDevice(), 1);
    const auto opens = port.Calls("open");
    ASSERT_EQ(opens.size(), 2u);
    EXPECT_EQ(std::string(opens[1].in.begin(), opens[1].in.end()), "second");
    EXPECT_EQ(port.Calls("enumerate").size(), 3u);  // never asked for "third"
    // The descriptor set was fetched on the new handle, 512 bytes each way.
    const auto fills = port.Requests(IOCTL_GET_DESCRIPTORS);
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].handle, 7);
    EXPECT_EQ(fills[0].in.size(), 512u);
    EXPECT_EQ(fills[0].outLen, 512u);
    EXPECT_EQ(GetConfigurationDescriptor(0), 1);
}

TEST_F(LibraryTest, OpenDeviceFindsNothing) {
    // The walk ends with one enumeration that finds the end of the list: an empty list takes 1,
    // and two members that do not open take 2 + 1 = 3.
    const struct {
        const char* name;
        std::vector<FakeMember> members;
        bool failOpen;
        size_t enumerations;
    } rows[] = {
        {"empty list", {}, false, 1},
        {"no member opens", {{KORVIN_ENUM_OK, "a"}, {KORVIN_ENUM_OK, "b"}}, true, 3},
        // A list that only ever fails is given up after a bounded number of
        // members instead of holding the caller forever.
        {"every member fails", std::vector<FakeMember>(100000, {KORVIN_ENUM_FAILED, ""}), false,
         256},
    };
    for (const auto& row : rows) {
        FakePort p;
        p.members = row.members;
        p.failOpen = row.failOpen;
        EXPECT_EQ(OpenDevice(), 0) << row.name;
        EXPECT_EQ(p.Calls("enumerate").size(), row.enumerations) << row.name;
        EXPECT_TRUE(p.Requests(IOCTL_GET_DESCRIPTORS).empty()) << row.name;
        // A failed OpenDevice must leave nothing behind that could be closed.
        EXPECT_EQ(CloseDevice(), 0) << row.name;
    }
}

TEST_F(LibraryTest, SecondOpenDeviceAnswersZeroAndKeepsTheDevice) {
    ASSERT_EQ(OpenDevice(), 1);
    // Clearing the log here lets the empty check below speak for the second open alone, which must
    // be refused before the driver is asked anything.
    port.calls.clear();
    EXPECT_EQ(OpenDevice(), 0);
    EXPECT_TRUE(port.calls.empty());
    SetWorking(1);
    EXPECT_EQ(IsWorkingDevice(), 1);
    EXPECT_EQ(CloseDevice(), 1);
    EXPECT_EQ(CloseDevice(), 0);
}

TEST_F(LibraryTest, FailedCloseKeepsTheDeviceInUse) {
    // Fixing the next handle number lets the test name the handle whose close is to fail.
    port.nextHandle = 42;
    ASSERT_EQ(OpenDevice(), 1);
    port.failClose[42] = true;
    EXPECT_EQ(CloseDevice(), 0);
    EXPECT_EQ(GetConfigurationDescriptor(0), 1);  // cache kept too
    unsigned char none[1] = {};
    // With no device open this call would answer -1. The 0 is the length of an OUT transfer
    // without data, so the device is still usable after the failed close.
    EXPECT_EQ(ControlTransfer(1, 2, 0, 0, 67, 0, 0, 0, none), 0);
    port.failClose[42] = false;
    EXPECT_EQ(CloseDevice(), 1);
    EXPECT_EQ(GetConfigurationDescriptor(0), 0);
}

TEST_F(LibraryTest, IsWorkingDeviceAnswersTheDriversWord) {
    // The last two values show that the driver's whole word comes back and is not reduced to 0 or
    // 1.
    for (int32_t answer : {1, 0, 0x12345678, -1}) {
        FakePort p;
        p.reply[IOCTL_GET_DESCRIPTORS] = OneInterfaceSet();
        std::vector<uint8_t> bytes(4);
        std::memcpy(bytes.data(), &answer, 4);
        p.reply[IOCTL_IS_WORKING] = bytes;
        ASSERT_EQ(OpenDevice(), 1);
        EXPECT_EQ(IsWorkingDevice(), answer);
        ASSERT_EQ(p.Requests(IOCTL_IS_WORKING).size(), 1u);
        EXPECT_EQ(p.Requests(IOCTL_IS_WORKING)[0].outLen, 4u);
        EXPECT_EQ(CloseDevice(), 1) << "a zero answer does not close the device";
    }
}

TEST_F(LibraryTest, DriverFailureInIsWorkingDeviceClosesTheDevice) {
    port.nextHandle = 9;
    ASSERT_EQ(OpenDevice(), 1);
    // A failed request differs from an answer of 0: the failure closes the device, while the zero
    // answer leaves it open.
    port.failCode[IOCTL_IS_WORKING] = true;
    EXPECT_EQ(IsWorkingDevice(), 0);
    const auto closes = port.Calls("close");
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_EQ(closes[0].handle, 9);
    EXPECT_EQ(GetConfigurationDescriptor(0), 0);
    // IsWorkingDevice has already closed handle 9, so there is nothing left to close.
    EXPECT_EQ(CloseDevice(), 0);
    EXPECT_EQ(ControlTransfer(0, 2, 0, 0, 16, 0, 0, 0, nullptr), -1);
    EXPECT_EQ(OpenDevice(), 1) << "the device can be opened again";
}

// The cache is fetched only while it is not valid (first 32-bit word 0).
TEST_F(LibraryTest, DescriptorCacheIsFetchedOnlyWhileInvalid) {
    SetWorking(1);
    // A cache that stays invalid is fetched by the open and again by each check, 1 + 3 = 4 times;
    // a valid one is fetched once. The interface count is byte 4 of the set. In the third row that
    // byte is 1, yet the answer is 0 because the first word is zero. In the last row the bytes 0,
    // 0, 0, 1 make a nonzero word, so the set is valid and byte 4 gives 2.
    const struct {
        const char* name;
        std::vector<uint8_t> set;
        bool fail;
        size_t fetchesAfterThreeChecks;  // OpenDevice + 3 x IsWorkingDevice
        int interfaces;
    } rows[] = {
        {"valid set", OneInterfaceSet(), false, 1, 1},
        {"driver fails", OneInterfaceSet(), true, 4, 0},
        {"first word zero", {0, 0, 0, 0, 1, 1, 0, 0x80, 50}, false, 4, 0},
        {"only byte 3 set", {0, 0, 0, 1, 2}, false, 1, 2},
    };
    for (const auto& row : rows) {
        FakePort p;
        // This carries over the working answer scripted on the fixture's port; the next line then
        // replaces the descriptor reply with the row's.
        p.reply = port.reply;
        p.reply[IOCTL_GET_DESCRIPTORS] = row.set;
        p.failCode[IOCTL_GET_DESCRIPTORS] = row.fail;
        // The open succeeds even when the descriptor fetch fails or brings an invalid set.
        ASSERT_EQ(OpenDevice(), 1) << row.name;
        for (int i = 0; i < 3; ++i) EXPECT_EQ(IsWorkingDevice(), 1) << row.name;
        EXPECT_EQ(p.Requests(IOCTL_GET_DESCRIPTORS).size(), row.fetchesAfterThreeChecks)
            << row.name;
        EXPECT_EQ(GetConfigurationDescriptor(0), row.interfaces) << row.name;
    }
}

TEST_F(LibraryTest, CacheFollowsTheDevice) {
    SetWorking(1);
    ASSERT_EQ(OpenDevice(), 1);
    EXPECT_EQ(GetConfigurationDescriptor(0), 1);
    ASSERT_EQ(CloseDevice(), 1);
    EXPECT_EQ(GetConfigurationDescriptor(0), 0);
    // A new device brings its own set.
    port.reply[IOCTL_GET_DESCRIPTORS] =
        MakeConfigurationSet({{0xFF, 0, 0, {}}, {0xFF, 0, 0, {}}, {0xFF, 0, 0, {}}});
    ASSERT_EQ(OpenDevice(), 1);
    // The first device had one interface, so 3 can only come from a new fetch during the second
    // open.
    EXPECT_EQ(GetConfigurationDescriptor(0), 3);
}

TEST_F(LibraryTest, ResetsGoToTheirHandles) {
    port.nextHandle = 20;
    ASSERT_EQ(OpenDevice(), 1);  // device 20
    ASSERT_EQ(OpenPipe(1), 1);   // probe 21, pipe 22
    EXPECT_EQ(ResetDevice(), 1);
    EXPECT_EQ(ResetPipe(), 1);
    ASSERT_EQ(port.Requests(IOCTL_RESET_DEVICE).size(), 1u);
    EXPECT_EQ(port.Requests(IOCTL_RESET_DEVICE)[0].handle, 20);
    ASSERT_EQ(port.Requests(IOCTL_RESET_PIPE).size(), 1u);
    EXPECT_EQ(port.Requests(IOCTL_RESET_PIPE)[0].handle, 22);
    // The handles stay open and only the driver's answer changes, so the same two calls now report
    // 0.
    port.failCode[IOCTL_RESET_DEVICE] = true;
    port.failCode[IOCTL_RESET_PIPE] = true;
    EXPECT_EQ(ResetDevice(), 0);
    EXPECT_EQ(ResetPipe(), 0);
}

// ---- Pipes ----

TEST_F(LibraryTest, OpenPipeAppendsThePipeNameToTheDevicePath) {
    // Each pipe number gets its own port and starts with no pipe open, because a second OpenPipe
    // is refused while one is held.
    for (int pipe = 0; pipe <= 2; ++pipe) {
        FakePort p;
        // The probe takes handle 30 and the pipe 31, which lets the checks on the closes tell them
        // apart.
        p.nextHandle = 30;
        ASSERT_EQ(OpenPipe(pipe), 1) << pipe;
        const auto opens = p.Calls("open");
        ASSERT_EQ(opens.size(), 2u);
        EXPECT_EQ(std::string(opens[0].in.begin(), opens[0].in.end()), kPath);
        EXPECT_EQ(std::string(opens[1].in.begin(), opens[1].in.end()),
                  kPath + "\\PIPE0" + std::to_string(pipe));
        // The probing handle is closed before the pipe opens; no device
        // handle is needed or kept.
        const auto closes = p.Calls("close");
        ASSERT_EQ(closes.size(), 1u);
        EXPECT_EQ(closes[0].handle, 30);
        EXPECT_EQ(CloseDevice(), 0);
        EXPECT_EQ(ClosePipe(), 1);
        EXPECT_EQ(p.Calls("close").back().handle, 31);
    }
}

TEST_F(LibraryTest, OpenPipeRefusals) {
    // A bad number or a pipe already in use is refused before any open. With no instrument listed
    // there is no path to try. If the instrument does not open, the probe is the single open and
    // the pipe is not tried.
    const struct {
        const char* name;
        int pipe;
        bool pipeAlreadyOpen;
        std::vector<FakeMember> members;
        bool failOpen;
        size_t opens;  // open() calls made by the refused OpenPipe
    } rows[] = {
        {"pipe -1", -1, false, {{KORVIN_ENUM_OK, kPath}}, false, 0},
        {"pipe 3", 3, false, {{KORVIN_ENUM_OK, kPath}}, false, 0},
        {"second pipe", 0, true, {{KORVIN_ENUM_OK, kPath}}, false, 0},
        {"no instrument", 0, false, {}, false, 0},
        {"instrument does not open", 0, false, {{KORVIN_ENUM_OK, kPath}}, true, 1},
    };
    for (const auto& row : rows) {
        FakePort p;
        p.members = row.members;
        if (row.pipeAlreadyOpen) {
            // The held pipe is number 2 and the refused one number 0, so the limit is one pipe in
            // all, not one for each number.
            ASSERT_EQ(OpenPipe(2), 1) << row.name;
        }
        // The log is cleared and the open failure armed only after the first pipe is open, so the
        // count below belongs to the refused call.
        p.calls.clear();
        p.failOpen = row.failOpen;
        EXPECT_EQ(OpenPipe(row.pipe), 0) << row.name;
        EXPECT_EQ(p.Calls("open").size(), row.opens) << row.name;
        // A refusal must not disturb the pipe that was already open, which therefore still closes
        // with 1.
        EXPECT_EQ(ClosePipe(), row.pipeAlreadyOpen ? 1 : 0) << row.name;
    }
}

// Device path plus "\PIPE0n" may be at most 255 characters.
TEST_F(LibraryTest, PipePathLimit) {
    // The pipe name adds 7 characters: 248 + 7 = 255 just fits, 249 + 7 = 256 does not. A device
    // path of 255 is still a valid member, so only its pipe path is too long.
    const struct {
        size_t devicePathLength;
        int expected;
    } rows[] = {
        // clang-format off
        {248, 1},
        {249, 0},
        {255, 0},
        // clang-format on
    };
    for (const auto& row : rows) {
        FakePort p;
        p.members = {{KORVIN_ENUM_OK, std::string(row.devicePathLength, 'x')}};
        EXPECT_EQ(OpenPipe(0), row.expected) << row.devicePathLength;
        // The length of the pipe path stops only the second open; the probe of the device path has
        // been made by then.
        EXPECT_EQ(p.Calls("open").size(), row.expected == 1 ? 2u : 1u) << row.devicePathLength;
        if (row.expected == 1) {
            const auto opened = p.Calls("open").back().in;
            EXPECT_EQ(opened.size(), 255u);
        }
    }
    // A device path that does not fit 255 characters is not a member at all.
    FakePort p;
    p.members = {{KORVIN_ENUM_OK, std::string(256, 'x')}, {KORVIN_ENUM_OK, "short"}};
    EXPECT_EQ(OpenDevice(), 1);
    const auto opens = p.Calls("open");
    // The single open shows that the overlong path was skipped without being tried.
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(std::string(opens[0].in.begin(), opens[0].in.end()), "short");
}

TEST_F(LibraryTest, ClosePipeFailureKeepsThePipe) {
    port.nextHandle = 50;
    ASSERT_EQ(OpenPipe(0), 1);  // pipe 51
    // The probe took handle 50, so the pipe is 51.
    port.failClose[51] = true;
    EXPECT_EQ(ClosePipe(), 0);
    // The pipe whose close failed still counts as open, so another one is refused, and the read
    // below still works on it.
    EXPECT_EQ(OpenPipe(1), 0);
    port.pipeData = {1, 2, 3, 4};
    char buf[4];
    EXPECT_EQ(ReadPipe(4, buf), 4);
    port.failClose[51] = false;
    EXPECT_EQ(ClosePipe(), 1);
    EXPECT_EQ(ClosePipe(), 0);
}

TEST_F(LibraryTest, ReadPipeResults) {
    // A read of no bytes answers 0, which keeps -1 for failures. A length of zero still goes to
    // the driver, while a negative length or a missing buffer is refused first.
    const struct {
        const char* name;
        int length;
        bool withBuffer;
        std::vector<uint8_t> data;
        bool fail;
        int expected;
        bool driverCalled;
    } rows[] = {
        {"full sample", 4, true, {0x41, 0x20, 0, 0}, false, 4, true},
        {"short read", 4, true, {0x41, 0x20}, false, 2, true},
        {"nothing", 4, true, {}, false, 0, true},
        {"zero length", 0, true, {1}, false, 0, true},
        {"driver failure", 4, true, {1, 2, 3, 4}, true, -1, true},
        {"negative length", -1, true, {1}, false, -1, false},
        {"no buffer", 4, false, {1}, false, -1, false},
    };
    for (const auto& row : rows) {
        FakePort p;
        ASSERT_EQ(OpenPipe(0), 1) << row.name;
        p.pipeData = row.data;
        p.failRead = row.fail;
        std::array<uint8_t, 8> buf;
        // The filler makes any byte written beyond the returned count visible.
        buf.fill(0xEE);
        EXPECT_EQ(ReadPipe(row.length, row.withBuffer ? buf.data() : nullptr), row.expected)
            << row.name;
        EXPECT_EQ(p.Calls("read").size(), row.driverCalled ? 1u : 0u) << row.name;
        // A result of -1 has to become 0 here, since the cast alone would turn it into a huge
        // count. For the short read it is 2: bytes 0 and 1 hold data and bytes 2 to 7 keep the
        // filler.
        const size_t copied = row.expected > 0 ? static_cast<size_t>(row.expected) : 0;
        for (size_t i = 0; i < buf.size(); ++i) {
            EXPECT_EQ(buf[i], i < copied ? row.data[i] : 0xEE) << row.name << " byte " << i;
        }
    }
}

}  // namespace
