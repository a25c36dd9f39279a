// The libusb backend's device-change watch against the emulated bus
// (umockdev): a device plugged in or out is announced on the watch's own
// thread, through libusb hotplug and through the udev monitor; unwatch
// stops the announcements, and the watch starts and stops cleanly.
#include <gtest/gtest.h>
#include <libusb.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "tests/usblib/usb_emulator.h"
#include "usblib/backend_libusb.h"

namespace {

using namespace std::chrono_literals;

// A subscriber that counts its calls.
struct Counter {
    std::mutex mu;
    std::condition_variable cv;
    int calls = 0;
    bool onCallerThread = false;
    std::thread::id caller = std::this_thread::get_id();

    static void Changed(void* ctx) {
        auto* c = static_cast<Counter*>(ctx);
        std::lock_guard<std::mutex> g(c->mu);
        ++c->calls;
        c->onCallerThread = c->onCallerThread || std::this_thread::get_id() == c->caller;
        c->cv.notify_all();
    }
    int Calls() {
        std::lock_guard<std::mutex> g(mu);
        return calls;
    }
    // The bound is a hang watchdog only.
    bool WaitForMoreThan(int n, std::chrono::milliseconds bound = 30s) {
        std::unique_lock<std::mutex> l(mu);
        return cv.wait_for(l, bound, [&] { return calls > n; });
    }
};

struct WatchMode {
    const char* name;
    bool udevOnly;
};

class LibusbWatchTest : public ::testing::TestWithParam<WatchMode> {
protected:
    void SetUp() override {
        (void)UsbEmulator::Instance();
        if (!GetParam().udevOnly && libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG) == 0) {
            GTEST_SKIP() << "this libusb has no hotplug";
        }
        korvinusb::SetLibusbWatchUdevOnly(GetParam().udevOnly);
    }
    void TearDown() override { korvinusb::SetLibusbWatchUdevOnly(false); }

    static UsbEmulator& emu() { return UsbEmulator::Instance(); }
    const KorvinDriverPort* port = korvin_libusb_port();
};

TEST_P(LibusbWatchTest, AnnouncesADeviceComingAndGoingUntilUnwatched) {
    ASSERT_NE(port->watch, nullptr);
    Counter c;
    const int id = port->watch(&Counter::Changed, &c);
    ASSERT_NE(id, 0);
    EXPECT_STREQ(korvinusb::LibusbWatchSource(), GetParam().name);

    // The emulated bus sends one uevent a change.
    emu().PlugPassingDevice();
    ASSERT_TRUE(c.WaitForMoreThan(0)) << "arrival";
    const int beforeUnplug = c.Calls();
    emu().UnplugPassingDevice();
    ASSERT_TRUE(c.WaitForMoreThan(beforeUnplug)) << "removal";
    EXPECT_FALSE(c.onCallerThread) << "announced on the watch's own thread";

    // Nothing after unwatch.  The deliveries run one at a time and each
    // calls every subscriber: once a watch started afterwards has heard of
    // the next changes and has left, a delivery that reached c is over.
    port->unwatch(id);
    const int atUnwatch = c.Calls();
    emu().PlugPassingDevice();
    Counter later;
    const int laterId = port->watch(&Counter::Changed, &later);
    ASSERT_NE(laterId, 0);
    emu().UnplugPassingDevice();
    EXPECT_TRUE(later.WaitForMoreThan(0));
    port->unwatch(laterId);
    EXPECT_EQ(c.Calls(), atUnwatch) << "nothing after unwatch";
}

TEST_P(LibusbWatchTest, StartsAndStopsCleanly) {
    // A hang watchdog, far beyond what the rounds take on a loaded machine:
    // a stop that hangs, or that waits for libusb's event timeout (60 s),
    // fails here and not by the test's own timeout.
    const auto end = std::chrono::steady_clock::now() + 30s;
    for (int round = 0; round < 20; ++round) {
        Counter c;
        const int id = port->watch(&Counter::Changed, &c);
        ASSERT_NE(id, 0) << round;
        port->unwatch(id);
        ASSERT_LT(std::chrono::steady_clock::now(), end) << "round " << round << " hangs";
    }

    // Two subscribers: the first leaving keeps the watch running for the
    // second; unknown ids change nothing.
    Counter first, second;
    const int a = port->watch(&Counter::Changed, &first);
    const int b = port->watch(&Counter::Changed, &second);
    ASSERT_NE(a, 0);
    ASSERT_NE(b, 0);
    EXPECT_NE(a, b);
    port->unwatch(a);
    port->unwatch(a);
    port->unwatch(0);
    emu().PlugPassingDevice();
    EXPECT_TRUE(second.WaitForMoreThan(0));
    port->unwatch(b);  // the delivery that reached second is over
    EXPECT_EQ(first.Calls(), 0);
    EXPECT_STREQ(korvinusb::LibusbWatchSource(), "none");
    emu().UnplugPassingDevice();
}

INSTANTIATE_TEST_SUITE_P(Sources, LibusbWatchTest,
                         ::testing::Values(WatchMode{"hotplug", false}, WatchMode{"udev", true}),
                         [](const ::testing::TestParamInfo<WatchMode>& row) {
                             return std::string(row.param.name);
                         });

}  // namespace
