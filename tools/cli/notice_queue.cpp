/*
 * Hands events from posting threads to the waiting thread in arrival order, through a deque
 * guarded by mutex_.
 */
#include "tools/cli/notice_queue.h"

namespace korvincli {

bool NoticeQueue::Post(WindowHandle window, std::uint32_t msg, std::uint32_t wparam,
                       std::int32_t lparam) {
    if (window == 0) return false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back({CliEvent::Kind::kNotice, msg, wparam, lparam});
    }
    ready_.notify_one();
    return true;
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
    // time_point::max() stands for no deadline and gets the untimed wait.
    if (deadline == Clock::time_point::max()) {
        ready_.wait(lock, ready);
    } else if (!ready_.wait_until(lock, deadline, ready)) {
        // An empty CliEvent is a kTimeout. A queued event wins even over a past deadline, so
        // WaitForConnection can drain the queue with Next(now()).
        return {};
    }
    CliEvent event = events_.front();
    events_.pop_front();
    return event;
}

}  // namespace korvincli
