// The port read from one thread while another uses the control API.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "tests/sim/sim_fixture.h"

namespace korvin::sim::test {
namespace {

TEST_F(SimTest, StreamingReaderAndControlThreadTogether) {
    // The fixture's clock is virtual and a read moves it forward instead of sleeping, so hundreds
    // of 50 ms samples take little real time.
    StartStream(0);
    KorvinHandle p = OpenPipe(0);
    std::atomic<int64_t> reads{0};
    std::thread reader([&] {
        for (;;) {
            uint8_t buf[4];
            uint32_t got = 0;
            // A failed read is the only way out of this loop, so the join below returns only
            // because SetPresent(false) makes the read fail.
            if (port_->read(p, buf, 4, &got) != 1) return;
            reads.fetch_add(1);
        }
    });
    std::atomic<int> notices{0};
    // A plain variable is enough because the callback runs inside SetPresent, on the thread that
    // calls it; the check after the join confirms this.
    std::thread::id noticeThread;
    int id = SubscribeDeviceChange([&](bool) {
        noticeThread = std::this_thread::get_id();
        notices.fetch_add(1);
    });
    while (reads.load() < 500) {
        (void)State();
        (void)RequestLog();
        SetLowBattery(reads.load() % 2 == 0);
        std::this_thread::yield();
    }
    SetPresent(false);
    reader.join();
    EXPECT_EQ(notices.load(), 1);
    EXPECT_EQ(noticeThread, std::this_thread::get_id());
    EXPECT_GE(State().samplesSent, reads.load());
    UnsubscribeDeviceChange(id);
    port_->close(p);
}

// Unsubscribing waits for a callback that is running on another thread.
TEST(SimNotify, UnsubscribeWaitsForARunningCallback) {
    Reset();
    std::atomic<bool> entered{false}, finished{false};
    int id = SubscribeDeviceChange([&](bool) {
        entered = true;
        // Keeps the callback running while the main thread, released by entered, unsubscribes. If
        // that call returned early, finished would still be false at the check.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        finished = true;
    });
    std::thread unplug([] { SetPresent(false); });
    while (!entered) std::this_thread::yield();
    UnsubscribeDeviceChange(id);
    EXPECT_TRUE(finished);
    unplug.join();
    // A callback that unsubscribes itself does not deadlock.
    int self = 0;
    int calls = 0;
    // The callback captures self by reference because the id is known only once this call has
    // returned. No presence change comes before that.
    self = SubscribeDeviceChange([&](bool) {
        ++calls;
        UnsubscribeDeviceChange(self);
    });
    // The instrument is still unplugged, so this is a real change and gives the one call. The
    // callback removes itself there, and the change after it goes uncounted.
    SetPresent(true);
    SetPresent(false);
    EXPECT_EQ(calls, 1);
    Reset();
}

// The real clock, telling when a read starts to sleep on it and holding
// that sleep until the test lets it go, so that what the test does
// meanwhile is known to happen while the read waits.
class HeldSleepClock : public RealClock {
public:
    void SleepUntilMs(int64_t t) override {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            sleeping_ = true;
            changed_.notify_all();
            changed_.wait(lock, [&] { return released_; });
        }
        RealClock::SleepUntilMs(t);
    }
    // False if no sleep began within the watchdog.
    bool WaitForSleep(std::chrono::seconds watchdog) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, watchdog, [&] { return sleeping_; });
    }
    void Release() {
        std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool sleeping_ = false;
    bool released_ = false;
};

// With the real clock a read sleeping towards a 5 s sample wakes up when
// the instrument is unplugged from another thread, and fails. The unplug
// lands while the read sleeps, and the read would otherwise wait for its
// sample and then for a stall timeout of ten minutes: ending within the
// watchdog, it ended through the unplug.
TEST(SimRealClock, UnplugEndsASleepingRead) {
    constexpr auto kWatchdog = std::chrono::seconds(60);
    auto clock = std::make_shared<HeldSleepClock>();
    SetClock(clock);
    Reset();
    SetStallTimeoutMs(10 * 60 * 1000);
    const KorvinDriverPort* port = korvin_sim_port();
    KorvinHandle dev = port->open(kDevicePath);
    ASSERT_NE(dev, KORVIN_INVALID_HANDLE);
    auto send = [&](uint8_t req, uint16_t len, std::vector<uint8_t> data) {
        auto b = MakeBlock(true, 0, req, 0, len, data);
        uint32_t got = 0;
        return port->request(dev, IOCTL_CONTROL_TRANSFER, b.data(), KORVIN_REQUEST_BLOCK_SIZE,
                             nullptr, 0, &got);
    };
    ASSERT_EQ(send(REQ_SET_INTERVAL, 1, {4}), 1);
    ASSERT_EQ(send(REQ_RT_START_1, 0, {}), 1);
    ASSERT_EQ(send(REQ_RT_START_2, 0, {}), 1);
    KorvinHandle p = port->open((std::string(kDevicePath) + "\\PIPE00").c_str());
    uint32_t got = 99;
    auto result = std::async(std::launch::async, [&] {
        uint8_t buf[4];
        return port->read(p, buf, 4, &got);
    });
    const bool slept = clock->WaitForSleep(kWatchdog);
    SetPresent(false);
    clock->Release();
    EXPECT_TRUE(slept) << "the read never began to wait";
    if (result.wait_for(kWatchdog) != std::future_status::ready) {
        ADD_FAILURE() << "the unplug did not end the sleeping read";
        // Time it out, so that the test ends.
        SetClock(std::make_shared<ManualClock>(int64_t{1} << 60));
    }
    EXPECT_EQ(result.get(), 0);
    EXPECT_EQ(got, 0u);
    port->close(p);
    port->close(dev);
    Reset();
    SetClock(nullptr);
}

}  // namespace
}  // namespace korvin::sim::test
