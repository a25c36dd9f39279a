// The libusb backend under the library's logic, through real libusb against
// an emulated instrument (umockdev): enumeration by id, open, descriptors,
// control transfers with their exact setup packets, pipe reads, a timeout,
// resets and an unplug.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <string>
#include <vector>

#include "tests/usblib/usb_emulator.h"
#include "usblib/backend_libusb.h"
#include "usblib/korvinusb.h"
#include "usblib/korvinusb_internal.h"

namespace {

// Each test runs the public library functions with the libusb port installed beneath them. The
// emulator is shared by the whole process, so SetUp puts back whatever an earlier test unplugged,
// queued or recorded.
class LibusbBackendTest : public ::testing::Test {
protected:
    void SetUp() override {
        emu.Reset();
        setenv("KORVIN_USB_ID", "1234:5678", 1);
        korvinusb::InstallPort(korvin_libusb_port());
        // The timeout outlives a test. Without this line the 100 ms or the ten minutes set by
        // tests below would carry over into the next one.
        korvinusb::SetLibusbPipeReadTimeoutMs(korvinusb::kDefaultPipeReadTimeoutMs);
    }
    // The results are ignored on purpose: many tests have already closed the pipe or the device,
    // or never opened one.
    void TearDown() override {
        ClosePipe();
        CloseDevice();
    }
    UsbEmulator& emu = UsbEmulator::Instance();
};

// Asks the port directly, index by index from 0, and stops at the first answer other than
// KORVIN_ENUM_OK. An error therefore ends the list just as its regular end does.
std::vector<std::string> Members() {
    std::vector<std::string> out;
    const KorvinDriverPort* port = korvin_libusb_port();
    char path[256];
    for (int i = 0; port->enumerate(i, path, sizeof path) == KORVIN_ENUM_OK; ++i) {
        out.push_back(path);
    }
    return out;
}

// The port is installed once in SetUp, before the rows change the variable, so a row passes only
// if the backend reads the id again at enumeration. The last five rows are malformed ids (empty,
// five digits, wrong separator, trailing character, 0x prefix) and must match nothing rather than
// be read in part.
TEST_F(LibusbBackendTest, EnumerationByConfiguredId) {
    const struct {
        const char* id;  // nullptr: unset
        std::vector<std::string> members;
        int opens;
    } rows[] = {
        {"1234:5678", {"usb:1-1"}, 1},
        // Listed, but nothing answers on that device node: it does not open.
        {"1234:9999", {"usb:1-2"}, 0},
        {"1234:0001", {}, 0},
        {nullptr, {}, 0},
        {"", {}, 0},
        {"12345:5678", {}, 0},
        {"1234-5678", {}, 0},
        {"1234:5678x", {}, 0},
        {"0x1234:5678", {}, 0},
    };
    for (const auto& row : rows) {
        if (row.id != nullptr) {
            setenv("KORVIN_USB_ID", row.id, 1);
        } else {
            unsetenv("KORVIN_USB_ID");
        }
        EXPECT_EQ(Members(), row.members) << (row.id ? row.id : "(unset)");
        EXPECT_EQ(OpenDevice(), row.opens) << (row.id ? row.id : "(unset)");
        // OpenDevice gives 0 while a device is open. If the first row's device stayed open, the
        // zeros expected further down would no longer show that the id was refused.
        CloseDevice();
    }
}

TEST_F(LibusbBackendTest, OpenClaimsEveryInterfaceAndReadsTheDescriptors) {
    ASSERT_EQ(OpenDevice(), 1);
    EXPECT_EQ(emu.ClaimedInterfaces(), (std::vector<unsigned>{0, 1}));
    const std::vector<SeenSetup> setups = emu.Setups();
    ASSERT_EQ(setups.size(), 1u);
    // The fields are request type, request, value, index, length and OUT data. Value 0x0200 holds
    // descriptor type 2 in the high byte and configuration index 0 in the low byte; 512 is the
    // size of the whole cached set.
    EXPECT_EQ(setups[0], (SeenSetup{0x80, 6, 0x0200, 0, 512, {}}));  // GET_DESCRIPTOR config 0
    const struct {
        int interfaceNumber, endpoint, kind, expected;
    } rows[] = {
        // clang-format off
        {0, 0, 0, 0},  // kind 0: the pipe numbers
        {0, 1, 0, 1},
        {1, 0, 0, 2},
        {1, 1, 0, 3},
        {0, 0, 1, 1},
        {1, 0, 1, 0},
        {0, 1, 2, 512},
        {1, 0, 3, 10},
        // clang-format on
    };
    EXPECT_EQ(GetConfigurationDescriptor(0), 2);
    EXPECT_EQ(GetConfigurationDescriptor(1), 0);
    // This is the raw descriptor byte, not milliamperes: it counts units of 2 mA, so 50 stands for
    // 100 mA.
    EXPECT_EQ(GetConfigurationDescriptor(2), 50);
    EXPECT_EQ(GetInterfaceDescriptor(1, 2), 0xFF);
    for (const auto& row : rows) {
        EXPECT_EQ(GetEndpointDescriptor(row.interfaceNumber, row.endpoint, row.kind), row.expected)
            << row.interfaceNumber << "/" << row.endpoint << "/" << row.kind;
    }
    EXPECT_EQ(IsWorkingDevice(), 1);
    EXPECT_EQ(emu.Setups().back(), (SeenSetup{0x80, 0, 0, 0, 2, {}}));  // GET_STATUS
    // One setup came from the open and one from IsWorkingDevice, so none of the descriptor queries
    // in between went to the bus.
    EXPECT_EQ(emu.Setups().size(), 2u) << "a valid cache is not fetched again";
}

// The request type byte is put together from three arguments: 0x80 for IN, the type flag shifted
// left by five, and the selector as recipient. For the connect probe that is 0x80 | 2 << 5 | 2 =
// 0xC2; for "other recipient", an OUT request, it is 0x40 | 3 = 0x43.
TEST_F(LibusbBackendTest, ControlTransfersBecomeTheseSetupPackets) {
    const struct {
        const char* name;
        int isOut, typeFlag, selector, request, value, index, length;
        std::vector<uint8_t> data;  // OUT data, or the device's IN reply
        int result;
        // False for selector 4, which must be refused before anything goes out on the bus.
        bool reachesDevice;
        SeenSetup setup;
    } rows[] = {
        {"connect probe",
         0,
         2,
         2,
         0,
         0,
         0,
         16,
         std::vector<uint8_t>(16, 0xA5),
         16,
         true,
         {0xC2, 0, 0, 0, 16, {}}},
        {"status", 0, 2, 0, 16, 0, 0, 6, {0, 1, 0, 0, 3, 4}, 6, true, {0xC0, 16, 0, 0, 6, {}}},
        {"short reply", 0, 2, 0, 17, 0, 0, 3, {0x4B, 1}, 2, true, {0xC0, 17, 0, 0, 3, {}}},
        {"connect", 1, 2, 0, 67, 0, 0, 0, {}, 0, true, {0x40, 67, 0, 0, 0, {}}},
        {"set setting", 1, 2, 0, 32, 7, 0, 0, {}, 0, true, {0x40, 32, 7, 0, 0, {}}},
        {"set hold",
         1,
         2,
         0,
         36,
         0,
         0,
         4,
         {0, 0, 3, 0xE8},
         4,
         true,
         {0x40, 36, 0, 0, 4, {0, 0, 3, 0xE8}}},
        {"value and index",
         1,
         2,
         0,
         48,
         0x1234,
         0xABCD,
         6,
         {6, 0x12, 0x31, 0x23, 0x59, 0x58},
         6,
         true,
         {0x40, 48, 0x1234, 0xABCD, 6, {6, 0x12, 0x31, 0x23, 0x59, 0x58}}},
        {"interface recipient",
         0,
         2,
         1,
         16,
         0,
         0,
         6,
         {1, 2, 3, 4, 5, 6},
         6,
         true,
         {0xC1, 16, 0, 0, 6, {}}},
        {"other recipient", 1, 2, 3, 65, 0, 0, 0, {}, 0, true, {0x43, 65, 0, 0, 0, {}}},
        {"standard request", 0, 0, 0, 0, 0, 0, 2, {}, 2, true, {0x80, 0, 0, 0, 2, {}}},
        {"stall", 0, 2, 0, 99, 0, 0, 4, {}, -1, true, {0xC0, 99, 0, 0, 4, {}}},
        {"no such recipient", 0, 2, 4, 16, 0, 0, 6, {}, -1, false, {}},
    };
    ASSERT_EQ(OpenDevice(), 1);
    for (const auto& row : rows) {
        // Drops the setups recorded by the open and by earlier rows, so that exactly one is left
        // to compare. The device stays open across this reset.
        emu.Reset();
        const bool in = row.isOut == 0;
        if (in && !row.data.empty()) {
            // The reply is registered under the expected request type and request, not under the
            // arguments passed to ControlTransfer.
            emu.SetReply(row.setup.requestType, row.setup.request, row.data);
        }
        // The 0xEE fill makes a write past the returned count visible.
        std::vector<uint8_t> buf(64, 0xEE);
        if (!in) std::copy(row.data.begin(), row.data.end(), buf.begin());
        EXPECT_EQ(ControlTransfer(row.isOut, row.typeFlag, row.selector, 0, row.request, row.value,
                                  row.index, row.length, buf.data()),
                  row.result)
            << row.name;
        const std::vector<SeenSetup> seen = emu.Setups();
        if (!row.reachesDevice) {
            EXPECT_TRUE(seen.empty()) << row.name;
            continue;
        }
        ASSERT_EQ(seen.size(), 1u) << row.name;
        EXPECT_EQ(seen[0], row.setup) << row.name;
        // The standard request row has no data of its own because the emulator supplies those two
        // bytes, so only its count is checked.
        if (in && row.result > 0 && !row.data.empty()) {
            EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.begin() + row.result),
                      std::vector<uint8_t>(row.data.begin(), row.data.begin() + row.result))
                << row.name;
            EXPECT_EQ(buf[static_cast<size_t>(row.result)], 0xEE) << row.name;
        }
    }
}

// No OpenDevice comes first: OpenPipe has to find the instrument by itself. Pipes 0, 1 and 2 stand
// for endpoints 0x81, 0x82 and 0x83.
TEST_F(LibusbBackendTest, PipesReadTheirEndpoints) {
    const struct {
        int pipe;
        uint8_t endpoint;
        std::vector<uint8_t> chunk;
        int length;
        int expected;
    } rows[] = {
        {0, 0x81, {0x41, 0x20, 0x00, 0x00}, 4, 4},
        {0, 0x81, {0x41, 0x20}, 4, 2},  // a short transfer
        {1, 0x82, {0x00, 0x03}, 2, 2},
        {1, 0x82, std::vector<uint8_t>(384, 0x11), 384, 384},
        {2, 0x83, {1, 2, 3, 4, 5, 6, 7, 8}, 8, 8},  // interrupt endpoint
    };
    for (const auto& row : rows) {
        ASSERT_EQ(OpenPipe(row.pipe), 1) << row.pipe;
        // Queued before the read, so no row depends on the timeout. In the short row two bytes
        // answer a read of four, and the read ends with 2 instead of waiting for the rest.
        emu.QueueIn(row.endpoint, row.chunk);
        std::vector<uint8_t> buf(512, 0xEE);
        ASSERT_EQ(ReadPipe(row.length, buf.data()), row.expected) << row.pipe;
        EXPECT_TRUE(std::equal(row.chunk.begin(), row.chunk.begin() + row.expected, buf.begin()));
        EXPECT_EQ(buf[static_cast<size_t>(row.expected)], 0xEE);
        EXPECT_EQ(ClosePipe(), 1);
    }
    EXPECT_EQ(emu.Discards(), 0);
}

TEST_F(LibusbBackendTest, SilentPipeTimesOutAsAFailedRead) {
    korvinusb::SetLibusbPipeReadTimeoutMs(100);
    ASSERT_EQ(OpenPipe(0), 1);
    unsigned char sample[4];
    EXPECT_EQ(ReadPipe(4, sample), -1);
    // The timed-out transfer must be withdrawn, or it could swallow the sample that the next read
    // is meant to get.
    EXPECT_EQ(emu.Discards(), 1);
    // The pipe stays usable after the timeout.
    emu.QueueIn(0x81, {0x41, 0x20, 0x00, 0x00});
    EXPECT_EQ(ReadPipe(4, sample), 4);
    EXPECT_EQ(sample[0], 0x41);
}

TEST_F(LibusbBackendTest, ResetsReachTheDevice) {
    ASSERT_EQ(OpenDevice(), 1);
    EXPECT_EQ(ResetDevice(), 1);
    EXPECT_EQ(emu.Resets(), 1);
    for (int pipe : {0, 1, 2}) {
        ASSERT_EQ(OpenPipe(pipe), 1);
        EXPECT_EQ(ResetPipe(), 1);
        EXPECT_EQ(ClosePipe(), 1);
    }
    // One entry for each ResetPipe, in pipe order. The exact list also shows that neither
    // ResetDevice nor opening a pipe clears a halt.
    EXPECT_EQ(emu.ClearedHalts(), (std::vector<uint8_t>{0x81, 0x82, 0x83}));
}

// The order matters: IsWorkingDevice closes the device when its check fails, so the transfers are
// tried before it. The pipe is not closed along with the device and still needs its own ClosePipe,
// which succeeds even with the instrument gone.
TEST_F(LibusbBackendTest, UnpluggedInstrumentFailsEverything) {
    ASSERT_EQ(OpenDevice(), 1);
    ASSERT_EQ(OpenPipe(0), 1);
    emu.Unplug();
    unsigned char buf[8] = {};
    EXPECT_EQ(ControlTransfer(0, 2, 0, 0, 16, 0, 0, 6, buf), -1);
    EXPECT_EQ(ControlTransfer(1, 2, 0, 0, 67, 0, 0, 0, buf), -1);
    EXPECT_EQ(ReadPipe(4, buf), -1);
    EXPECT_EQ(ResetPipe(), 0);
    EXPECT_EQ(IsWorkingDevice(), 0);
    EXPECT_EQ(CloseDevice(), 0) << "the failed check closed the device already";
    EXPECT_EQ(ClosePipe(), 1);
    EXPECT_EQ(OpenPipe(0), 0);
}

// A read that waits while the cable is pulled ends as a failure, not by its
// timeout. The unplug comes while the read's transfer is known to wait for
// data, and the timeout is far beyond the hang watchdog: the read can end
// within the watchdog only through the unplug.
TEST_F(LibusbBackendTest, UnplugEndsAWaitingRead) {
    constexpr auto kWatchdog = std::chrono::seconds(30);
    korvinusb::SetLibusbPipeReadTimeoutMs(10 * 60 * 1000);
    ASSERT_EQ(OpenPipe(0), 1);
    // ReadPipe blocks, so it runs on a second thread while this one pulls the plug. The buffer
    // belongs to that thread and lives as long as the read.
    auto result = std::async(std::launch::async, [] {
        unsigned char sample[4];
        return ReadPipe(4, sample);
    });
    // Kept in a variable instead of asserted at once: an early return would destroy the future,
    // whose destructor waits for the read, here for up to ten minutes.
    const bool waiting = emu.WaitForWaitingIn(0x81, kWatchdog);
    emu.Unplug();
    EXPECT_TRUE(waiting) << "the read never waited for data";
    if (result.wait_for(kWatchdog) != std::future_status::ready) {
        ADD_FAILURE() << "the unplug did not end the waiting read";
        // Plugged in again with a sample, so that the read ends.
        emu.Reset();
        emu.QueueIn(0x81, {0x41, 0x20, 0x00, 0x00});
    }
    // If the sample above had to free the read, it returns 4 and this check fails as well.
    EXPECT_EQ(result.get(), -1);
    EXPECT_EQ(emu.Discards(), 0) << "the read's transfer was given up, not ended by the unplug";
}

}  // namespace
