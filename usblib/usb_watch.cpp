// The libusb backend's device-change watch: the subscribers, the source of
// notices that runs while there are any, and libusb hotplug as that source.
#include "usblib/usb_watch.h"

#include <libusb.h>

#include <atomic>
#include <limits>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "usblib/backend_libusb.h"

namespace korvinusb {
namespace {

struct Subscriber {
    void (*changed)(void* ctx);
    void* ctx;
};

struct WatchState {
    // Held by watch and unwatch for their whole run, so that one source at
    // most is running, started and stopped by one of them at a time.  The
    // source's thread never takes it.
    std::mutex lifecycle;
    std::unique_ptr<ChangeSource> source;  // under lifecycle

    // The subscribers; never held while a callback runs.
    std::mutex mu;
    std::map<int, Subscriber> subscribers;
    int nextId = 1;

    // Held while callbacks run, so that unwatch can wait for a running one.
    std::mutex delivering;

    std::atomic<bool> udevOnly{false};
};

WatchState& W() {
    // Never destroyed: a source's thread may still be running at exit.
    static WatchState* state = new WatchState();
    return *state;
}

class HotplugSource : public ChangeSource {
public:
    static std::unique_ptr<ChangeSource> Start() {
        if (libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG) == 0) return nullptr;
        std::unique_ptr<HotplugSource> source(new HotplugSource());
        if (libusb_init(&source->context_) != 0) {
            source->context_ = nullptr;
            return nullptr;
        }
        const int events = LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED | LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT;
        if (libusb_hotplug_register_callback(
                source->context_, static_cast<libusb_hotplug_event>(events),
                static_cast<libusb_hotplug_flag>(0), LIBUSB_HOTPLUG_MATCH_ANY,
                LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY, &OnHotplug, nullptr,
                &source->callback_) != LIBUSB_SUCCESS) {
            return nullptr;
        }
        source->registered_ = true;
        HotplugSource* running = source.get();
        source->thread_ = std::thread([running] { running->Run(); });
        return source;
    }

    const char* Name() const override { return "hotplug"; }

    ~HotplugSource() override {
        stop_.store(true);
        if (registered_) libusb_hotplug_deregister_callback(context_, callback_);
        if (thread_.joinable()) {
            // Wakes the event loop; the wake-up stays pending if the thread
            // is not waiting yet, so it cannot be missed.
            libusb_interrupt_event_handler(context_);
            thread_.join();
        }
        if (context_ != nullptr) libusb_exit(context_);
    }

private:
    HotplugSource() = default;

    // The hotplug callbacks run in here, on this thread.
    void Run() {
        while (!stop_.load()) {
            const int r = libusb_handle_events(context_);
            if (r != 0 && r != LIBUSB_ERROR_INTERRUPTED && r != LIBUSB_ERROR_TIMEOUT) return;
        }
    }

    static int LIBUSB_CALL OnHotplug(libusb_context*, libusb_device*, libusb_hotplug_event, void*) {
        AnnounceUsbChange();
        return 0;  // stay registered
    }

    libusb_context* context_ = nullptr;
    libusb_hotplug_callback_handle callback_ = 0;
    bool registered_ = false;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace

std::unique_ptr<ChangeSource> StartHotplugSource() {
    return HotplugSource::Start();
}

void AnnounceUsbChange() {
    WatchState& w = W();
    std::lock_guard<std::mutex> running(w.delivering);
    std::vector<int> ids;
    {
        std::lock_guard<std::mutex> g(w.mu);
        for (const auto& entry : w.subscribers) ids.push_back(entry.first);
    }
    for (int id : ids) {
        // A subscriber that left meanwhile is not called any more.
        Subscriber s{};
        {
            std::lock_guard<std::mutex> g(w.mu);
            auto it = w.subscribers.find(id);
            if (it == w.subscribers.end()) continue;
            s = it->second;
        }
        s.changed(s.ctx);
    }
}

int WatchUsbDevices(void (*changed)(void* ctx), void* ctx) {
    if (changed == nullptr) return 0;
    WatchState& w = W();
    std::lock_guard<std::mutex> life(w.lifecycle);
    if (!w.source) {
        if (!w.udevOnly.load()) w.source = StartHotplugSource();
        if (!w.source) w.source = StartUdevSource();
        if (!w.source) return 0;
    }
    std::lock_guard<std::mutex> g(w.mu);
    const int id = w.nextId;
    w.nextId = w.nextId == std::numeric_limits<int>::max() ? 1 : w.nextId + 1;
    w.subscribers[id] = Subscriber{changed, ctx};
    return id;
}

void UnwatchUsbDevices(int id) {
    WatchState& w = W();
    std::lock_guard<std::mutex> life(w.lifecycle);
    bool last = false;
    {
        std::lock_guard<std::mutex> g(w.mu);
        if (w.subscribers.erase(id) == 0) return;
        last = w.subscribers.empty();
    }
    // Waits for a delivery that may still be calling this subscriber.
    { std::lock_guard<std::mutex> wait(w.delivering); }
    if (last) w.source.reset();
}

void SetLibusbWatchUdevOnly(bool udevOnly) {
    W().udevOnly.store(udevOnly);
}

const char* LibusbWatchSource() {
    WatchState& w = W();
    std::lock_guard<std::mutex> life(w.lifecycle);
    return w.source ? w.source->Name() : "none";
}

}  // namespace korvinusb
