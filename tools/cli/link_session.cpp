#include "tools/cli/link_session.h"

#include "app/link/comm_worker.h"
#include "app/link/link_state.h"
#include "app/link/messages.h"
#include "usblib/driver_port.h"
#include "usblib/korvinusb.h"

namespace korvincli {
namespace {

// On the backend's thread: a device came or went; look again.
void DevicesChanged(void*) {
    LinkRequests.connect.store(1);
}

}  // namespace

LinkSession::LinkSession(NoticeQueue& queue, LinkClock* clock) : queue_(queue), clock_(clock) {}

LinkSession::~LinkSession() {
    Stop();
}

bool LinkSession::Start() {
    if (started_) return true;
    NotifyWindows[kSlotMain].store(kCliWindow);
    if (!StartCommWorker(queue_, clock_)) {
        NotifyWindows[kSlotMain].store(0);
        return false;
    }
    started_ = true;
    const KorvinDriverPort* port = korvin_driver_port();
    if (port != nullptr && port->watch != nullptr && port->unwatch != nullptr) {
        watch_ = port->watch(&DevicesChanged, nullptr);
    }
    return true;
}

void LinkSession::Stop() {
    if (!started_) return;
    if (watch_ != 0) korvin_driver_port()->unwatch(watch_);
    watch_ = 0;
    StopCommWorker();
    started_ = false;
    // The worker has ended: this thread is the only one on the library now.
    ClosePipe();
    CloseDevice();
}

CliEvent LinkSession::Next(NoticeQueue::Clock::time_point deadline) {
    CliEvent event = queue_.Next(deadline);
    if (event.kind == CliEvent::Kind::kInterrupt) interrupted_ = true;
    if (event.kind != CliEvent::Kind::kNotice) return event;
    if (event.msg == UWM_COMM_ERROR) failure_ = event.wparam;
    // The notice may be older than the state: the worker does not wait for
    // this thread.  Whether the instrument is still open is its state now.
    if (event.msg == UWM_CONNECTION && wasOpen_ && LinkStatus.deviceOpen.load() == 0) {
        lost_ = true;
    }
    return event;
}

ConnectResult LinkSession::WaitForConnection() {
    for (;;) {
        const CliEvent event = Next();
        if (event.kind == CliEvent::Kind::kInterrupt) return ConnectResult::kInterrupted;
        if (event.kind != CliEvent::Kind::kNotice || event.msg != UWM_CONNECTION) continue;
        // Between the first request and the end of an attempt the machine is
        // never Idle, so Idle with no request pending is an attempt's end.
        if (LinkStatus.connState.load() == ConnState::Idle && LinkRequests.connect.load() == 0) {
            if (LinkStatus.deviceOpen.load() != 0) {
                wasOpen_ = true;
                return ConnectResult::kConnected;
            }
            // The attempt's failure notice was posted before its end, but
            // this notice may be older than that end: take in what is
            // queued already before telling a refused handshake from no
            // instrument.
            for (;;) {
                const CliEvent queued = Next(NoticeQueue::Clock::now());
                if (queued.kind == CliEvent::Kind::kTimeout) break;
                if (queued.kind == CliEvent::Kind::kInterrupt) return ConnectResult::kInterrupted;
            }
            return failure_ ? ConnectResult::kHandshakeFailed : ConnectResult::kNoInstrument;
        }
    }
}

bool LinkSession::WaitUntil(const std::function<bool()>& done,
                            const std::function<void(const CliEvent&)>& on, bool interruptible) {
    while (!done()) {
        if (lost_) return false;
        const CliEvent event = Next();
        if (event.kind == CliEvent::Kind::kInterrupt && interruptible) return false;
        if (on) on(event);
    }
    return true;
}

const char* FailureName(std::uint32_t code) {
    return code >= kFailSendThreshold ? "USB Command" : "USB Data";
}

}  // namespace korvincli
