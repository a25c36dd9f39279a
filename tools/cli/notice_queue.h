// The worker's notices for a program without windows: the one "window" of
// korvin-cli is a queue that the main thread waits on.
//
// The worker posts on its own thread and never waits for the main thread
// (Post only appends under a short lock).  An interrupt (Ctrl-C, SIGTERM)
// arrives through the same queue, so the main thread waits in one place for
// both.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

#include "app/link/notice_sink.h"

namespace korvincli {

struct CliEvent {
    enum class Kind { kNotice, kInterrupt, kTimeout };
    Kind kind = Kind::kTimeout;
    std::uint32_t msg = 0;
    std::uint32_t wparam = 0;
    std::int32_t lparam = 0;
};

class NoticeQueue final : public NoticeSink {
public:
    using Clock = std::chrono::steady_clock;

    // Worker thread.
    bool Post(WindowHandle window, std::uint32_t msg, std::uint32_t wparam,
              std::int32_t lparam) override;
    // Any thread but inside a signal handler.
    void Interrupt();
    // From here on notices of msg do not wake the waiter: one that follows
    // a queued notice of the same message and wparam takes its place (its
    // lparam, the newer count, stands), and the waiter takes it with the
    // next event that wakes it or at its deadline.  For a waiter that needs
    // such notices only now and then: a run into a file has nothing to do
    // with its readings before the end, and each wake-up costs a switch of
    // threads on both sides.  Call it before the worker starts.
    void HoldBack(std::uint32_t msg);
    // The next event, waiting for one; a kTimeout event once the deadline
    // has passed with none.
    CliEvent Next(Clock::time_point deadline = Clock::time_point::max());

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<CliEvent> events_;
    std::uint32_t heldBack_ = 0;  // 0: none
};

}  // namespace korvincli
