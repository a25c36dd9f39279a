// The simulator port's device-change watch: plug, unplug and scenario
// changes are announced, and so are timed vanishes, by the simulator's own
// timer with nobody calling the simulator; unwatch stops the announcements
// and waits for one that is running.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "tests/sim/sim_fixture.h"

namespace korvin::sim::test {
namespace {

using namespace std::chrono_literals;

// What must never hang is given this long.
constexpr auto kHang = 30s;

// A subscriber that counts its calls and remembers the threads they came on.
struct Counter {
    std::mutex mu;
    std::condition_variable cv;
    int calls = 0;
    std::vector<std::thread::id> threads;

    static void Changed(void* ctx) {
        auto* c = static_cast<Counter*>(ctx);
        std::lock_guard<std::mutex> g(c->mu);
        ++c->calls;
        c->threads.push_back(std::this_thread::get_id());
        c->cv.notify_all();
    }
    int Calls() {
        std::lock_guard<std::mutex> g(mu);
        return calls;
    }
    bool WaitForMoreThan(int n, std::chrono::milliseconds bound = kHang) {
        std::unique_lock<std::mutex> l(mu);
        return cv.wait_for(l, bound, [&] { return calls > n; });
    }
    std::thread::id LastThread() {
        std::lock_guard<std::mutex> g(mu);
        return threads.empty() ? std::thread::id() : threads.back();
    }
};

// A manual clock that shows how far the simulator's timer has got: while a
// vanish time is pending, each round of the timer asks RealWaitMs once,
// under the simulator's lock, after noticing what is due and before
// announcing it as the lock goes.
class TimerClock : public ManualClock {
public:
    using ManualClock::ManualClock;
    int64_t RealWaitMs(int64_t t) override {
        rounds_.fetch_add(1);
        return ManualClock::RealWaitMs(t);
    }
    int Rounds() const { return rounds_.load(); }
    // Makes the timer look again without moving the clock.
    void Nudge() { Moved(); }

private:
    std::atomic<int> rounds_{0};
};

// Waits until a whole round of the timer that began after this call has
// run - it noticed what was due at the clock's time then and announced it -
// or until c has heard of something.  The round counted next may have begun
// before this call, and the one after it has announced once a third is
// counted.  A vanish time must be pending on the clock.
bool TimerCaughtUp(TimerClock& clock, Counter& c) {
    const int goal = clock.Rounds() + 3;
    const auto end = std::chrono::steady_clock::now() + kHang;
    while (clock.Rounds() < goal && c.Calls() == 0) {
        if (std::chrono::steady_clock::now() > end) return false;
        clock.Nudge();
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// The threads of this process as the kernel counts them; -1 where that
// cannot be read.
int ThreadCount() {
#if defined(__linux__)
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
#endif
    return -1;
}

class SimWatchTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        timer_ = std::make_shared<TimerClock>(clock_->NowMs());
        clock_ = timer_;
        SetClock(clock_);
    }
    void TearDown() override {
        if (id_ != 0) port_->unwatch(id_);
        SimTest::TearDown();
    }
    int Watch(Counter& c) {
        id_ = port_->watch(&Counter::Changed, &c);
        return id_;
    }
    int id_ = 0;
    std::shared_ptr<TimerClock> timer_;  // the same as clock_
};

TEST_F(SimWatchTest, ChangesOfPresenceAreAnnounced) {
    const struct {
        const char* name;
        bool presentBefore;
        std::function<void()> change;
        bool presentAfter;
    } rows[] = {
        {"unplug", true, [] { SetPresent(false); }, false},
        {"plug", false, [] { SetPresent(true); }, true},
        {"scenario without the instrument", true, [] { LoadScenarioText("present = 0\n"); }, false},
        {"reset plugs it in", false, [] { Reset(); }, true},
        {"vanish after a request", true,
         [this] {
             VanishAfterRequest(REQ_GET_STATUS);
             In(REQ_GET_STATUS, 6);
         },
         false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        SetPresent(row.presentBefore);
        Counter c;
        EXPECT_NE(Watch(c), 0);
        row.change();
        EXPECT_TRUE(c.WaitForMoreThan(0));
        EXPECT_EQ(IsPresent(), row.presentAfter);
        port_->unwatch(id_);
        id_ = 0;
        // Re-opened for the next row: an unplug leaves the handle dead.
        port_->close(dev_);
        SetPresent(true);
        dev_ = OpenPath(kDevicePath);
    }
}

TEST_F(SimWatchTest, TimedVanishIsAnnouncedWhenTheClockGetsThere) {
    // Only the clock moves: nothing calls the simulator between setting the
    // vanish time and hearing of it.
    const struct {
        const char* name;
        std::function<void(int64_t now)> arm;
    } rows[] = {
        {"VanishAtMs", [](int64_t now) { VanishAtMs(now + 500); }},
        {"scenario vanish_at_ms", [](int64_t) { LoadScenarioText("vanish_at_ms = 500\n"); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Counter c;
        EXPECT_NE(Watch(c), 0);
        row.arm(clock_->NowMs());
        clock_->AdvanceMs(499);
        EXPECT_TRUE(TimerCaughtUp(*timer_, c));
        EXPECT_EQ(c.Calls(), 0) << "before it is due";
        clock_->AdvanceMs(1);
        EXPECT_TRUE(c.WaitForMoreThan(0));
        EXPECT_NE(c.LastThread(), std::this_thread::get_id()) << "the timer's";
        EXPECT_FALSE(IsPresent());
        port_->unwatch(id_);
        id_ = 0;
        SetPresent(true);
    }
}

TEST_F(SimWatchTest, TimedVanishOnTheRealClock) {
    auto real = std::make_shared<RealClock>();
    SetClock(real);
    Counter c;
    ASSERT_NE(Watch(c), 0);
    const auto start = std::chrono::steady_clock::now();
    VanishAtMs(real->NowMs() + 50);
    ASSERT_TRUE(c.WaitForMoreThan(0));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 49ms) << "not before it is due";
    EXPECT_FALSE(IsPresent());
}

TEST_F(SimWatchTest, ReplacedClockAndMovedVanishTimeAreFollowed) {
    Counter c;
    ASSERT_NE(Watch(c), 0);
    VanishAtMs(clock_->NowMs() + 10000);
    // A later time replaces the earlier one...
    VanishAtMs(clock_->NowMs() + 20000);
    clock_->AdvanceMs(10000);
    ASSERT_TRUE(TimerCaughtUp(*timer_, c));
    EXPECT_EQ(c.Calls(), 0);
    // ...and the timer follows the clock that replaces this one.
    auto other = std::make_shared<TimerClock>(0);
    SetClock(other);
    other->AdvanceMs(9999);
    ASSERT_TRUE(TimerCaughtUp(*other, c));
    EXPECT_EQ(c.Calls(), 0);
    clock_->AdvanceMs(20000);  // the old clock is nobody's any more
    ASSERT_TRUE(TimerCaughtUp(*other, c));
    EXPECT_EQ(c.Calls(), 0);
    other->AdvanceMs(1);
    EXPECT_TRUE(c.WaitForMoreThan(0));
}

TEST_F(SimWatchTest, UnwatchStopsTheAnnouncements) {
    const int threadsBefore = ThreadCount();
    Counter watched, left;
    ASSERT_NE(Watch(watched), 0);
    const int leaving = port_->watch(&Counter::Changed, &left);
    ASSERT_NE(leaving, 0);
    port_->unwatch(leaving);
    port_->unwatch(leaving);  // twice, and unknown ids: nothing
    port_->unwatch(0);
    SetPresent(false);
    SetPresent(true);
    EXPECT_EQ(watched.Calls(), 2);
    EXPECT_EQ(left.Calls(), 0);

    // With the last watch gone the timer is gone too: a vanish time that
    // comes is noticed by the next call only, as without a watch, and the
    // control API's subscribers hear of it on that call's thread.
    port_->unwatch(id_);
    id_ = 0;
    if (threadsBefore >= 0) {
        // The joined thread leaves the kernel's count a moment later.
        const auto end = std::chrono::steady_clock::now() + kHang;
        while (ThreadCount() > threadsBefore && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(1ms);
        EXPECT_EQ(ThreadCount(), threadsBefore) << "the timer thread ends with the last unwatch";
    }
    int controlCalls = 0;
    std::thread::id controlThread;
    const int control = SubscribeDeviceChange([&](bool) {
        ++controlCalls;
        controlThread = std::this_thread::get_id();
    });
    VanishAtMs(clock_->NowMs() + 100);
    clock_->AdvanceMs(100);
    EXPECT_EQ(controlCalls, 0) << "no timer without a watch";
    // Announced once, by this call: nobody had noticed it before.
    EXPECT_FALSE(IsPresent());
    EXPECT_EQ(controlCalls, 1);
    EXPECT_EQ(controlThread, std::this_thread::get_id());
    EXPECT_EQ(watched.Calls(), 2);
    UnsubscribeDeviceChange(control);
}

TEST_F(SimWatchTest, UnwatchWaitsForARunningCallback) {
    // The callback goes on for a while once unwatch has been called, so
    // that an unwatch that does not wait comes back before it has finished;
    // one that waits passes however long that takes.
    struct Slow {
        std::atomic<bool> entered{false};
        std::atomic<bool> unwatching{false};
        std::atomic<bool> finished{false};
        static void Changed(void* ctx) {
            auto* s = static_cast<Slow*>(ctx);
            s->entered = true;
            while (!s->unwatching) std::this_thread::yield();
            std::this_thread::sleep_for(50ms);
            s->finished = true;
        }
    };
    // Another watch keeps the timer thread: unwatch cannot wait for the
    // callback by ending the thread it runs on.
    Counter staying;
    ASSERT_NE(Watch(staying), 0);
    auto slow = std::make_unique<Slow>();
    const int id = port_->watch(&Slow::Changed, slow.get());
    ASSERT_NE(id, 0);
    VanishAtMs(clock_->NowMs() + 10);
    clock_->AdvanceMs(10);  // the timer thread runs the callback
    while (!slow->entered) std::this_thread::yield();
    slow->unwatching = true;
    port_->unwatch(id);
    EXPECT_TRUE(slow->finished);
    slow.reset();  // the context may go now
    SetPresent(true);
}

// Several threads watch and unwatch while the instrument comes and goes and
// timed vanishes fall due: every subscriber hears of changes while it is
// there, and nothing deadlocks (the thread-sanitizer build runs this).
TEST_F(SimWatchTest, WatchersComeAndGoWhileTheInstrumentDoes) {
    std::atomic<bool> done{false};
    std::atomic<int> heard{0};
    std::vector<std::thread> watchers;
    for (int w = 0; w < 4; ++w) {
        watchers.emplace_back([&] {
            while (!done) {
                Counter c;
                const int id = port_->watch(&Counter::Changed, &c);
                std::this_thread::sleep_for(1ms);
                port_->unwatch(id);
                heard += c.Calls();
            }
        });
    }
    // At least 200 changes, and on until a watcher has heard of one.
    const auto end = std::chrono::steady_clock::now() + kHang;
    for (int i = 0; i < 200 || (heard == 0 && std::chrono::steady_clock::now() < end); ++i) {
        if (i % 2 == 0) {
            VanishAtMs(clock_->NowMs() + 5);
            clock_->AdvanceMs(5);
        } else {
            SetPresent(true);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    done = true;
    for (std::thread& t : watchers) t.join();
    EXPECT_GT(heard.load(), 0);
    SetPresent(true);
}

}  // namespace
}  // namespace korvin::sim::test
