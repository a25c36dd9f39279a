/*
 * Passes events between threads through a deque under one mutex: Post and Interrupt append at the
 * back, Next takes from the front, so events come out in the order they were queued.
 */
#include "tools/cli/notice_queue.h"

namespace korvincli {

bool NoticeQueue::Post(WindowHandle window, std::uint32_t msg, std::uint32_t wparam,
                       std::int32_t lparam) {
    if (window == 0) return false;
    bool wake = true;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (heldBack_ != 0 && msg == heldBack_) {
            wake = false;
            CliEvent* last = events_.empty() ? nullptr : &events_.back();
            // Comparing with the newest entry alone keeps the order: lparam 5 then 7 leaves one
            // entry with 7, but an interrupt in between leaves both.
            if (last != nullptr && last->kind == CliEvent::Kind::kNotice && last->msg == msg &&
                last->wparam == wparam) {
                last->lparam = lparam;
                return true;
            }
        }
        events_.push_back({CliEvent::Kind::kNotice, msg, wparam, lparam});
    }
    if (wake) ready_.notify_one();
    return true;
}

void NoticeQueue::HoldBack(std::uint32_t msg) {
    std::lock_guard<std::mutex> lock(mutex_);
    heldBack_ = msg;
}

void NoticeQueue::Interrupt() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back({CliEvent::Kind::kInterrupt, 0, 0, 0});
    }
    ready_.notify_one();
}

CliEvent NoticeQueue::Next(Clock::time_point deadline) {
    std::unique_lock<std::mutex> lock(mutex_);
    const auto ready = [this] { return !events_.empty(); };
    // The predicate is checked before any waiting, so a deadline already past still hands out what
    // is queued, and kTimeout then means an empty queue.
    if (deadline == Clock::time_point::max()) {
        ready_.wait(lock, ready);
    } else if (!ready_.wait_until(lock, deadline, ready)) {
        return {};
    }
    CliEvent event = events_.front();
    events_.pop_front();
    return event;
}

}  // namespace korvincli
