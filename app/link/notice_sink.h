// Where the worker's notices go.
//
// The worker never talks to a window directly: PostToWindows hands every
// notice to a sink once per occupied slot of NotifyWindows, slot 0 first.
// The program's sink queues each one for its window on the UI thread (never
// waiting for it); tests record them.  Post is called on the worker thread.
#pragma once

#include <cstdint>

#include "app/link/link_state.h"

class NoticeSink {
public:
    virtual ~NoticeSink() = default;
    // Queues one notice for window; true if it was queued.  Must not block
    // on the UI thread.
    virtual bool Post(WindowHandle window, std::uint32_t msg, std::uint32_t wparam,
                      std::int32_t lparam) = 0;
};

// Posts msg to the window of every occupied NotifyWindows slot, slot 0
// first.  Returns the result of the last post (1 queued, 0 not, 0 when no
// slot is occupied); callers ignore it.
int PostToWindows(NoticeSink& sink, std::uint32_t msg, std::uint32_t wparam,
                  std::int32_t lparam = 0);
