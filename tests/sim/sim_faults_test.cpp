// Injected faults, unplugging and the device-change notification.
#include "tests/sim/sim_fixture.h"

namespace korvin::sim::test {
namespace {

TEST_F(SimTest, FailRequestHitsTheChosenOccurrence) {
    struct Row {
        int nth;
        std::vector<bool> expected;  // five status requests in a row
    };
    const Row rows[] = {
        {1, {false, true, true, true, true}},
        {3, {true, true, false, true, true}},
        {0, {false, false, false, false, false}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.nth);
        ClearFaults();
        In(REQ_GET_STATUS, 6);  // occurrences before the fault do not count
        FailRequest(REQ_GET_STATUS, r.nth);
        for (size_t i = 0; i < r.expected.size(); ++i)
            EXPECT_EQ(In(REQ_GET_STATUS, 6).ok, r.expected[i]) << i;
        // Other requests are not touched.
        EXPECT_TRUE(In(REQ_CONNECT_QUERY, 3).ok);
    }
}

TEST_F(SimTest, ShortReplyDeliversFewerBytes) {
    ShortReply(REQ_CONNECT_PROBE, 10, 1);
    Reply r = In(REQ_CONNECT_PROBE, 16, 2);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.data.size(), 10u);
    EXPECT_EQ(In(REQ_CONNECT_PROBE, 16, 2).data.size(), 16u);
    ShortReply(REQ_GET_STATUS, 0);
    r = In(REQ_GET_STATUS, 6);
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.data.empty());
}

TEST_F(SimTest, ShortAndStalledPipeReads) {
    SampleModel m;
    m.sequence = {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f, 9.0f};
    SetSampleModel(m);
    StartStream(0);
    KorvinHandle p = OpenPipe(0);
    // Every short length a 4-byte sample read can have: the short packet
    // ends the transfer, nothing of that sample stays pending, and the next
    // read is the next whole sample.
    std::vector<float> got;
    for (uint32_t bytes = 0; bytes < 4; ++bytes) {
        ShortPipeRead(0, bytes, 1);
        Reply part = Read(p, 4);
        ASSERT_TRUE(part.ok);
        EXPECT_EQ(part.data.size(), bytes);
        Reply next = Read(p, 4);
        ASSERT_TRUE(next.ok);
        ASSERT_EQ(next.data.size(), 4u);
        got.push_back(BeFloat(next.data.data()));
    }
    EXPECT_EQ(got, (std::vector<float>{2.0f, 4.0f, 6.0f, 8.0f}));

    StallPipe(0, 1);
    const int64_t t0 = clock_->NowMs();
    EXPECT_FALSE(Read(p, 4).ok);
    EXPECT_EQ(clock_->NowMs() - t0, 6000);
    // The stalled time's samples are owed and come back to back.
    Reply next = Read(p, 4);
    ASSERT_TRUE(next.ok);
    EXPECT_EQ(BeFloat(next.data.data()), 9.0f);
    EXPECT_EQ(clock_->NowMs(), t0 + 6000);
    port_->close(p);
}

TEST_F(SimTest, UnplugKillsHandlesAndNotifies) {
    std::vector<bool> seen;
    int id = SubscribeDeviceChange([&](bool present) { seen.push_back(present); });
    KorvinHandle p = OpenPipe(1);
    ASSERT_TRUE(Out(REQ_READ_MEMORY).ok);
    SetPresent(false);
    SetPresent(false);  // no change, no notice
    char path[256];
    EXPECT_EQ(port_->enumerate(0, path, sizeof path), KORVIN_ENUM_NO_MORE);
    EXPECT_EQ(OpenPath(kDevicePath), KORVIN_INVALID_HANDLE);
    EXPECT_FALSE(In(REQ_GET_STATUS, 6).ok);
    EXPECT_FALSE(Read(p, 2).ok);
    uint32_t working = 7, got = 0;
    EXPECT_EQ(port_->request(dev_, IOCTL_IS_WORKING, nullptr, 0, &working, 4, &got), 0);

    // Plugged in again, the old handles stay dead; a new open works and the
    // memory dump queued before the unplug is gone.
    SetPresent(true);
    EXPECT_FALSE(In(REQ_GET_STATUS, 6).ok);
    EXPECT_EQ(port_->close(dev_), 1);
    dev_ = OpenPath(kDevicePath);
    ASSERT_NE(dev_, KORVIN_INVALID_HANDLE);
    EXPECT_TRUE(In(REQ_GET_STATUS, 6).ok);
    SetStallTimeoutMs(10);
    KorvinHandle p2 = OpenPipe(1);
    EXPECT_FALSE(Read(p2, 2).ok);
    port_->close(p);
    port_->close(p2);

    EXPECT_EQ(seen, (std::vector<bool>{false, true}));
    UnsubscribeDeviceChange(id);
    SetPresent(false);
    EXPECT_EQ(seen.size(), 2u);
}

TEST_F(SimTest, VanishAfterARequestThatStillSucceeds) {
    std::vector<bool> seen;
    int id = SubscribeDeviceChange([&](bool present) {
        seen.push_back(present);
        // The callback may call back into the simulator.
        EXPECT_EQ(IsPresent(), present);
    });
    VanishAfterRequest(REQ_GET_STATUS, 2);
    EXPECT_TRUE(In(REQ_GET_STATUS, 6).ok);
    EXPECT_TRUE(IsPresent());
    EXPECT_TRUE(In(REQ_GET_STATUS, 6).ok);
    EXPECT_FALSE(IsPresent());
    EXPECT_FALSE(In(REQ_GET_STATUS, 6).ok);
    EXPECT_EQ(seen, std::vector<bool>{false});
    UnsubscribeDeviceChange(id);
}

TEST_F(SimTest, VanishAtATimeEndsAWaitingRead) {
    StartStream(4);  // 5 s interval: the read sleeps
    KorvinHandle p = OpenPipe(0);
    const int64_t t0 = clock_->NowMs();
    VanishAtMs(t0 + 1234);
    EXPECT_FALSE(Read(p, 4).ok);
    EXPECT_EQ(clock_->NowMs(), t0 + 1234);
    EXPECT_FALSE(IsPresent());
    EXPECT_FALSE(State().streaming);
    port_->close(p);
}

TEST_F(SimTest, VanishTimeIsNoticedByAnyCall) {
    VanishAtMs(clock_->NowMs() + 500);
    EXPECT_TRUE(In(REQ_GET_STATUS, 6).ok);
    clock_->AdvanceMs(500);
    EXPECT_FALSE(In(REQ_GET_STATUS, 6).ok);
    ClearFaults();
    SetPresent(true);
    clock_->AdvanceMs(10000);
    EXPECT_TRUE(IsPresent());
}

TEST_F(SimTest, LowBatteryAndMemoryCountsCapAt255) {
    SetLowBattery(true);
    std::vector<Summary> many(300);
    SetAverageMemory(many);
    Reply st = In(REQ_GET_STATUS, 6);
    EXPECT_EQ(st.data[3], 1);
    EXPECT_EQ(st.data[5], 255);
    EXPECT_EQ(AverageMemory().size(), 255u);
}

}  // namespace
}  // namespace korvin::sim::test
