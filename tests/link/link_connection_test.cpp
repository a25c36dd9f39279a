// The connection machine and the handshake against the simulated
// instrument: the posts of each path, the requests sent, the status taken in.
#include <gtest/gtest.h>

#include "app/link/messages.h"
#include "app/link/protocol.h"
#include "tests/link/link_harness.h"

namespace sim = korvin::sim;
using Params = std::vector<std::uint32_t>;

namespace {

// Leaves out the selector, direction and type of each logged request, so that a whole sequence
// compares with one list of codes in the order sent.
std::vector<int> RequestCodes() {
    std::vector<int> codes;
    for (const auto& r : sim::RequestLog()) codes.push_back(r.request);
    return codes;
}

}  // namespace

TEST(LinkConnection, NewInstrumentConnectsInFourCycles) {
    LinkHarness h;
    h.Cycle(3);
    // Each of the first three cycles posts once and ends one state further; the handshake requests
    // are sent in the fourth.
    EXPECT_EQ(LinkHarness::Params(h.Take(), UWM_CONNECTION),
              (Params{kDeviceClosed, kDeviceClosed, kDeviceClosed}));
    EXPECT_EQ(LinkStatus.connState.load(), ConnState::Handshake);

    h.Cycle();
    const auto last = h.Take();
    // The connection completes first in its cycle; the machines stepped after
    // it see the open instrument at once.
    ASSERT_GE(last.size(), 4u);
    // Compared by position, because the order within the cycle is the point: the connection post
    // comes before the posts of the machines that depend on it.
    EXPECT_EQ(last[0], (Notice{kMainWindow, UWM_CONNECTION, kDeviceOpen, 0}));
    EXPECT_EQ(last[1], (Notice{kMainWindow, UWM_REAL_STATE, kRealReady, 0}));
    EXPECT_EQ(last[2], (Notice{kMainWindow, UWM_STD_STATE, kMemReady, 0}));
    EXPECT_EQ(last[3], (Notice{kMainWindow, UWM_AVE_STATE, kMemReady, 0}));
    EXPECT_EQ(LinkStatus.connState.load(), ConnState::Idle);
    EXPECT_EQ(LinkStatus.deviceOpen.load(), 1);

    EXPECT_EQ(RequestCodes(), (std::vector<int>{REQ_CONNECT_PROBE, REQ_CONNECT_QUERY, REQ_CONNECT,
                                                REQ_GET_STATUS}));
    const auto log = sim::RequestLog();
    // The probe is an in request with selector 2, while the connect at index 2 goes out. Indexing
    // is meaningful because the four codes were compared just before.
    EXPECT_EQ(log[0].selector, 2);
    EXPECT_FALSE(log[0].isOut);
    EXPECT_TRUE(log[2].isOut);
    for (const auto& r : log) EXPECT_TRUE(r.typeFlag);
    // The built-in instrument holds three Standard blocks and four Average
    // records.
    EXPECT_EQ(LinkStatus.stdCount.load(), 3);
    EXPECT_EQ(LinkStatus.aveCount.load(), 4);
    EXPECT_EQ(LinkStatus.stdHasData.load(), 1);
    EXPECT_EQ(LinkStatus.aveHasData.load(), 1);
    EXPECT_EQ(LinkStatus.lowBattery.load(), 0);
}

// An absent instrument is no error: the four connection posts all say closed, no failure code is
// posted, and the machine still returns to Idle.
TEST(LinkConnection, NoInstrumentClosesQuietlyAndStaysIdle) {
    LinkHarness h;
    sim::SetPresent(false);
    h.Cycle(4);
    const auto n = h.Take();
    EXPECT_EQ(LinkHarness::Params(n, UWM_CONNECTION),
              (Params{kDeviceClosed, kDeviceClosed, kDeviceClosed, kDeviceClosed}));
    EXPECT_TRUE(LinkHarness::Params(n, UWM_COMM_ERROR).empty());
    EXPECT_EQ(LinkStatus.connState.load(), ConnState::Idle);

    // No periodic retry: without a device change nothing but the clock ticks.
    h.Cycle(300);
    // 300 cycles of 10 ms are three seconds, so clock posts may turn up here, but a single
    // UWM_CONNECTION would mean that the worker had tried again by itself.
    for (const Notice& x : h.Take()) EXPECT_EQ(x.msg, UWM_CLOCK);

    // Attached later: the device change connects it within four cycles.
    sim::SetPresent(true);
    LinkRequests.connect.store(1);
    h.Cycle(4);
    EXPECT_EQ(LinkHarness::Params(h.Take(), UWM_CONNECTION),
              (Params{kDeviceClosed, kDeviceClosed, kDeviceClosed, kDeviceOpen}));
    EXPECT_EQ(LinkStatus.deviceOpen.load(), 1);
}

// The handshake cycle has already posted kDeviceOpen when its status fails. The fifth cycle closes
// and posts kDeviceClosed, and the sixth, now idle, posts nothing, which makes five posts for six
// cycles.
TEST(LinkConnection, FailedStatusGivesOneReceiveFailureAndEndsClosed) {
    LinkHarness h;
    // The battery is made low so that lowBattery 0 at the end shows that no value of the failed
    // connection is kept.
    sim::SetLowBattery(true);
    sim::FailRequest(REQ_GET_STATUS, 1);
    h.Cycle(6);
    const auto n = h.Take();
    EXPECT_EQ(LinkHarness::Params(n, UWM_CONNECTION),
              (Params{kDeviceClosed, kDeviceClosed, kDeviceClosed, kDeviceOpen, kDeviceClosed}));
    EXPECT_EQ(LinkHarness::Params(n, UWM_COMM_ERROR), (Params{kFailReceive}));
    EXPECT_EQ(LinkStatus.deviceOpen.load(), 0);
    EXPECT_EQ(LinkStatus.stdCount.load(), 0);
    EXPECT_EQ(LinkStatus.stdHasData.load(), 0);
    EXPECT_EQ(LinkStatus.lowBattery.load(), 0);
    EXPECT_EQ(sim::OpenHandleCount(), 0);
}

// The stop is a fifth request, sent after the status but still within the fourth cycle, so the
// connection takes no longer than with a quiet instrument. The empty Standard memory shows that
// the two memory flags are taken in separately.
TEST(LinkConnection, StreamingInstrumentIsStoppedBeforeConnecting) {
    LinkHarness h;
    LoadScenario("streaming = 1\nlow_battery = 1\nstd_memory = empty\n");
    h.Cycle(4);
    EXPECT_EQ(RequestCodes(), (std::vector<int>{REQ_CONNECT_PROBE, REQ_CONNECT_QUERY, REQ_CONNECT,
                                                REQ_GET_STATUS, REQ_RT_STOP}));
    EXPECT_FALSE(sim::State().streaming);
    EXPECT_EQ(LinkStatus.deviceOpen.load(), 1);
    EXPECT_EQ(LinkStatus.lowBattery.load(), 1);
    EXPECT_EQ(LinkStatus.stdHasData.load(), 0);
    EXPECT_EQ(LinkStatus.aveHasData.load(), 1);
}

TEST(LinkConnection, DeviceChangeWhileConnected) {
    LinkHarness h;
    h.Connect();

    // Still there: the same path, deviceOpen 1 throughout, no new handshake.
    LinkRequests.connect.store(1);
    h.Cycle(4);
    EXPECT_EQ(LinkHarness::Params(h.Take(), UWM_CONNECTION),
              (Params{kDeviceOpen, kDeviceOpen, kDeviceOpen, kDeviceOpen}));
    EXPECT_TRUE(RequestCodes().empty());

    // Gone: Requested and Probing (still 1), Probing finds it gone, Closing.
    sim::SetPresent(false);
    LinkRequests.connect.store(1);
    h.Cycle(4);
    const auto n = h.Take();
    EXPECT_EQ(LinkHarness::Params(n, UWM_CONNECTION),
              (Params{kDeviceOpen, kDeviceOpen, kDeviceClosed, kDeviceClosed}));
    // The closed connection also resets what the last status had filled in, so counts and flags
    // must not be read as the state of an absent instrument.
    EXPECT_EQ(LinkStatus.deviceOpen.load(), 0);
    EXPECT_EQ(LinkStatus.stdCount.load(), 0);
    EXPECT_EQ(LinkStatus.aveHasData.load(), 0);
    EXPECT_EQ(LinkHarness::Params(n, UWM_REAL_STATE), (Params{kRealOffline}));
}

// Another instrument chosen: the open device is let go and the instrument
// looked for again, with a new handshake; when none answers then, it ends
// closed.
TEST(LinkConnection, ReopenLetsTheDeviceGoAndLooksAgain) {
    LinkHarness h;
    h.Connect();
    sim::ClearRequestLog();
    LinkRequests.reopen.store(1);
    LinkRequests.connect.store(1);
    h.Cycle(4);
    EXPECT_EQ(LinkHarness::Params(h.Take(), UWM_CONNECTION),
              (Params{kDeviceOpen, kDeviceOpen, kDeviceClosed, kDeviceOpen}));
    EXPECT_EQ(RequestCodes(), (std::vector<int>{REQ_CONNECT_PROBE, REQ_CONNECT_QUERY, REQ_CONNECT,
                                                REQ_GET_STATUS}));
    EXPECT_EQ(LinkRequests.reopen.load(), 0);
    EXPECT_EQ(LinkStatus.deviceOpen.load(), 1);

    sim::SetPresent(false);
    LinkRequests.reopen.store(1);
    LinkRequests.connect.store(1);
    h.Cycle(4);
    EXPECT_EQ(LinkStatus.deviceOpen.load(), 0);
    EXPECT_EQ(LinkStatus.stdCount.load(), 0);
    EXPECT_EQ(sim::OpenHandleCount(), 0);
}

TEST(LinkConnection, PostsGoToOccupiedSlotsInSlotOrder) {
    LinkHarness h;
    constexpr WindowHandle kUsbModeWindow = 0x1111;
    constexpr WindowHandle kAveMemoryWindow = 0x4444;
    // Registered in the reverse of slot order, so that a worker posting in the order of
    // registration would fail the comparison below.
    NotifyWindows[kSlotAveMemory].store(kAveMemoryWindow);
    NotifyWindows[kSlotUsbMode].store(kUsbModeWindow);
    h.Cycle();
    // Storing 0 frees the slot. The first cycle therefore posts to three windows and the second to
    // two, which gives the five notices.
    NotifyWindows[kSlotUsbMode].store(0);
    h.Cycle();
    const auto all = h.Sink().Take();
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all[0], (Notice{kMainWindow, UWM_CONNECTION, kDeviceClosed, 0}));
    EXPECT_EQ(all[1], (Notice{kUsbModeWindow, UWM_CONNECTION, kDeviceClosed, 0}));
    EXPECT_EQ(all[2], (Notice{kAveMemoryWindow, UWM_CONNECTION, kDeviceClosed, 0}));
    EXPECT_EQ(all[3], (Notice{kMainWindow, UWM_CONNECTION, kDeviceClosed, 0}));
    EXPECT_EQ(all[4], (Notice{kAveMemoryWindow, UWM_CONNECTION, kDeviceClosed, 0}));
}

TEST(LinkConnection, ClockTickOncePerSecondWithMinuteFlag) {
    LinkHarness h;
    sim::SetPresent(false);
    // The epoch is on a full minute: 6000 cycles of 10 ms are one minute.
    h.Cycle(6000);
    const auto ticks = LinkHarness::Params(h.Take(), UWM_CLOCK);
    // 6000 cycles make 60 ticks. The parameter is 0 for the first 59 and 1 for the last, which
    // falls on the full minute; the loop stops one short for that reason.
    ASSERT_EQ(ticks.size(), 60u);
    for (std::size_t i = 0; i + 1 < ticks.size(); ++i) EXPECT_EQ(ticks[i], 0u) << i;
    EXPECT_EQ(ticks.back(), 1u);
}
