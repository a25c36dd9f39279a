// The port's device-change watch and the simulator's timer.
//
// A watch is a device-change subscription, so it hears of every change of
// presence.  The timed ones (a vanish time) would otherwise only be noticed
// by the next call into the simulator; while anyone watches, the timer
// thread waits for them on the simulator's clock without moving it and
// takes the lock when one is due, which notices it and announces it.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <set>
#include <thread>

#include "sim/sim_state.h"

namespace korvin::sim::detail {
namespace {

constexpr int64_t kLongestWaitMs = 3600 * 1000;

struct Timer {
    // Held by watch and unwatch for their whole run: the thread is started
    // and stopped by one of them at a time.  The thread never takes it.
    std::mutex lifecycle;
    std::set<int> watches;  // the port's subscriptions; under lifecycle
    std::thread thread;     // under lifecycle

    std::mutex mu;
    std::condition_variable cv;
    bool stop = false;   // under mu
    bool woken = false;  // under mu: look again before waiting
    std::atomic<bool> running{false};
};

Timer& T() {
    // Never destroyed: the thread may still be running at exit.
    static Timer* timer = new Timer();
    return *timer;
}

void Run() {
    Timer& t = T();
    std::unique_lock<std::mutex> tl(t.mu);
    while (!t.stop) {
        t.woken = false;
        tl.unlock();
        int64_t waitMs = -1;  // nothing timed: until woken
        {
            // Taking the lock notices a vanish time that has come; the
            // change is announced as the lock is released.
            Locked l;
            if (l->vanishAtMs >= 0) waitMs = l->clock->RealWaitMs(l->vanishAtMs);
        }
        tl.lock();
        const auto again = [&t] { return t.stop || t.woken; };
        if (waitMs < 0) {
            t.cv.wait(tl, again);
        } else {
            // A far-off time is looked at again now and then.
            const int64_t boundMs = std::min<int64_t>(waitMs, kLongestWaitMs);
            t.cv.wait_for(tl, std::chrono::milliseconds(boundMs), again);
        }
    }
}

}  // namespace

void WakeTimer() {
    Timer& t = T();
    if (!t.running.load()) return;
    {
        std::lock_guard<std::mutex> g(t.mu);
        t.woken = true;
    }
    t.cv.notify_all();
}

int PortWatch(void (*changed)(void* ctx), void* ctx) {
    if (changed == nullptr) return 0;
    Timer& t = T();
    std::lock_guard<std::mutex> life(t.lifecycle);
    const int id = SubscribeDeviceChange([changed, ctx](bool) { changed(ctx); });
    t.watches.insert(id);
    if (!t.thread.joinable()) {
        {
            std::lock_guard<std::mutex> g(t.mu);
            t.stop = false;
        }
        t.running.store(true);
        t.thread = std::thread(Run);
    }
    return id;
}

void PortUnwatch(int id) {
    Timer& t = T();
    std::lock_guard<std::mutex> life(t.lifecycle);
    if (t.watches.erase(id) == 0) return;
    // Waits for the callback if it is running on another thread.
    UnsubscribeDeviceChange(id);
    if (!t.watches.empty()) return;
    t.running.store(false);
    {
        std::lock_guard<std::mutex> g(t.mu);
        t.stop = true;
    }
    t.cv.notify_all();
    t.thread.join();
}

}  // namespace korvin::sim::detail
