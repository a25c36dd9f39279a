// Ctrl-C, SIGTERM and SIGHUP (a terminal or an ssh session that goes away)
// as events of the notice queue, so that a run stops cleanly instead of
// dying.
#pragma once

#include <functional>
#include <memory>

#include "tools/cli/notice_queue.h"

namespace korvincli {

class InterruptWatch {
public:
    // From here on SIGINT, SIGTERM and SIGHUP are taken out of the normal
    // delivery for the calling thread and every thread it starts later
    // (construct the watch before the worker), and each one that arrives
    // becomes queue.Interrupt(). SIGINT and SIGHUP stay ignored when the
    // process was started with them ignored (nohup, a background job).  A second one ends the
    // process at once with status 130, for a stop that does not come to an end.
    // onFirst, when given, runs on the watch's thread as the first one
    // arrives, before the queue hears of it: whatever the main thread waits
    // for (an instrument slow to answer), it is said at once.
    explicit InterruptWatch(NoticeQueue& queue, std::function<void()> onFirst = {});
    // Stops listening; signals that arrive later stay pending until the
    // process ends.
    ~InterruptWatch();
    InterruptWatch(const InterruptWatch&) = delete;
    InterruptWatch& operator=(const InterruptWatch&) = delete;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace korvincli
