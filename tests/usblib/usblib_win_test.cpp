// The Windows backend under the library's logic, against a fake driver
// behind its Win32 table (the simulator's instrument answers the control
// codes and pipe reads): the enumeration of the driver's interface class,
// the opens, every control code with its buffers byte for byte, the bounded
// wait, and what happens when the system or the driver fails.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sim/korvin_sim.h"
#include "tests/usblib/fake_win_driver.h"
#include "usblib/backend_win.h"
#include "usblib/korvinusb.h"
#include "usblib/korvinusb_internal.h"
#include "usblib/vendor_requests.h"

namespace {

using usblib::test::FakeWinDriver;
using usblib::test::WinCall;

// The driver's device interface class, written out here so that a wrong
// constant in the backend shows.
const GUID kInterfaceClass = {
    0xE09F477C, 0x87DE, 0x4798, {0xBB, 0xAE, 0xFE, 0x12, 0x74, 0xDE, 0x7C, 0xF7}};

// The path under which the fake lists its instrument. Opens of the device must use exactly this
// string, and pipe opens extend it.
const std::string kDevice = FakeWinDriver::kInstrumentPath;

// The simulator's state is global and is reset for each test, while the fake is a member and
// starts fresh. TearDown runs before the members are destroyed, so its closes still reach the
// fake.
class WinBackendTest : public ::testing::Test {
protected:
    void SetUp() override {
        korvin::sim::Reset();
        korvinusb::InstallPort(korvin_win_port());
    }
    void TearDown() override {
        ClosePipe();
        CloseDevice();
    }
    // The calls made from now on.
    void Forget() { fake.calls.clear(); }
    // Takes the first CreateFile call still in the log, so it must be called after OpenDevice and
    // before Forget. It gives the device only if the first member tried was the one that opened;
    // with an empty log it gives null.
    HANDLE DeviceHandle() const {
        const auto opens = fake.Calls("createFile");
        return opens.empty() ? nullptr : opens.front().handle;
    }
    FakeWinDriver fake;
};

// A bytewise comparison is enough because a GUID has no padding: 4 + 2 + 2 + 8 bytes make up its
// 16.
bool SameGuid(const GUID& a, const GUID& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Builds the expected request block independently of the backend: a 12-byte header followed by 64
// data bytes. Value and index go high byte first but the length low byte first, so value 0x1234
// becomes 0x12, 0x34 while length 64 becomes 64, 0. Bytes 10 and 11 stay zero.
std::vector<uint8_t> Block(int isOut, int typeFlag, int selector, int option, int request,
                           int value, int index, int length, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> b(76, 0);
    // Type flag and option are reduced to single bits, and the request to its low byte. The "all
    // fields" row (type flag 1, option 5, request 0x1FF) thus gives 3 here, 1 in byte 2 and 0xFF
    // in byte 3.
    b[0] = static_cast<uint8_t>((isOut != 0 ? 1 : 0) | (typeFlag != 0 ? 2 : 0));
    b[1] = static_cast<uint8_t>(selector);
    b[2] = option != 0 ? 1 : 0;
    b[3] = static_cast<uint8_t>(request);
    b[4] = static_cast<uint8_t>(value >> 8);
    b[5] = static_cast<uint8_t>(value);
    b[6] = static_cast<uint8_t>(index >> 8);
    b[7] = static_cast<uint8_t>(index);
    b[8] = static_cast<uint8_t>(length);
    b[9] = static_cast<uint8_t>(length >> 8);
    // An IN block keeps its data area zero. The data must not exceed 64 bytes, or the copy would
    // run past the block.
    if (isOut != 0) std::copy(data.begin(), data.end(), b.begin() + 12);
    return b;
}

// Follows one open from the device list to the cached descriptors, then checks that a second open
// is refused and that the close gives back the handle.
TEST_F(WinBackendTest, OpenDeviceEnumeratesTheInterfaceClassOpensAndReadsTheDescriptors) {
    ASSERT_EQ(OpenDevice(), 1);
    const auto lists = fake.Calls("getClassDevs");
    ASSERT_FALSE(lists.empty());
    for (const WinCall& c : lists) {
        EXPECT_TRUE(SameGuid(c.guid, kInterfaceClass));
        EXPECT_EQ(c.flags, static_cast<DWORD>(DIGCF_PRESENT | DIGCF_DEVICEINTERFACE));
    }
    for (const WinCall& c : fake.Calls("enum")) EXPECT_TRUE(SameGuid(c.guid, kInterfaceClass));
    EXPECT_EQ(fake.LiveLists(), 0) << "every device list is destroyed";
    // The size first, then the detail with the structure's own size set.
    const auto details = fake.Calls("detail");
    ASSERT_EQ(details.size(), 2u);
    EXPECT_FALSE(details[0].haveBuffer);
    EXPECT_TRUE(details[1].haveBuffer);
    // Windows wants the size of the fixed structure here, not that of the buffer allocated for the
    // longer path.
    EXPECT_EQ(details[1].detailCbSize, sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A));

    const auto opens = fake.Calls("createFile");
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].path, kDevice);
    EXPECT_EQ(opens[0].access, static_cast<DWORD>(GENERIC_READ | GENERIC_WRITE));
    EXPECT_EQ(opens[0].share, static_cast<DWORD>(FILE_SHARE_READ | FILE_SHARE_WRITE));
    EXPECT_EQ(opens[0].disposition, static_cast<DWORD>(OPEN_EXISTING));
    // Overlapped mode is what lets the backend wait for a request with a bound and cancel it.
    EXPECT_EQ(opens[0].flags, static_cast<DWORD>(FILE_FLAG_OVERLAPPED));

    const auto ioctls = fake.Calls("ioctl");
    ASSERT_EQ(ioctls.size(), 1u);
    EXPECT_EQ(ioctls[0].number, 0x220000u);
    EXPECT_EQ(ioctls[0].handle, opens[0].handle);
    // The request sends a zeroed block of the same 512 bytes that it asks back.
    EXPECT_EQ(ioctls[0].in, std::vector<uint8_t>(512, 0));
    EXPECT_EQ(ioctls[0].outSize, 512u);
    const std::vector<uint8_t> descriptors = korvin::sim::Descriptors();
    // Offsets 4 and 8 of a configuration descriptor hold the number of interfaces and the maximum
    // power, the values that kinds 0 and 2 return.
    EXPECT_EQ(GetConfigurationDescriptor(0), descriptors.at(4));
    EXPECT_EQ(GetConfigurationDescriptor(2), descriptors.at(8));

    Forget();
    EXPECT_EQ(OpenDevice(), 0) << "already open";
    // The refusal must come from the library's own state, without any call to the system.
    EXPECT_TRUE(fake.calls.empty());
    EXPECT_EQ(CloseDevice(), 1);
    ASSERT_EQ(fake.Calls("close").size(), 1u);
    EXPECT_EQ(fake.Calls("close")[0].handle, opens[0].handle);
    EXPECT_EQ(fake.OpenHandles(), 0u);
}

// Each row is checked at two places: the block the driver receives and, for accepted rows, the
// request the instrument logs.
TEST_F(WinBackendTest, ControlTransfersSendTheRequestBlockByteForByte) {
    ASSERT_EQ(OpenDevice(), 1);
    const HANDLE device = DeviceHandle();
    const struct {
        const char* name;
        int isOut, typeFlag, selector, option, request, value, index, length;
        std::vector<uint8_t> data;
        bool accepted;  // the instrument answers it
    } rows[] = {
        // clang-format off
        {"status",        0, 2, 0, 0, REQ_GET_STATUS,    0,      0,      kStatusSize,     {}, true},
        {"connect probe", 0, 2, 2, 0, REQ_CONNECT_PROBE, 0,      0,      kProbeReplySize, {}, true},
        {"query",         0, 2, 0, 0, REQ_CONNECT_QUERY, 0,      0,      kQueryReplySize, {}, true},
        {"hold",          1, 2, 0, 0, REQ_SET_HOLD,      0,      0,      4, {0x00, 0x00, 0x03, 0xE8}, true},
        {"setting",       1, 2, 0, 0, REQ_SET_SETTING,   7,      0,      0, {}, true},
        {"clock",         1, 2, 0, 0, REQ_SET_CLOCK,     0,      0,      6, {0x27, 0x01, 0x05, 0x02, 0x24, 0x00}, true},
        // Every field in its place, also those the instrument refuses.
        {"all fields",    1, 1, 3, 5, 0x1FF,             0x1234, 0xABCD, 64, std::vector<uint8_t>(64, 0x5A), false},
        {"standard IN",   0, 0, 1, 1, REQ_GET_STATUS,    0xFFFF, 0x0102, 1,  {}, false},
        // clang-format on
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Forget();
        korvin::sim::ClearRequestLog();
        std::vector<uint8_t> data = row.data;
        // Gives every row a full 64-byte buffer, so IN replies have room and the pointer is valid
        // even for rows without data. The row's own data keeps its length for the comparisons
        // below.
        data.resize(64, 0);
        const int result =
            ControlTransfer(row.isOut, row.typeFlag, row.selector, row.option, row.request,
                            row.value, row.index, row.length, data.data());
        const auto ioctls = fake.Calls("ioctl");
        EXPECT_EQ(ioctls.size(), 1u);
        // Skips only this row where an assertion would end the whole test, and keeps the indexing
        // below within bounds.
        if (ioctls.size() != 1u) continue;
        EXPECT_EQ(ioctls[0].number, 0x220010u);
        EXPECT_EQ(ioctls[0].handle, device);
        EXPECT_EQ(ioctls[0].in, Block(row.isOut, row.typeFlag, row.selector, row.option,
                                      row.request, row.value, row.index, row.length, row.data));
        // The output size is the request's length in both directions, also for OUT rows.
        EXPECT_EQ(ioctls[0].outSize, static_cast<DWORD>(row.length));
        if (!row.accepted) {
            EXPECT_EQ(result, -1);
            continue;
        }
        const auto log = korvin::sim::RequestLog();
        EXPECT_EQ(log.size(), 1u);
        if (log.size() != 1u) continue;
        EXPECT_TRUE(log[0].ok);
        if (row.isOut != 0) {
            EXPECT_EQ(result, row.length);
            EXPECT_EQ(log[0].data, row.data);
        } else if (result >= 0) {
            // The bytes the instrument answered, and only those.
            EXPECT_EQ(result, static_cast<int>(log[0].data.size()));
            EXPECT_EQ(std::vector<uint8_t>(data.begin(), data.begin() + result), log[0].data);
        }
    }
}

// A reply cut to two bytes is a success with the count 2; only a failed request gives -1.
TEST_F(WinBackendTest, ShortAnswersAndFailedTransfers) {
    ASSERT_EQ(OpenDevice(), 1);
    korvin::sim::ShortReply(REQ_GET_STATUS, 2, 1);
    unsigned char data[64] = {};
    EXPECT_EQ(ControlTransfer(0, 2, 0, 0, REQ_GET_STATUS, 0, 0, kStatusSize, data), 2);
    korvin::sim::FailRequest(REQ_GET_STATUS, 1);
    EXPECT_EQ(ControlTransfer(0, 2, 0, 0, REQ_GET_STATUS, 0, 0, kStatusSize, data), -1);
    Forget();
    // One more than the 64 data bytes a block can hold. The full 64 do reach the driver, as the
    // "all fields" row shows.
    EXPECT_EQ(ControlTransfer(0, 2, 0, 0, REQ_GET_STATUS, 0, 0, 65, data), -1);
    EXPECT_EQ(ControlTransfer(0, 2, 0, 0, REQ_GET_STATUS, 0, 0, -1, data), -1);
    EXPECT_TRUE(fake.calls.empty()) << "a bad length never reaches the driver";
}

TEST_F(WinBackendTest, TheRequestsWithoutABlockGoToTheirHandles) {
    ASSERT_EQ(OpenDevice(), 1);
    const HANDLE device = DeviceHandle();
    Forget();
    EXPECT_EQ(IsWorkingDevice(), 1);
    EXPECT_EQ(ResetDevice(), 1);
    ASSERT_EQ(OpenPipe(0), 1);
    // The pipe is opened last, so the newest CreateFile call carries its handle.
    const HANDLE pipe = fake.Calls("createFile").back().handle;
    EXPECT_EQ(ResetPipe(), 1);
    const auto ioctls = fake.Calls("ioctl");
    // One each for the status check, the device reset and the pipe reset, in the order of the
    // calls; OpenPipe itself sends no control code.
    ASSERT_EQ(ioctls.size(), 3u);
    const struct {
        DWORD code;
        HANDLE handle;
        DWORD outSize;
    } expected[] = {{0x22000C, device, 4}, {0x220004, device, 0}, {0x220008, pipe, 0}};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ioctls[i].number, expected[i].code);
        EXPECT_EQ(ioctls[i].handle, expected[i].handle);
        EXPECT_TRUE(ioctls[i].in.empty());
        EXPECT_EQ(ioctls[i].outSize, expected[i].outSize);
    }
}

// With no device open, OpenPipe first opens the device to learn which path works and then opens
// that path with the pipe's name added, "\PIPE02" for pipe 2. Two opens and one close are
// therefore expected for each pipe.
TEST_F(WinBackendTest, OpenPipeOpensTheDevicePathWithThePipeName) {
    for (int pipe = 0; pipe < 3; ++pipe) {
        SCOPED_TRACE(pipe);
        Forget();
        EXPECT_EQ(OpenPipe(pipe), 1);
        const auto opens = fake.Calls("createFile");
        EXPECT_EQ(opens.size(), 2u);
        if (opens.size() != 2u) continue;
        EXPECT_EQ(opens[0].path, kDevice);
        EXPECT_EQ(opens[1].path, kDevice + "\\PIPE0" + std::to_string(pipe));
        EXPECT_EQ(opens[1].flags, static_cast<DWORD>(FILE_FLAG_OVERLAPPED));
        // The device handle used to find the path is closed again.
        const auto closes = fake.Calls("close");
        EXPECT_EQ(closes.size(), 1u);
        if (closes.size() == 1u) {
            EXPECT_EQ(closes[0].handle, opens[0].handle);
        }
        EXPECT_EQ(OpenPipe(pipe), 0) << "one pipe at a time";
        EXPECT_EQ(ClosePipe(), 1);
    }
    Forget();
    EXPECT_EQ(OpenPipe(3), 0);
    EXPECT_EQ(OpenPipe(-1), 0);
    // Numbers outside 0 to 2 are refused before any system call.
    EXPECT_TRUE(fake.calls.empty());
}

// The instrument has to be told which memory to send and then to start before the pipe has
// anything to deliver.
TEST_F(WinBackendTest, ReadPipeReadsWhatTheDriverDelivers) {
    ASSERT_EQ(OpenDevice(), 1);
    unsigned char select[1] = {static_cast<unsigned char>(kSelectStdMemory)};
    ASSERT_EQ(ControlTransfer(1, 2, 0, 0, REQ_SELECT_MEMORY, 0, 0, 1, select), 1);
    ASSERT_EQ(ControlTransfer(1, 2, 0, 0, REQ_READ_MEMORY, 0, 0, 0, nullptr), 0);
    ASSERT_EQ(OpenPipe(kMemoryPipe), 1);
    const HANDLE pipe = fake.Calls("createFile").back().handle;
    Forget();
    unsigned char count[kCountSize] = {};
    ASSERT_EQ(ReadPipe(kCountSize, count), kCountSize);
    const auto reads = fake.Calls("read");
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].handle, pipe);
    EXPECT_EQ(reads[0].outSize, static_cast<DWORD>(kCountSize));
    const size_t blocks = korvin::sim::StandardMemory().size();
    // The count arrives high byte first: bytes 0x01, 0x2C would mean 300 blocks.
    EXPECT_EQ((count[0] << 8) | count[1], static_cast<int>(blocks));
}

TEST_F(WinBackendTest, AnOperationTheDriverDoesNotCompleteIsCancelledAfterItsBound) {
    ASSERT_EQ(OpenDevice(), 1);
    ASSERT_EQ(OpenPipe(0), 1);
    const HANDLE pipe = fake.Calls("createFile").back().handle;
    Forget();
    // Set only after both opens, because OpenDevice sends a control request of its own that would
    // otherwise never complete either.
    fake.pending = true;
    fake.neverComplete = true;
    unsigned char sample[4] = {};
    EXPECT_EQ(ReadPipe(4, sample), -1);
    std::vector<std::string> order;
    for (const WinCall& c : fake.calls) order.push_back(c.fn);
    // The final "result" matters: until the cancelled read has really ended, the driver may still
    // write to the caller's buffer and the OVERLAPPED structure, which must not go out of use
    // before then.
    EXPECT_EQ(order, (std::vector<std::string>{"read", "wait", "cancel", "result"}));
    ASSERT_EQ(fake.calls.size(), 4u);
    EXPECT_EQ(fake.calls[1].number, korvinusb::kWinPipeReadTimeoutMs);
    EXPECT_EQ(fake.calls[2].handle, pipe);
    EXPECT_EQ(fake.calls[3].number, 1u) << "the cancellation is waited for";

    // A pending request that completes gives its answer.
    fake.neverComplete = false;
    Forget();
    EXPECT_EQ(IsWorkingDevice(), 1);
    EXPECT_EQ(fake.Calls("wait").size(), 1u);
    // Operations are still reported as pending here, so the request goes through one wait, but it
    // completes in time and nothing is cancelled.
    EXPECT_TRUE(fake.Calls("cancel").empty());
}

// One bad member must not hide the instrument behind it. A member whose entry cannot be read is
// skipped without an open, and one that does not open is followed by the next.
TEST_F(WinBackendTest, EnumerationGoesOnPastMembersThatFail) {
    const struct {
        const char* name;
        // Each member is an error code for its enumeration, 0 for success, and a path.
        std::vector<usblib::test::FakeMember> members;
        bool failList, failDetail;
        int opens;
        std::vector<std::string> tried;  // the paths CreateFile was given
    } rows[] = {
        {"no device list", {{0, kDevice}}, true, false, 0, {}},
        {"empty list", {}, false, false, 0, {}},
        {"member 0 unreadable",
         {{ERROR_GEN_FAILURE, ""}, {0, kDevice}},
         false,
         false,
         1,
         {kDevice}},
        {"member 0 does not open",
         {{0, "\\\\?\\other"}, {0, kDevice}},
         false,
         false,
         1,
         {"\\\\?\\other", kDevice}},
        {"no detail", {{0, kDevice}}, false, true, 0, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Forget();
        fake.members = row.members;
        fake.failList = row.failList;
        fake.failDetail = row.failDetail;
        EXPECT_EQ(OpenDevice(), row.opens);
        std::vector<std::string> tried;
        for (const WinCall& c : fake.Calls("createFile")) tried.push_back(c.path);
        EXPECT_EQ(tried, row.tried);
        // The device list has to be released on the failing paths too, not just after a successful
        // open.
        EXPECT_EQ(fake.LiveLists(), 0);
        if (row.failList) {
            EXPECT_TRUE(fake.Calls("enum").empty());
        }
        // Lets the next row start closed; with a device still open, OpenDevice would return 0
        // without enumerating.
        CloseDevice();
    }
}

TEST_F(WinBackendTest, FailedDriverRequestsGiveTheLibrarysResults) {
    // Set before the open, which must succeed all the same: a failed descriptor read leaves the
    // queries at 0 but does not cost the device. The failure stays on during the query, so a
    // repeated fetch would not help either.
    fake.failCode[0x220000] = true;
    ASSERT_EQ(OpenDevice(), 1);
    EXPECT_EQ(GetConfigurationDescriptor(0), 0) << "no descriptors without the driver's answer";
    fake.failCode[0x220000] = false;
    fake.failCode[0x220004] = true;
    EXPECT_EQ(ResetDevice(), 0);
    fake.failCode[0x22000C] = true;
    // Has to be taken before Forget empties the log it is read from.
    const HANDLE device = DeviceHandle();
    Forget();
    // A failed check closes the device itself, so the one close below comes from here and the
    // later CloseDevice finds nothing to do.
    EXPECT_EQ(IsWorkingDevice(), 0);
    const auto closes = fake.Calls("close");
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_EQ(closes[0].handle, device);
    EXPECT_EQ(CloseDevice(), 0) << "nothing is open any more";
    EXPECT_EQ(fake.OpenHandles(), 0u);
}

}  // namespace
