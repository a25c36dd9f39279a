// The link as korvin-cli uses it: the program's communication worker with
// the notice queue as its only window, the driver port's device watch asking
// for a new connection whenever devices come or go (as the main window does
// on a device change), and waiting for the connection.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "app/link/link_clock.h"
#include "tools/cli/notice_queue.h"

namespace korvincli {

// The handle of korvin-cli's one window in NotifyWindows slot 0.
inline constexpr WindowHandle kCliWindow = 1;

enum class ConnectResult {
    kConnected,
    kNoInstrument,     // nothing answered
    kHandshakeFailed,  // an instrument answered, but not the whole handshake
    kInterrupted,
};

class LinkSession {
public:
    // clock: the worker's clock (nullptr: the system clock); it must outlive
    // the session.
    LinkSession(NoticeQueue& queue, LinkClock* clock = nullptr);
    // Stop().
    ~LinkSession();
    LinkSession(const LinkSession&) = delete;
    LinkSession& operator=(const LinkSession&) = delete;

    // Occupies slot 0 and starts the worker and the device watch; the worker
    // connects at once.  False when a worker is already running.
    bool Start();
    // Ends the device watch and the worker (which frees the real-time
    // store), then closes the instrument.
    void Stop();

    // The next event.  Notices also update what the session knows: the
    // failures of the link and the connection.
    CliEvent Next(NoticeQueue::Clock::time_point deadline = NoticeQueue::Clock::time_point::max());

    // Waits until the first connection attempt has ended.
    ConnectResult WaitForConnection();
    // Waits for events until done() holds, calling on(event) for each (may
    // be empty).  False when the instrument went away first, or an interrupt
    // came first while interruptible (it is not passed on; otherwise it is
    // passed on like any event).
    bool WaitUntil(const std::function<bool()>& done,
                   const std::function<void(const CliEvent&)>& on = {}, bool interruptible = true);
    // Whether an interrupt has come.
    bool Interrupted() const { return interrupted_; }

    // The failure code of the last UWM_COMM_ERROR, if there was one.
    std::optional<std::uint32_t> Failure() const { return failure_; }
    void ClearFailure() { failure_.reset(); }
    // The instrument was open once and is not any more.
    bool Lost() const { return lost_; }

private:
    NoticeQueue& queue_;
    LinkClock* clock_;
    bool started_ = false;
    int watch_ = 0;
    bool wasOpen_ = false;
    bool lost_ = false;
    bool interrupted_ = false;
    std::optional<std::uint32_t> failure_;
};

// "USB Command" for a failure to send a command, "USB Data" for one to
// receive data, as the program's failure messages name them.
const char* FailureName(std::uint32_t code);

}  // namespace korvincli
