// The device-change watch over a scripted port: announcements from any
// thread become devicesChanged on the UI thread; a watch that is gone gets
// none, also while announcements are on their way from another thread; and
// ports without a watch are taken as they are.
#include "app/ui/device_watch.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "usblib/driver_port.h"

namespace korvin::ui {
namespace {

// A port with nothing but a watch, keeping the contract of driver_port.h:
// after unwatch returns the callback is not running and never called again.
struct ScriptedWatch {
    struct Subscriber {
        void (*changed)(void*);
        void* ctx;
    };
    static inline std::mutex mu;
    static inline std::recursive_mutex delivering;
    static inline std::map<int, Subscriber> subscribers;
    static inline int nextId = 1;
    static inline std::vector<int> unwatched;
    static inline bool refuse = false;  // watch answers 0

    static int Watch(void (*changed)(void*), void* ctx) {
        std::lock_guard<std::mutex> g(mu);
        if (refuse) return 0;
        subscribers[nextId] = Subscriber{changed, ctx};
        return nextId++;
    }
    static void Unwatch(int id) {
        {
            std::lock_guard<std::mutex> g(mu);
            subscribers.erase(id);
            unwatched.push_back(id);
        }
        std::lock_guard<std::recursive_mutex> wait(delivering);
    }
    // Calls every subscriber, on the calling thread.
    static void Announce() {
        std::lock_guard<std::recursive_mutex> running(delivering);
        std::map<int, Subscriber> now;
        {
            std::lock_guard<std::mutex> g(mu);
            now = subscribers;
        }
        for (const auto& entry : now) entry.second.changed(entry.second.ctx);
    }
    static int Subscribers() {
        std::lock_guard<std::mutex> g(mu);
        return static_cast<int>(subscribers.size());
    }
    static std::vector<int> Unwatched() {
        std::lock_guard<std::mutex> g(mu);
        return unwatched;
    }
    static void Clear() {
        std::lock_guard<std::mutex> g(mu);
        subscribers.clear();
        unwatched.clear();
        refuse = false;
    }
};

KorvinDriverPort ScriptedPort() {
    KorvinDriverPort p{};
    p.name = "scripted";
    p.watch = &ScriptedWatch::Watch;
    p.unwatch = &ScriptedWatch::Unwatch;
    return p;
}

bool WaitFor(const std::function<bool()>& done, int ms = 5000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

struct DeviceWatchTest : ::testing::Test {
    void SetUp() override { ScriptedWatch::Clear(); }
    void TearDown() override { ScriptedWatch::Clear(); }
    KorvinDriverPort port = ScriptedPort();
};

TEST_F(DeviceWatchTest, AnnouncementFromAnotherThreadIsEmittedOnTheUiThread) {
    int emitted = 0;
    bool onUiThread = true;
    {
        DeviceChangeWatch watch(&port);
        ASSERT_EQ(ScriptedWatch::Subscribers(), 1);
        QObject::connect(&watch, &DeviceChangeWatch::devicesChanged, [&] {
            ++emitted;
            onUiThread = onUiThread && QThread::currentThread() == qApp->thread();
        });
        std::thread backend([] { ScriptedWatch::Announce(); });
        backend.join();
        EXPECT_EQ(emitted, 0) << "queued, not called on the backend's thread";
        ASSERT_TRUE(WaitFor([&] { return emitted == 1; }));
        EXPECT_TRUE(onUiThread);
    }
    EXPECT_EQ(ScriptedWatch::Subscribers(), 0);
    EXPECT_EQ(ScriptedWatch::Unwatched(), std::vector<int>{1});
}

TEST_F(DeviceWatchTest, WatchThatIsGoneGetsNothing) {
    // An announcement already queued when the watch goes is dropped.
    int emitted = 0;
    auto watch = std::make_unique<DeviceChangeWatch>(&port);
    QObject::connect(watch.get(), &DeviceChangeWatch::devicesChanged, [&] { ++emitted; });
    ScriptedWatch::Announce();
    watch.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(emitted, 0);

    // Watches made and destroyed while another thread keeps announcing:
    // every callback in flight finds its watch still there, every queued
    // one finds it gone or there (the sanitizer builds see any stray use).
    std::atomic<bool> done{false};
    std::thread backend([&] {
        while (!done) ScriptedWatch::Announce();
    });
    for (int i = 0; i < 200; ++i) {
        DeviceChangeWatch w(&port);
        QObject::connect(&w, &DeviceChangeWatch::devicesChanged, &w,
                         [&w] { w.setObjectName("heard"); });
        QCoreApplication::processEvents();
    }
    done = true;
    backend.join();
    QCoreApplication::processEvents();
    EXPECT_EQ(ScriptedWatch::Subscribers(), 0);
    EXPECT_EQ(ScriptedWatch::Unwatched().size(), 201u);
}

// A watch over a port that gives no notices, or cannot start or end them,
// starts nothing, ends nothing and never emits by itself; Notify still
// reaches it. A port with only one half of the watch holds the scripted
// other half, so that a watch that calls it is seen: an unwatch of a watch
// never started, or a watch started that could never be ended (its
// callback would outlive the watch).
TEST_F(DeviceWatchTest, PortsWithoutAWatch) {
    KorvinDriverPort none{};
    none.name = "none";
    KorvinDriverPort unwatchOnly = ScriptedPort();
    unwatchOnly.watch = nullptr;
    KorvinDriverPort watchOnly = ScriptedPort();
    watchOnly.unwatch = nullptr;
    KorvinDriverPort refusing = ScriptedPort();
    const struct {
        const char* name;
        const KorvinDriverPort* port;
        bool refuse;
    } rows[] = {
        {"no port", nullptr, false},
        {"port without a watch", &none, false},
        {"port that cannot start a watch", &unwatchOnly, false},
        {"port that cannot end a watch", &watchOnly, false},
        {"watch that cannot start", &refusing, true},
    };
    for (const auto& row : rows) {
        ScriptedWatch::Clear();
        ScriptedWatch::refuse = row.refuse;
        {
            int emitted = 0;
            DeviceChangeWatch watch(row.port);
            QObject::connect(&watch, &DeviceChangeWatch::devicesChanged, [&] { ++emitted; });
            EXPECT_EQ(ScriptedWatch::Subscribers(), 0) << row.name << ": nothing to watch";
            ScriptedWatch::Announce();
            watch.Notify();
            // Both were queued on this thread: delivered here, in order.
            QCoreApplication::sendPostedEvents();
            EXPECT_EQ(emitted, 1) << row.name << ": 1 is Notify alone";
        }
        EXPECT_TRUE(ScriptedWatch::Unwatched().empty()) << row.name << ": nothing to end";
        EXPECT_EQ(ScriptedWatch::Subscribers(), 0) << row.name;
    }
}

}  // namespace
}  // namespace korvin::ui
