// The shared library as the program sees it: the twelve exports of
// libKORVINUSB, run on the instrument simulator (KORVIN_SIMULATOR=1).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "sim/korvin_sim.h"
#include "usblib/korvinusb.h"

namespace sim = korvin::sim;

namespace {

// Runs the exports against the simulator, whose state and request log are shared by the whole
// process, so each test starts from a reset simulator and an empty log. Tests change the
// instrument through the simulator's own calls (descriptors, faults, presence, clock) and look for
// the effect in the exports' results. The pipe tests send requests 64 and 66 before they open the
// pipe and read. Teardown closes the pipe and the device before the reset, so that an open handle
// does not reach the next test.
class SimulatorLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        sim::Reset();
        sim::ClearRequestLog();
    }
    // The results of the two closes are ignored because a test may have closed either one already,
    // which answers 0.
    void TearDown() override {
        ClosePipe();
        CloseDevice();
        sim::Reset();
        sim::SetClock(nullptr);
    }
};

// The library and the program's device watch take the same port, chosen
// once for the process: the watch hears of the instrument the library
// talks to.
TEST_F(SimulatorLibraryTest, LibraryAndWatchShareTheProcessPort) {
    const KorvinDriverPort* port = korvin_driver_port();
    ASSERT_EQ(port, korvin_sim_port());
    // The same pointer without the variable shows that the choice is not made again. The variable
    // is set back for the tests that follow.
    unsetenv("KORVIN_SIMULATOR");
    EXPECT_EQ(korvin_driver_port(), port) << "chosen once";
    setenv("KORVIN_SIMULATOR", "1", 1);

    std::atomic<int> calls{0};
    const int id =
        port->watch([](void* ctx) { static_cast<std::atomic<int>*>(ctx)->fetch_add(1); }, &calls);
    ASSERT_NE(id, 0);
    ASSERT_EQ(OpenDevice(), 1);
    sim::SetPresent(false);
    // There is no wait here: the simulator has to call the subscriber before SetPresent returns.
    EXPECT_EQ(calls.load(), 1);
    EXPECT_EQ(IsWorkingDevice(), 0);
    // The subscriber's context is a local variable, so the watch must end before this function
    // does.
    port->unwatch(id);
}

TEST_F(SimulatorLibraryTest, HandshakeRequestsReachTheInstrumentAsSent) {
    ASSERT_EQ(OpenDevice(), 1);
    ASSERT_NE(IsWorkingDevice(), 0);
    // Each IN reply is written from the start of this one buffer, so after the loop it can be
    // compared only with the reply to the last row.
    unsigned char buf[64] = {};
    const struct {
        int isOut, selector, request, length;
    } rows[] = {
        // clang-format off
        {0, 2, 0, 16},
        {0, 0, 17, 3},
        {1, 0, 67, 0},
        {0, 0, 16, 6},
        // clang-format on
    };
    for (const auto& row : rows) {
        EXPECT_EQ(
            ControlTransfer(row.isOut, 2, row.selector, 0, row.request, 0, 0, row.length, buf),
            row.length)
            << row.request;
    }
    const auto log = sim::RequestLog();
    // The log holds control transfers alone: the open and the working check add no entry, so four
    // rows make four entries.
    ASSERT_EQ(log.size(), 4u);
    for (size_t i = 0; i < log.size(); ++i) {
        EXPECT_EQ(log[i].isOut, rows[i].isOut != 0) << i;
        EXPECT_TRUE(log[i].typeFlag) << i;
        EXPECT_EQ(log[i].selector, rows[i].selector) << i;
        EXPECT_EQ(log[i].request, rows[i].request) << i;
        EXPECT_EQ(log[i].length, rows[i].length) << i;
    }
    // The status reply landed in the caller's buffer.
    EXPECT_EQ(std::vector<uint8_t>(buf, buf + 6), log[3].data);
}

TEST_F(SimulatorLibraryTest, OutDataTravelsInTheRequestBlock) {
    ASSERT_EQ(OpenDevice(), 1);
    unsigned char hold[4] = {0x00, 0x00, 0x03, 0xE8};  // 1000 ms, big-endian
    EXPECT_EQ(ControlTransfer(1, 2, 0, 0, 36, 0, 0, 4, hold), 4);
    unsigned char none[1] = {};
    // The setting travels in the value field and not as data, so the length and the result are
    // both 0.
    EXPECT_EQ(ControlTransfer(1, 2, 0, 0, 32, 7, 0, 0, none), 0);
    EXPECT_EQ(sim::State().holdMs, 1000);
    EXPECT_EQ(sim::State().setting, 7);
}

TEST_F(SimulatorLibraryTest, TwoInterfacesNumberPipesOnAcrossThem) {
    // The descriptors have to be in place before OpenDevice, which fetches them.
    sim::SetDescriptors(sim::MakeDescriptors({2, 2}));
    ASSERT_EQ(OpenDevice(), 1);
    EXPECT_EQ(GetConfigurationDescriptor(0), 2);
    EXPECT_EQ(GetInterfaceDescriptor(1, 1), 2);
    // Interface 0 has pipes 0 and 1, so endpoint 1 of interface 1 is pipe 2 + 1 = 3.
    EXPECT_EQ(GetEndpointDescriptor(1, 1, 0), 3);
    EXPECT_EQ(GetEndpointDescriptor(0, 1, 0), 1);
}

TEST_F(SimulatorLibraryTest, FaultsShowAsResults) {
    ASSERT_EQ(OpenDevice(), 1);
    unsigned char buf[16] = {};
    // A short reply is a result and not a failure: 3 of the 6 bytes asked for arrive, and the call
    // answers 3.
    sim::ShortReply(16, 3, 1);
    EXPECT_EQ(ControlTransfer(0, 2, 0, 0, 16, 0, 0, 6, buf), 3);
    // The fault lasts for one request. The repeat succeeds without a new open, so a failed
    // transfer does not close the device.
    sim::FailRequest(17, 1);
    EXPECT_EQ(ControlTransfer(0, 2, 0, 0, 17, 0, 0, 3, buf), -1);
    EXPECT_EQ(ControlTransfer(0, 2, 0, 0, 17, 0, 0, 3, buf), 3);
}

TEST_F(SimulatorLibraryTest, UnpluggedInstrument) {
    ASSERT_EQ(OpenDevice(), 1);
    sim::SetPresent(false);
    EXPECT_EQ(IsWorkingDevice(), 0);
    // The failed working check has already closed the device and dropped its descriptors.
    EXPECT_EQ(CloseDevice(), 0);
    EXPECT_EQ(GetConfigurationDescriptor(0), 0);
    EXPECT_EQ(OpenDevice(), 0);
    EXPECT_EQ(OpenPipe(0), 0);
    sim::SetPresent(true);
    EXPECT_EQ(OpenDevice(), 1);
    EXPECT_NE(IsWorkingDevice(), 0);
}

TEST_F(SimulatorLibraryTest, PipeReadDeliversOneBigEndianSample) {
    sim::SetClock(std::make_shared<sim::ManualClock>(0));
    sim::SampleModel model;
    model.sequence = {10.0f};
    sim::SetSampleModel(model);
    ASSERT_EQ(OpenDevice(), 1);
    unsigned char none[1] = {};
    ASSERT_EQ(ControlTransfer(1, 2, 0, 0, 64, 0, 0, 0, none), 0);
    ASSERT_EQ(ControlTransfer(1, 2, 0, 0, 66, 0, 0, 0, none), 0);
    ASSERT_EQ(OpenPipe(0), 1);
    EXPECT_EQ(sim::OpenHandleCount(), 2) << "device and pipe; the probing handle is closed";
    unsigned char sample[4] = {};
    ASSERT_EQ(ReadPipe(4, sample), 4);
    // 10.0 is 1.25 x 2^3, which is 0x41200000 as an IEEE 754 single, here with the high byte
    // first.
    const unsigned char ten[4] = {0x41, 0x20, 0x00, 0x00};
    EXPECT_EQ(std::memcmp(sample, ten, 4), 0);
    EXPECT_EQ(ClosePipe(), 1);
    EXPECT_EQ(sim::OpenHandleCount(), 1);
}

// Pipe faults of the instrument reach the caller as ReadPipe's results.
TEST_F(SimulatorLibraryTest, PipeFaultsShowAsReadResults) {
    // In the last row the instrument goes away 20 ms from now while the first sample is due only
    // after 50 ms, so the read is still waiting and ends with -1.
    const struct {
        const char* name;
        std::function<void()> fault;
        int expected;
    } rows[] = {
        {"whole sample", [] {}, 4},
        {"short read", [] { sim::ShortPipeRead(0, 3, 1); }, 3},
        {"stall", [] { sim::StallPipe(0, 1); }, -1},
        {"vanishes while waiting", [] { sim::VanishAtMs(sim::GetClock()->NowMs() + 20); }, -1},
    };
    for (const auto& row : rows) {
        sim::Reset();
        auto clock = std::make_shared<sim::ManualClock>(0);
        // The clock is installed before the fault is armed because the last row's fault reads the
        // current time from it.
        sim::SetClock(clock);
        sim::SetStallTimeoutMs(1000);
        ASSERT_EQ(OpenDevice(), 1) << row.name;
        unsigned char none[1] = {};
        ASSERT_EQ(ControlTransfer(1, 2, 0, 0, 35, 0, 0, 1, none), 1) << row.name;  // 50 ms
        ASSERT_EQ(ControlTransfer(1, 2, 0, 0, 64, 0, 0, 0, none), 0) << row.name;
        ASSERT_EQ(ControlTransfer(1, 2, 0, 0, 66, 0, 0, 0, none), 0) << row.name;
        ASSERT_EQ(OpenPipe(0), 1) << row.name;
        // The fault is armed last so that the open and the requests above run undisturbed.
        row.fault();
        unsigned char sample[4] = {};
        EXPECT_EQ(ReadPipe(4, sample), row.expected) << row.name;
        EXPECT_EQ(ClosePipe(), 1) << row.name;
        // The device is closed before the next row, whose OpenDevice would answer 0 while one is
        // held.
        CloseDevice();
    }
}

}  // namespace
