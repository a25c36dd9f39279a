// Ctrl-C, SIGTERM and SIGHUP (a terminal or an ssh session that goes away)
// as events of the notice queue, so that a run stops cleanly instead of
// dying.
#pragma once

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
    explicit InterruptWatch(NoticeQueue& queue);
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
